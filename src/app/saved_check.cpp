#include "saved_check.h"

#include <atomic>

#include <wx/progdlg.h>

#include "redaction_report.h"
#include "save_preview.h"
#include "scale_plan.h"
#include "veloram.h"

namespace {

wxString BoxText(const cv::Rect& box) {
    return wxString::Format("%d, %d, %d x %d", box.x, box.y, box.width, box.height);
}

}  // namespace

FindingsWindow::FindingsWindow(MainFrame* owner, const SaveCheck& check, const wxString& saved)
    : wxDialog(owner, wxID_ANY, _("Faces in the saved movie"), wxDefaultPosition, wxSize(520, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_owner(owner),
      m_findings(check.findings) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    const wxString intro = wxString::Format(
        _("The check found %d faces in %s outside the faces left visible. Choose one to "
          "show its frame; draw a box over it and save again."),
        static_cast<int>(m_findings.size()), saved);
    auto* text = new wxStaticText(this, wxID_ANY, intro);
    text->Wrap(480);
    sizer->Add(text, 0, wxALL, 10);
    m_list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxLC_REPORT | wxLC_SINGLE_SEL);
    m_list->AppendColumn(_("Frame"), wxLIST_FORMAT_RIGHT, 80);
    m_list->AppendColumn(_("Time"), wxLIST_FORMAT_RIGHT, 100);
    m_list->AppendColumn(_("Box"), wxLIST_FORMAT_LEFT, 220);
    for (std::size_t i = 0; i < m_findings.size(); ++i) {
        const CheckFinding& finding = m_findings[i];
        const long row =
            m_list->InsertItem(static_cast<long>(i), wxString::Format("%d", finding.frame + 1));
        m_list->SetItem(row, 1, wxString::Format("%.3f s", finding.seconds));
        m_list->SetItem(row, 2, BoxText(finding.box));
    }
    sizer->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    sizer->Add(CreateButtonSizer(wxCLOSE), 0, wxEXPAND | wxALL, 10);
    SetSizer(sizer);
    SetEscapeId(wxID_CLOSE);
    Bind(wxEVT_LIST_ITEM_SELECTED, &FindingsWindow::OnActivated, this);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &FindingsWindow::OnActivated, this);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); }, wxID_CLOSE);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
}

void FindingsWindow::OnActivated(wxListEvent& event) {
    const long row = event.GetIndex();
    if (row < 0 || row >= static_cast<long>(m_findings.size())) return;
    const CheckFinding& finding = m_findings[static_cast<std::size_t>(row)];
    m_owner->SeekTo(finding.frame);
    m_owner->SetStatusText(
        wxString::Format(_("A face left bare in the saved movie: %s"), BoxText(finding.box)));
}

SaveCheck RunSavedCheck(wxWindow* parent, const std::string& saved, const std::string& source,
                        const std::map<int, Centroid>& tracks, int frames, cv::Size picture,
                        bool everyFrame) {
    wxProgressDialog progress(
        _("Checking the saved movie"), _("Looking for faces left bare..."), 1000, parent,
        wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME | wxPD_REMAINING_TIME | wxPD_AUTO_HIDE);
    std::atomic<bool> stop{false};
    CheckSettings settings;
    settings.networks = BundledNetworks();
    settings.detector = WindowDetectorSetting();
    if (!everyFrame) settings.sample = DefaultCheckSample(tracks, frames, picture);
    return CheckSavedMovie(
        saved, source, tracks, settings,
        [&](int done, int total) {
            const int value = total > 0 ? std::min(999, done * 1000 / total) : 0;
            const wxString message = wxString::Format(_("Frame %d of %d"), done, total);
            if (!progress.Update(value, message)) stop = true;
        },
        stop);
}

void MainFrame::AfterSave(const wxString& path) {
    std::optional<SaveCheck> check;
    const bool everyFrame = m_optionMenu->IsChecked(ID_MENU_OPTION_CHECK_EVERY);
    if (everyFrame || m_optionMenu->IsChecked(ID_MENU_OPTION_CHECK_SAVED)) {
        check =
            RunSavedCheck(this, Utf8(path), m_session.MoviePath(), m_session.View().Tracks(),
                          m_session.View().FrameIndex(), m_session.ShownFrame().size(), everyFrame);
    }
    if (m_optionMenu->IsChecked(ID_MENU_OPTION_REPORT)) {
        RedactionReport report;
        report.movie = m_session.MoviePath();
        report.output = Utf8(path);
        report.fps = m_session.View().Fps();
        report.settings =
            RedactionSettings{DefaultThreshold(m_session.FaceDetector()), m_session.Margin(),
                              m_session.SmallestFace(), m_session.FaceDetector()};
        // The report names the size the plan used, as veloram-batch's does.
        if (report.settings.smallestFace <= 0) {
            report.settings.smallestFace = DefaultSmallestFace(m_session.ShownFrame().size());
        }
        report.tracks = m_session.View().Tracks();
        report.check = check;
        const std::string reportPath = ReportPathFor(Utf8(path));
        try {
            WriteReport(reportPath, ReportCsv(report));
        } catch (const std::exception& error) {
            wxMessageBox(wxString::Format(_("The redaction report could not be written: %s"),
                                          wxString::FromUTF8(error.what())),
                         _("Error"), wxOK | wxICON_ERROR, this);
        }
    }
    if (!check) return;
    if (!check->failure.empty()) {
        SetStatusText(wxString::Format(_("The saved movie could not be checked: %s"),
                                       wxString::FromUTF8(check->failure)));
    } else if (check->stopped) {
        SetStatusText(_("The check of the saved movie was stopped."));
    } else if (check->findings.empty()) {
        SetStatusText(
            wxString::Format(_("Saved to %s; checked: no face found (%d frames in %.0f s)"), path,
                             check->framesChecked, check->seconds));
    } else {
        SetStatusText(wxString::Format(_("Saved to %s; the check found %d faces left bare"), path,
                                       static_cast<int>(check->findings.size())));
        (new FindingsWindow(this, *check, path))->Show();
    }
}
