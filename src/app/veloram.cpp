#include "veloram.h"

#include <wx/filename.h>
#include <wx/translation.h>

#include "App.h"
#include "bundle.h"
#include "image_panel.h"

MainFrame::MainFrame(wxWindow* parent, int id, const wxString& title, const wxPoint& pos,
                     const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style)
{
    SetMinSize(wxSize(480, 480));

    m_menuBar = new wxMenuBar();
    m_fileMenu = new wxMenu();
    m_fileMenu->Append(ID_MENU_FILE_OPEN, _("&Open File\tCtrl+O"));
    m_fileMenu->Append(ID_MENU_FILE_SAVE, _("&Save File\tCtrl+S"));
    m_fileMenu->Enable(ID_MENU_FILE_SAVE, false);
    m_fileMenu->Append(wxID_EXIT, _("&Quit\tCtrl+Q"));
    m_menuBar->Append(m_fileMenu, _("File"));
    m_optionMenu = new wxMenu();
    m_optionMenu->AppendCheckItem(ID_MENU_OPTION_HALT, _("Stop At New Detect\tCtrl+T"));
    auto* marginMenu = new wxMenu();
    marginMenu->AppendRadioItem(ID_MENU_OPTION_MARGIN_NONE, _("None"));
    marginMenu->AppendRadioItem(ID_MENU_OPTION_MARGIN_NORMAL, _("Normal"));
    marginMenu->AppendRadioItem(ID_MENU_OPTION_MARGIN_WIDE, _("Wide"));
    marginMenu->Check(ID_MENU_OPTION_MARGIN_NORMAL, true);
    m_optionMenu->AppendSubMenu(marginMenu, _("Blur Margin"));
    // Off, the save runs as fast as the machine allows.
    m_optionMenu->AppendCheckItem(ID_MENU_OPTION_PREVIEW_SPEED, _("Preview At Movie Speed"));
    m_optionMenu->Check(ID_MENU_OPTION_PREVIEW_SPEED, true);
    m_optionMenu->Append(wxID_ABOUT, _("About Veloram\tF1"));
    m_menuBar->Append(m_optionMenu, _("Option"));
    SetMenuBar(m_menuBar);
    CreateStatusBar();  // where a save says how it ended

    Bind(wxEVT_MENU, &MainFrame::OnAbout, this, wxID_ABOUT);
    Bind(wxEVT_MENU, &MainFrame::OnMenuFileOpen, this, ID_MENU_FILE_OPEN);
    Bind(wxEVT_MENU, &MainFrame::OnMenuFileSave, this, ID_MENU_FILE_SAVE);
    Bind(wxEVT_MENU, &MainFrame::OnMenuQuit, this, wxID_EXIT);
    Bind(wxEVT_MENU, &MainFrame::OnMenuOptionHalt, this, ID_MENU_OPTION_HALT);
    Bind(wxEVT_MENU, &MainFrame::OnMenuOptionMargin, this, ID_MENU_OPTION_MARGIN_NONE,
         ID_MENU_OPTION_MARGIN_WIDE);
    Bind(wxEVT_IDLE, &MainFrame::OnIdle, this);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_imagePanel = new ImagePanel(this);
    sizer->Add(m_imagePanel, 1, wxEXPAND | wxALL, 5);
    SetSizer(sizer);
    Layout();
    Fit();
    Centre(wxBOTH);

    m_processLoop = false;
    m_stopAtNewDetect = m_optionMenu->IsChecked(ID_MENU_OPTION_HALT);

    wxCommandEvent aboutEvent(wxEVT_MENU, wxID_ABOUT);
    OnAbout(aboutEvent);
}

MainFrame::~MainFrame()
{
    Unbind(wxEVT_MENU, &MainFrame::OnAbout, this, wxID_ABOUT);
    Unbind(wxEVT_MENU, &MainFrame::OnMenuFileOpen, this, ID_MENU_FILE_OPEN);
    Unbind(wxEVT_MENU, &MainFrame::OnMenuFileSave, this, ID_MENU_FILE_SAVE);
    Unbind(wxEVT_MENU, &MainFrame::OnMenuQuit, this, wxID_EXIT);
    Unbind(wxEVT_MENU, &MainFrame::OnMenuOptionHalt, this, ID_MENU_OPTION_HALT);
    Unbind(wxEVT_MENU, &MainFrame::OnMenuOptionMargin, this, ID_MENU_OPTION_MARGIN_NONE,
           ID_MENU_OPTION_MARGIN_WIDE);
    Unbind(wxEVT_IDLE, &MainFrame::OnIdle, this);
    // The panel is a child window; destroying it here keeps the order the frame expects.
    delete m_imagePanel;
}

void AddResourceCatalogPath()
{
    const std::string catalogs = FindResourceLayout().catalogs;
    if (!catalogs.empty())
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8(catalogs));
}

wxString FormatTitleReadout(const wxPoint& pointer, const wxPoint& window, const wxSize& panel)
{
    return wxString::Format(_("(%d,%d)/(%d,%d)"), pointer.x - window.x, pointer.y - window.y,
                            panel.GetWidth(), panel.GetHeight());
}

void MainFrame::OnIdle(wxIdleEvent& event)
{
    // The panel's start-up warning runs a modal loop, and so idle events, while the
    // panel is still being built.
    if (!m_imagePanel) {
        return;
    }
    SetTitle(FormatTitleReadout(wxGetMousePosition(), GetScreenPosition(),
                                m_imagePanel->GetSize()));
    if (m_processLoop) {
        m_imagePanel->GoAhead();
        event.RequestMore(true);
    }
}

void MainFrame::OnMenuFileOpen(wxCommandEvent&)
{
    wxFileDialog dialog(this, wxEmptyString, wxEmptyString, wxEmptyString,
                        _("Movie file (*.*)|*.*"), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_CANCEL) {
        return;
    }
    m_filePath = dialog.GetPath();
    m_imagePanel->OpenFile(m_filePath);
    m_fileMenu->Enable(ID_MENU_FILE_SAVE, false);
    Show();
    Fit();
}

void MainFrame::OnMenuFileSave(wxCommandEvent&)
{
    // Proposed beside the source under a name of its own: Return in the dialog must
    // never put the blurred copy over the recording it came from.
    const wxFileName source(m_imagePanel->m_moviePath);
    wxFileDialog dialog(this, _("Save Movie File"), source.GetPath(),
                        source.GetName() + _("-blurred") + _(".mp4"),
                        _("Movie file (*.mp4)|*.mp4"), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() == wxID_CANCEL) {
        return;
    }
    m_filePath = dialog.GetPath();
    m_imagePanel->SaveFile(m_filePath);
}

void MainFrame::OnMenuQuit(wxCommandEvent&)
{
    if (wxMessageBox(_("Quit Veloram?"), _("Confirmation"), wxYES_NO | wxNO_DEFAULT) == wxYES) {
        Show();
        Close(true);
    }
}

void MainFrame::OnMenuOptionHalt(wxCommandEvent&)
{
    m_stopAtNewDetect = m_optionMenu->IsChecked(ID_MENU_OPTION_HALT);
}

void MainFrame::OnMenuOptionMargin(wxCommandEvent& event)
{
    switch (event.GetId()) {
        case ID_MENU_OPTION_MARGIN_NONE: m_imagePanel->m_blurMargin = BlurMargin::None; break;
        case ID_MENU_OPTION_MARGIN_WIDE: m_imagePanel->m_blurMargin = BlurMargin::Wide; break;
        default: m_imagePanel->m_blurMargin = BlurMargin::Normal; break;
    }
    m_imagePanel->Refresh(true);
}

void MainFrame::SetProcessComplete(bool complete)
{
    m_fileMenu->Enable(ID_MENU_FILE_SAVE, complete);
}

bool MainFrame::PreviewAtMovieSpeed() const
{
    return m_optionMenu->IsChecked(ID_MENU_OPTION_PREVIEW_SPEED);
}

void MainFrame::activateProcessLoop()
{
    m_processLoop = !m_processLoop;
}
