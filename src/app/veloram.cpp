#include "veloram.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include <wx/display.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/translation.h>

#include "App.h"
#include "bundle.h"
#include "edit_commands.h"
#include "encryption_key.h"
#include "face_network.h"
#include "faces_panel.h"
#include "image_panel.h"
#include "save_preview.h"
#include "scale_plan.h"
#include "timeline.h"
#include "view_events.h"

DetectorSetting WindowDetectorSetting() {
    return ChooseDetectorSetting(std::thread::hardware_concurrency());
}

cv::dnn::Net LoadBundledNetwork() {
    const char* archive = GetBundleFilePath("rsrc", "dat");
    if (!archive) {
        throw std::runtime_error("the model archive rsrc.dat is missing");
    }
    return LoadFaceNetwork(archive, GetEncryptionKey());
}

NetworkLoaders BundledNetworks() {
    return {LoadBundledNetwork, [] {
                const char* archive = GetBundleFilePath("rsrc", "dat");
                if (!archive) throw std::runtime_error("the model archive rsrc.dat is missing");
                return LoadSmallFaceNetwork(archive, GetEncryptionKey());
            }};
}

namespace {

// The choices of Option > Detector, each with its price against the default
// (bench/plan_bench.cpp, the analysis of a 720p movie).
wxMenu* DetectorMenu() {
    auto* menu = new wxMenu();
    menu->AppendRadioItem(ID_MENU_OPTION_DETECTOR_SMALL, _("Small-Face Network (default)"));
    menu->AppendRadioItem(ID_MENU_OPTION_DETECTOR_SSD,
                          _("SSD (over 10 times slower, misses more small faces)"));
    menu->AppendRadioItem(ID_MENU_OPTION_DETECTOR_BOTH, _("Both (over 10 times slower)"));
    menu->Check(ID_MENU_OPTION_DETECTOR_SMALL, true);
    return menu;
}

Detector DetectorOf(int id) {
    switch (id) {
    case ID_MENU_OPTION_DETECTOR_SSD:
        return Detector::Ssd;
    case ID_MENU_OPTION_DETECTOR_BOTH:
        return Detector::Both;
    default:
        return Detector::SmallFace;
    }
}

// Option > Check Saved Movie: its price is in each choice's name.
wxMenu* CheckMenu() {
    auto* menu = new wxMenu();
    menu->AppendRadioItem(ID_MENU_OPTION_CHECK_OFF, _("Off"));
    menu->AppendRadioItem(ID_MENU_OPTION_CHECK_SAVED,
                          _("Sampled Frames (about half the analysis's time)"));
    menu->AppendRadioItem(ID_MENU_OPTION_CHECK_EVERY,
                          _("Every Frame (about 4 times the analysis's time)"));
    menu->Check(ID_MENU_OPTION_CHECK_SAVED, true);
    return menu;
}

// The choices of Option > Smallest Face, each with what it costs against the default
// (bench/plan_bench.cpp, the analysis of a 720p movie).
wxMenu* SmallestFaceMenu() {
    auto* menu = new wxMenu();
    menu->AppendRadioItem(ID_MENU_OPTION_FACE_16, _("16 px (about 2 times slower)"));
    menu->AppendRadioItem(ID_MENU_OPTION_FACE_DEFAULT,
                          _("24 px, or 2.5 percent of the height above 1080p (default)"));
    menu->AppendRadioItem(ID_MENU_OPTION_FACE_32, _("32 px (about as fast)"));
    menu->AppendRadioItem(ID_MENU_OPTION_FACE_48, _("48 px (about as fast)"));
    menu->AppendRadioItem(ID_MENU_OPTION_FACE_LARGE,
                          _("Large faces only (a little faster, misses small faces)"));
    menu->Check(ID_MENU_OPTION_FACE_DEFAULT, true);
    return menu;
}

// The smallest face, in pixels wide, a Smallest Face item asks for; 0: the default.
int SmallestFaceOf(int id) {
    switch (id) {
    case ID_MENU_OPTION_FACE_16:
        return 16;
    case ID_MENU_OPTION_FACE_32:
        return 32;
    case ID_MENU_OPTION_FACE_48:
        return 48;
    case ID_MENU_OPTION_FACE_LARGE:
        return kLargeFacesOnly;
    default:
        return 0;
    }
}

// The window's detectors: the bundled network, one per worker.
DetectorFactory BundledDetectors() {
    return NetworkDetectors(BundledNetworks(), WindowDetectorSetting());
}

// The key that runs and pauses the analysis: Space, as the catalog names it.
bool IsRunKey(const wxKeyEvent& key) {
    const wxString space = _(" ");
    return key.GetModifiers() == wxMOD_NONE && space.length() == 1 &&
           static_cast<int>(space[0].GetValue()) == key.GetKeyCode();
}

// The menu item whose shortcut the key is, or null.
wxMenuItem* ShortcutItem(const wxMenu& menu, const wxKeyEvent& key) {
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSubMenu()) {
            if (wxMenuItem* found = ShortcutItem(*item->GetSubMenu(), key)) {
                return found;
            }
            continue;
        }
        const std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        if (accel && accel->GetKeyCode() == key.GetKeyCode() &&
            accel->GetFlags() == key.GetModifiers()) {
            return item;
        }
    }
    return nullptr;
}

}  // namespace

MainFrame::MainFrame(wxWindow* parent, int id, const wxString& title, const wxPoint& pos,
                     const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style),
      m_session(BundledDetectors(), WindowDetectorSetting().threadsPerNetwork) {
    SetMinSize(wxSize(480, 480));
    BuildMenus();
    BuildStatusBar();
    BindEvents();
    LoadDetector(true);
    BuildPanels();
    StartAutosave();
}

MainFrame::~MainFrame() {
    // The panels are child windows; destroying them here keeps the order the frame
    // expects. The list goes first: it is a view of the session, as the picture is.
    Unbind(wxEVT_IDLE, &MainFrame::OnIdle, this);
    delete m_facesPanel;
    m_facesPanel = nullptr;
    delete m_imagePanel;
    m_imagePanel = nullptr;
}

void MainFrame::BuildMenus() {
    auto* menuBar = new wxMenuBar();
    m_fileMenu = new wxMenu();
    m_fileMenu->Append(ID_MENU_FILE_OPEN, _("&Open File\tCtrl+O"));
    m_fileMenu->Append(ID_MENU_FILE_SAVE, _("&Save File\tCtrl+S"));
    m_fileMenu->Enable(ID_MENU_FILE_SAVE, false);
    m_fileMenu->Append(ID_MENU_FILE_SAVE_PROJECT, _("Save Project As...\tCtrl+Shift+S"));
    m_fileMenu->Enable(ID_MENU_FILE_SAVE_PROJECT, false);
    m_fileMenu->Append(wxID_EXIT, _("&Quit\tCtrl+Q"));
    menuBar->Append(m_fileMenu, _("File"));
    m_editMenu = new wxMenu();
    m_editMenu->Append(wxID_UNDO, _("&Undo\tCtrl+Z"));
    m_editMenu->Append(wxID_REDO, _("&Redo\tCtrl+Shift+Z"));
    m_editMenu->AppendSeparator();
    m_editMenu->Append(ID_MENU_EDIT_END_TRACK, _("End Drawn Track Here\tCtrl+E"));
    menuBar->Append(m_editMenu, _("Edit"));
    m_commands.SetEditMenu(m_editMenu);
    m_commands.SetRedoAccelerator("\tCtrl+Shift+Z");
    m_commands.Initialize();
    m_optionMenu = new wxMenu();
    m_optionMenu->AppendCheckItem(ID_MENU_OPTION_HALT, _("Stop At New Detect\tCtrl+T"));
    auto* marginMenu = new wxMenu();
    marginMenu->AppendRadioItem(ID_MENU_OPTION_MARGIN_NONE, _("None"));
    marginMenu->AppendRadioItem(ID_MENU_OPTION_MARGIN_NORMAL, _("Normal"));
    marginMenu->AppendRadioItem(ID_MENU_OPTION_MARGIN_WIDE, _("Wide"));
    marginMenu->Check(ID_MENU_OPTION_MARGIN_NORMAL, true);
    m_optionMenu->AppendSubMenu(marginMenu, _("Blur Margin"));
    m_optionMenu->AppendSubMenu(SmallestFaceMenu(), _("Smallest Face"));
    m_optionMenu->AppendSubMenu(DetectorMenu(), _("Detector"));
    // Off, the save runs as fast as the machine allows.
    m_optionMenu->AppendCheckItem(ID_MENU_OPTION_PREVIEW_SPEED, _("Preview At Movie Speed"));
    m_optionMenu->Check(ID_MENU_OPTION_PREVIEW_SPEED, true);
    m_optionMenu->AppendSubMenu(CheckMenu(), _("Check Saved Movie"));
    m_optionMenu->AppendCheckItem(ID_MENU_OPTION_REPORT, _("Write Redaction Report"));
    m_optionMenu->Check(ID_MENU_OPTION_REPORT, true);
    m_optionMenu->Append(wxID_ABOUT, _("About Veloram\tF1"));
    menuBar->Append(m_optionMenu, _("Option"));
    m_viewMenu = new wxMenu();
    m_viewMenu->AppendCheckItem(ID_MENU_VIEW_FACES, _("Faces"));
    m_viewMenu->Check(ID_MENU_VIEW_FACES, true);
    m_viewMenu->AppendSeparator();
    m_viewMenu->AppendRadioItem(ID_MENU_VIEW_BOXES, _("Boxes\tB"));
    m_viewMenu->AppendRadioItem(ID_MENU_VIEW_RESULT, _("Result\tR"));
    m_viewMenu->AppendRadioItem(ID_MENU_VIEW_ORIGINAL, _("Original\tO"));
    menuBar->Append(m_viewMenu, _("View"));
    SetMenuBar(menuBar);
}

void MainFrame::BuildStatusBar() {
    CreateStatusBar(STATUS_FIELDS);
    const int widths[STATUS_FIELDS] = {-3, -3, -2, -4, -2, -2, -2};
    SetStatusWidths(STATUS_FIELDS, widths);
}

void MainFrame::BindEvents() {
    Bind(wxEVT_MENU, &MainFrame::OnAbout, this, wxID_ABOUT);
    Bind(wxEVT_MENU, &MainFrame::OnMenuFileOpen, this, ID_MENU_FILE_OPEN);
    Bind(wxEVT_MENU, &MainFrame::OnMenuFileSave, this, ID_MENU_FILE_SAVE);
    Bind(wxEVT_MENU, &MainFrame::OnMenuFileSaveProject, this, ID_MENU_FILE_SAVE_PROJECT);
    Bind(wxEVT_MENU, &MainFrame::OnMenuQuit, this, wxID_EXIT);
    Bind(wxEVT_MENU, &MainFrame::OnMenuOptionMargin, this, ID_MENU_OPTION_MARGIN_NONE,
         ID_MENU_OPTION_MARGIN_WIDE);
    Bind(wxEVT_MENU, &MainFrame::OnMenuOptionSmallestFace, this, ID_MENU_OPTION_FACE_16,
         ID_MENU_OPTION_FACE_LARGE);
    Bind(wxEVT_MENU, &MainFrame::OnMenuOptionDetector, this, ID_MENU_OPTION_DETECTOR_SMALL,
         ID_MENU_OPTION_DETECTOR_BOTH);
    Bind(wxEVT_MENU, &MainFrame::OnMenuViewFaces, this, ID_MENU_VIEW_FACES);
    Bind(wxEVT_IDLE, &MainFrame::OnIdle, this);
    Bind(wxEVT_CHAR_HOOK, &MainFrame::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
    Bind(EVT_TOGGLE_BLUR, &MainFrame::OnTrackChoice, this);
    Bind(EVT_TOGGLE_SET_ASIDE, &MainFrame::OnTrackChoice, this);
    Bind(EVT_TOGGLE_BLUR_AT, &MainFrame::OnTrackChoice, this);
    Bind(EVT_TOGGLE_SET_ASIDE_AT, &MainFrame::OnTrackChoice, this);
    Bind(EVT_SELECT_TRACK, &MainFrame::OnSelectTrack, this);
    Bind(wxEVT_MENU, &MainFrame::OnMenuView, this, ID_MENU_VIEW_BOXES, ID_MENU_VIEW_ORIGINAL);
    Bind(wxEVT_MENU, &MainFrame::OnMenuEditEndTrack, this, ID_MENU_EDIT_END_TRACK);
    Bind(wxEVT_MENU, &MainFrame::OnUndoRedo, this, wxID_UNDO);
    Bind(wxEVT_MENU, &MainFrame::OnUndoRedo, this, wxID_REDO);
    Bind(EVT_SEEK, &MainFrame::OnSeek, this);
    Bind(EVT_DRAW_BOX, &MainFrame::OnDrawBox, this);
    Bind(EVT_MOVE_BOX, &MainFrame::OnMoveBox, this);
}

void MainFrame::LoadDetector(bool evenIfReady) {
    try {
        if (evenIfReady) {
            m_session.LoadDetector();
        } else {
            m_session.RefreshDetector();
        }
    } catch (const std::exception& error) {
        // Analysing without a detector would export every face visible, so the user is
        // told now and no movie is analysed later.
        wxMessageBox(wxString::Format(_("The face detector could not be loaded: %s"),
                                      wxString::FromUTF8(error.what())),
                     "Warning", wxOK);
    }
}

void MainFrame::BuildPanels() {
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    auto* pictureColumn = new wxBoxSizer(wxVERTICAL);
    m_imagePanel = new ImagePanel(this, m_session);
    m_imagePanel->SetStartHint(
        StartHint(GetMenuBar()->GetMenuLabel(0), m_fileMenu->GetLabel(ID_MENU_FILE_OPEN)));
    pictureColumn->Add(m_imagePanel, 0, wxALL, 5);
    // Right under the picture, as wide as it; what the list's height leaves stays below.
    m_timeline = new Timeline(this, m_session);
    pictureColumn->Add(m_timeline, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    pictureColumn->AddStretchSpacer();
    sizer->Add(pictureColumn, 1, wxEXPAND);
    m_facesPanel = new FacesPanel(this, m_session);
    sizer->Add(m_facesPanel, 0, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 5);
    SetSizer(sizer);
    Layout();
    Fit();
    Centre(wxBOTH);
}

void MainFrame::ShowAbout() {
    wxCommandEvent about(wxEVT_MENU, wxID_ABOUT);
    OnAbout(about);
}

void AddResourceCatalogPath() {
    const std::string catalogs = FindResourceLayout().catalogs;
    if (!catalogs.empty())
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8(catalogs));
}

wxString FormatTitleReadout(const wxPoint& pixel, const wxSize& picture) {
    return wxString::Format(_("(%d,%d)/(%d,%d)"), pixel.x, pixel.y, picture.GetWidth(),
                            picture.GetHeight());
}

void MainFrame::OnIdle(wxIdleEvent& event) {
    // The start-up warning runs a modal loop, and so idle events, while the panels are
    // still being built.
    if (!m_imagePanel || !m_facesPanel) {
        return;
    }
    if (IsShown()) {
        const wxPoint pointer = m_imagePanel->ScreenToClient(wxGetMousePosition());
        const cv::Point pixel = m_imagePanel->PanelToPicture(pointer);
        const cv::Size picture = m_imagePanel->Shown().size();
        SetTitle(
            FormatTitleReadout(wxPoint(pixel.x, pixel.y), wxSize(picture.width, picture.height)));
    }
    UpdateStatus();
    if (m_running) {
        StepAnalysis();
        event.RequestMore(true);
    }
}

void MainFrame::OnCharHook(wxKeyEvent& event) {
    if (IsRunKey(event)) {
        SetRunning(!m_running);
        return;
    }
    if (SeekByKey(event)) {
        return;
    }
    for (const wxMenu* menu : {m_fileMenu, m_editMenu, m_optionMenu, m_viewMenu}) {
        wxMenuItem* item = ShortcutItem(*menu, event);
        if (!item) {
            continue;
        }
        if (item->IsEnabled()) {
            // As the menu itself would: a check item turns over, a radio item is chosen.
            if (item->IsCheck()) {
                item->Check(!item->IsChecked());
            } else if (item->IsRadio()) {
                item->Check(true);
            }
            wxCommandEvent command(wxEVT_MENU, item->GetId());
            command.SetEventObject(this);
            command.SetInt(item->IsCheckable() && item->IsChecked() ? 1 : 0);
            ProcessWindowEvent(command);
        }
        return;
    }
    event.Skip();
}

wxString MovieFileFilter() {
    static const char* const extensions[] = {"mp4",  "m4v", "mov",  "mkv", "webm",
                                             "avi",  "mpg", "mpeg", "ts",  "mts",
                                             "m2ts", "3gp", "wmv",  "flv", "ogv"};
    // GTK matches patterns case-sensitively, and cameras write MOV and MP4.
    wxString patterns;
    for (const char* extension : extensions) {
        const wxString lower(extension);
        patterns += "*." + lower + ";*." + lower.Upper() + ";";
    }
    patterns.RemoveLast();
    return _("Movies") + "|" + patterns + "|" + ProjectFileFilter() + "|" + _("All files") + "|*";
}

wxString OpenStartFolder(const wxString& lastUsed) {
    if (!lastUsed.empty() && wxDirExists(lastUsed)) {
        return lastUsed;
    }
    const wxString videos = wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Videos);
    if (!videos.empty() && wxDirExists(videos)) {
        return videos;
    }
    return wxGetHomeDir();
}

void MainFrame::OnMenuFileOpen(wxCommandEvent&) {
    wxFileDialog dialog(this, wxEmptyString, OpenStartFolder(m_lastOpenFolder), wxEmptyString,
                        MovieFileFilter(), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_CANCEL) {
        return;
    }
    OpenMovie(dialog.GetPath());
}

void MainFrame::OpenMovie(const wxString& path) {
    // The work on the movie shown so far is kept before another takes its place.
    Autosave();
    if (IsProjectFile(Utf8(path))) {
        OpenProjectFile(path);
        return;
    }
    // Absolute, so the Save dialog proposes the movie's own folder.
    wxFileName movie(path);
    movie.MakeAbsolute();
    const std::optional<Project> earlier = EarlierWork(Utf8(movie.GetFullPath()));
    StartMovie(movie.GetFullPath(), earlier);
}

void MainFrame::StartMovie(const wxString& path, const std::optional<Project>& earlier) {
    m_lastOpenFolder = wxFileName(path).GetPath();
    m_resultsSaved = false;
    m_pausedOnTrack = -1;
    m_stepRate.Reset();
    m_autosaved = AutosaveMark{};
    GiveThePictureItsRoom();
    if (earlier) {
        m_running = false;  // work taken up waits for Space, as a new movie's first frame
        ShowSettings(earlier->settings);
        if (!earlier->analysis.complete) LoadDetector(false);
        m_session.OpenProject(*earlier, Utf8(path));
    } else {
        LoadDetector(false);
        m_session.Open(Utf8(path));
    }
    // Another movie's edits cannot be undone on this one.
    m_commands.ClearCommands();
    m_commands.SetMenuStrings();
    m_imagePanel->HighlightTrack(-1);
    m_timeline->HighlightTrack(-1);
    if (earlier) {
        RefreshViews();
    } else {
        StepAnalysis();
    }
    m_imagePanel->Layout();
    // Only finished work taken up can be saved at once; a new analysis must run first.
    m_fileMenu->Enable(ID_MENU_FILE_SAVE, earlier && m_session.View().Complete());
    m_fileMenu->Enable(ID_MENU_FILE_SAVE_PROJECT, m_session.View().FrameIndex() > 0);
    Show();
    Fit();
    KeepOnScreen();
    UpdateStatus();
}

namespace {
wxRect WorkArea(const wxWindow* window) {
    const int display = wxDisplay::GetFromWindow(window);
    return wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
}
}  // namespace

void MainFrame::GiveThePictureItsRoom() {
    // Measured, not assumed: whatever the window holds beside the picture counts.
    const wxSize rest = GetSize() - m_imagePanel->GetClientSize();
    m_imagePanel->SetRoom(WorkArea(this).GetSize() - rest);
}

void MainFrame::KeepOnScreen() {
    const wxRect area = WorkArea(this);
    const wxRect window = GetRect();
    if (area.Contains(window)) {
        return;
    }
    const int x = std::max(area.GetLeft(), std::min(window.x, area.GetRight() + 1 - window.width));
    const int y = std::max(area.GetTop(), std::min(window.y, area.GetBottom() + 1 - window.height));
    Move(x, y);
}

wxString StartHint(const wxString& menuTitle, const wxString& itemLabel) {
    const wxString item = wxStripMenuCodes(menuTitle, wxStrip_Menu) + wxString::FromUTF8(" › ") +
                          wxStripMenuCodes(itemLabel, wxStrip_Menu);
    return wxString::Format(_("Open a movie with %s (%s)"), item, itemLabel.AfterFirst('\t'));
}

void MainFrame::OnMenuFileSave(wxCommandEvent&) {
    // Proposed beside the source under a name of its own: Return in the dialog must
    // never put the blurred copy over the recording it came from.
    const wxFileName source(wxString::FromUTF8(m_session.MoviePath()));
    wxFileDialog dialog(this, _("Save Movie File"), source.GetPath(),
                        source.GetName() + _("-blurred") + _(".mp4"), _("Movie file (*.mp4)|*.mp4"),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() == wxID_CANCEL) {
        return;
    }
    SaveMovie(dialog.GetPath());
}

void MainFrame::SaveMovie(const wxString& path) {
    SetStatusText(wxString::Format(_("Saving to %s"), path));
    // The painted copies go too: the encoder needs the room at 4K.
    m_imagePanel->ReleasePaintBuffers();
    switch (SaveWithPreview(m_session, path, PreviewAtMovieSpeed())) {
    case SaveOutcome::Saved:
        m_resultsSaved = true;
        SetStatusText(wxString::Format(_("Saved to %s"), path));
        AfterSave(path);
        break;
    case SaveOutcome::Cancelled:
        SetStatusText(_("The save was cancelled; nothing was written."));
        break;
    case SaveOutcome::Failed:
        SetStatusText(_("The movie was not saved."));
        break;
    }
}

bool MainFrame::HasUnsavedResults() const {
    return m_session.View().FrameIndex() > 0 && !m_resultsSaved;
}

bool MainFrame::ConfirmQuit() {
    const wxString question =
        HasUnsavedResults() ? _("Quit without saving the blurred movie?") : _("Quit Veloram?");
    return wxMessageBox(question, _("Confirmation"), wxYES_NO | wxNO_DEFAULT) == wxYES;
}

void MainFrame::OnMenuQuit(wxCommandEvent&) {
    if (ConfirmQuit()) {
        Show();
        Close(true);
    }
}

void MainFrame::OnClose(wxCloseEvent& event) {
    // The window manager's close button asks too, but only about unsaved results:
    // closing the window has never asked otherwise.
    if (event.CanVeto() && HasUnsavedResults() && !ConfirmQuit()) {
        event.Veto();
        return;
    }
    m_autosaveTimer.Stop();
    Autosave();
    event.Skip();
}

void MainFrame::OnMenuOptionMargin(wxCommandEvent& event) {
    const BlurMargin margin = event.GetId() == ID_MENU_OPTION_MARGIN_NONE   ? BlurMargin::None
                              : event.GetId() == ID_MENU_OPTION_MARGIN_WIDE ? BlurMargin::Wide
                                                                            : BlurMargin::Normal;
    Submit(new MarginCommand(_("Blur Margin"), m_session, margin));
}

void MainFrame::OnMenuOptionSmallestFace(wxCommandEvent& event) {
    m_session.SetSmallestFace(SmallestFaceOf(event.GetId()));
    if (!m_session.MoviePath().empty() && !m_session.View().Complete()) {
        // Analysed anew, replacing the work kept on it: no offer to go on with it.
        StartMovie(wxString::FromUTF8(m_session.MoviePath()), std::nullopt);
    }
}

void MainFrame::OnMenuOptionDetector(wxCommandEvent& event) {
    m_session.SetDetector(DetectorOf(event.GetId()));
    if (!m_session.MoviePath().empty() && !m_session.View().Complete()) {
        // As for the smallest face: the frames analysed so far were seen by the other.
        StartMovie(wxString::FromUTF8(m_session.MoviePath()), std::nullopt);
    }
}

void MainFrame::ShowSettings(const ProjectSettings& settings) {
    m_session.SetBlurMargin(settings.margin);
    ShowMargin();
    m_session.SetSmallestFace(settings.smallestFace);
    for (int id = ID_MENU_OPTION_FACE_16; id <= ID_MENU_OPTION_FACE_LARGE; ++id) {
        if (SmallestFaceOf(id) == settings.smallestFace) GetMenuBar()->Check(id, true);
    }
    m_session.SetDetector(settings.detector);
    for (int id = ID_MENU_OPTION_DETECTOR_SMALL; id <= ID_MENU_OPTION_DETECTOR_BOTH; ++id) {
        if (DetectorOf(id) == settings.detector) GetMenuBar()->Check(id, true);
    }
}

void MainFrame::OnMenuViewFaces(wxCommandEvent&) {
    GetSizer()->Show(m_facesPanel, m_viewMenu->IsChecked(ID_MENU_VIEW_FACES));
    Layout();
    Fit();
}

void MainFrame::OnTrackChoice(wxCommandEvent& event) {
    const int value = event.GetInt();
    const cv::Point at(value, static_cast<int>(event.GetExtraLong()));
    const wxEventType type = event.GetEventType();
    const bool blur = type == EVT_TOGGLE_BLUR || type == EVT_TOGGLE_BLUR_AT;
    std::function<void(Session&)> change;
    if (type == EVT_TOGGLE_BLUR) {
        change = [value](Session& s) { s.ToggleBlur(value); };
    } else if (type == EVT_TOGGLE_SET_ASIDE) {
        change = [value](Session& s) { s.ToggleSetAside(value); };
    } else if (type == EVT_TOGGLE_BLUR_AT) {
        change = [at](Session& s) { s.ToggleBlurAt(at); };
    } else {
        change = [at](Session& s) { s.ToggleSetAsideAt(at); };
    }
    Submit(new ChoiceCommand(blur ? _("Blur") : _("Set Aside"), m_session, change));
}

void MainFrame::OnSelectTrack(wxCommandEvent& event) {
    m_imagePanel->HighlightTrack(event.GetInt());
    m_timeline->HighlightTrack(event.GetInt());
}

void MainFrame::RefreshViews() {
    ++m_changes;
    m_imagePanel->ShowCurrentFrame();
    m_timeline->Refresh(false);
    m_facesPanel->Sync();
    UpdateStatus();
}

bool MainFrame::PreviewAtMovieSpeed() const {
    return m_optionMenu->IsChecked(ID_MENU_OPTION_PREVIEW_SPEED);
}

void MainFrame::SetRunning(bool running) {
    m_running = running;
    if (m_running) {
        // Going on: the pause and its highlight are over, and the pace is measured anew.
        if (m_pausedOnTrack >= 0 && m_imagePanel->HighlightedTrack() == m_pausedOnTrack) {
            m_imagePanel->HighlightTrack(-1);
        }
        m_pausedOnTrack = -1;
        m_stepRate.Reset();
    }
    UpdateStatus();
}

void MainFrame::StepAnalysis() {
    if (m_session.View().Complete()) {
        return;
    }
    const StepResult result = m_session.Step();
    if (!result.Ends()) {
        m_imagePanel->ShowCurrentFrame();
    } else {
        m_imagePanel->Refresh(true);
    }
    m_timeline->Refresh(false);
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    m_stepRate.Add(std::chrono::duration<double>(now).count());
    m_facesPanel->Sync();  // before any box below, which would show the list stale
    AfterStep(result);
}

void MainFrame::AfterStep(const StepResult& result) {
    // The loop stops before any box: a box's own event loop would run further steps.
    switch (result.kind) {
    case StepResult::Kind::Analysed:
        break;
    case StepResult::Kind::NewTrack:
        if (m_optionMenu->IsChecked(ID_MENU_OPTION_HALT)) {
            m_running = false;
            m_pausedOnTrack = result.newTrack;
            m_imagePanel->HighlightTrack(m_pausedOnTrack);
        }
        break;
    case StepResult::Kind::DetectorFailed:
        // The frame still counts, so later frames keep their indices and the export
        // blurs the right ones; the loop stops and the user is told.
        m_running = false;
        wxMessageBox(wxString::Format(_("The face detector failed on this frame: %s"),
                                      wxString::FromUTF8(result.error)),
                     _("Error"), wxOK | wxICON_ERROR);
        break;
    case StepResult::Kind::NoDetector:
        EndRun(_("Veloram cannot analyse movies without its face detector."), true);
        break;
    case StepResult::Kind::Unreadable:
        // A movie that yields no frame at all was never analysed: not a success.
        EndRun(wxString::Format(_("The movie could not be read: %s"),
                                wxString::FromUTF8(m_session.MoviePath())),
               true);
        break;
    case StepResult::Kind::Finished:
        EndRun(_("Finish the process"), false);
        break;
    }
}

void MainFrame::EndRun(const wxString& message, bool failed) {
    m_running = false;
    m_fileMenu->Enable(ID_MENU_FILE_SAVE, true);
    UpdateStatus();
    if (failed) {
        wxMessageBox(message, _("Error"), wxOK | wxICON_ERROR);
    } else {
        wxMessageBox(message, _("Confirm"), wxOK);
    }
}

wxString MainFrame::StateText() const {
    const Analysis& analysis = m_session.View();
    if (analysis.FrameIndex() == 0) {
        // No movie yet (the picture shows how to open one), or one that gave no frame,
        // which its error box has told.
        return wxEmptyString;
    }
    if (analysis.Complete()) {
        return _("Finished");
    }
    if (m_running) {
        return _("Running");
    }
    if (m_pausedOnTrack >= 0) {
        return wxString::Format(_("Paused: new face ID:%d"), m_pausedOnTrack);
    }
    return _("Paused");
}

void MainFrame::SetStatusField(int field, const wxString& text) {
    wxStatusBar* bar = GetStatusBar();
    if (bar && bar->GetStatusText(field) != text) {
        bar->SetStatusText(text, field);
    }
}

void MainFrame::UpdateStatus() {
    if (!m_imagePanel || !GetStatusBar()) {
        return;
    }
    // The state is written when it changes, so how a save ended stays until then.
    const wxString state = StateText();
    if (state != m_stateShown) {
        m_stateShown = state;
        SetStatusField(STATUS_STATE, state);
    }
    const Analysis& analysis = m_session.View();
    const int frames = analysis.FrameIndex();
    const int count = analysis.FrameCount();
    wxString frame, time, speed, faces, blur;
    if (frames > 0) {
        // The frame shown, which is the latest analysed unless the user looked back.
        const int shown = std::clamp(m_session.Playhead(), 0, frames - 1);
        frame = count >= frames ? wxString::Format(_("Frame %d of %d"), shown + 1, count)
                                : wxString::Format(_("Frame %d"), shown + 1);
        time = wxString::FromUTF8(ClockText(FrameSeconds(shown, analysis.Fps())));
        faces = wxString::Format(_("Faces: %d"), FacesShown());
        int toBlur = 0;
        for (const auto& [id, track] : analysis.Tracks()) {
            toBlur += track.Blurred() ? 1 : 0;
        }
        blur = wxString::Format(_("To blur: %d"), toBlur);
    }
    const double rate = m_stepRate.PerSecond();
    if (m_running && !analysis.Complete() && rate > 0) {
        const double left = m_stepRate.SecondsFor(count - frames);
        speed = count >= frames ? wxString::Format(_("%.1f frames/s, %s left"), rate,
                                                   wxString::FromUTF8(ClockText(left)))
                                : wxString::Format(_("%.1f frames/s"), rate);
    }
    SetStatusField(STATUS_FRAME, frame);
    SetStatusField(STATUS_TIME, time);
    SetStatusField(STATUS_SPEED, speed);
    SetStatusField(STATUS_FACES, faces);
    SetStatusField(STATUS_BLUR, blur);
    SetStatusField(STATUS_VIEW, frames > 0 ? ViewText() : wxString());
}

int MainFrame::FacesShown() const {
    if (m_session.Playhead() == m_session.View().FrameIndex() - 1 &&
        m_session.View().DetectionsKnown()) {
        return static_cast<int>(m_session.View().Detections().size());
    }
    int shown = 0;
    for (const auto& [id, track] : m_session.View().Tracks()) {
        // Drawn boxes hide anything, not only faces.
        shown += !track.Drawn() && !m_session.BoxShown(track).empty() ? 1 : 0;
    }
    return shown;
}

wxString MainFrame::ViewText() const {
    switch (m_imagePanel->View()) {
    case PictureView::Result:
        return _("View: Result");
    case PictureView::Original:
        return _("View: Original");
    case PictureView::Boxes:
        break;
    }
    return _("View: Boxes");
}
