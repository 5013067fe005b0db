// The window's saves: the blurred movie with its check's findings, and the project.
#include "veloram.h"

#include "file_dialogs.h"
#include "image_panel.h"
#include "main_menus.h"
#include "projects.h"
#include "save_preview.h"
#include "saved_check.h"
#include "status_bar.h"
#include "window_resources.h"

void MainFrame::OnMenuFileSave(wxCommandEvent&) {
    const wxString path = AskMovieOutput(this, m_session.ProposedOutput());
    if (!path.empty()) SaveMovie(path);
}

void MainFrame::SaveMovie(const wxString& path) {
    FinishFollowing();
    // The painted copies go: the encoder needs the room at 4K.
    Picture()->ReleasePaintBuffers();
    SaveJobSettings job;
    job.check = static_cast<CheckScope>(ChosenValue(*GetMenuBar(), CheckChoices()));
    job.report = GetMenuBar()->IsChecked(ID_MENU_OPTION_REPORT);
    job.networks = BundledNetworks();
    job.detector = WindowDetectorSetting();
    const std::optional<SaveJobResult> result =
        SaveMovieTo(*this, m_session, path, PreviewAtMovieSpeed(), job);
    if (result && m_session.WasSaved()) m_commands.MarkAsSaved();
    if (result) ShowFindings(path, *result);
}

bool MainFrame::HasUnsavedResults() const {
    // The revision counts every change, an edit's undo too; the edit history knows
    // when the choices are back to those of the save.
    if (m_session.WasSaved() && !m_commands.IsDirty()) return false;
    return m_session.Modified();
}

void MainFrame::ShowFindings(const wxString& saved, const SaveJobResult& result) {
    const bool found = result.check && result.check->failure.empty() && !result.check->stopped &&
                       !result.check->findings.empty();
    GetMenuBar()->Enable(ID_MENU_VIEW_NEXT_FINDING, found);
    GetMenuBar()->Enable(ID_MENU_VIEW_PREVIOUS_FINDING, found);
    if (!found) {
        CloseFindings();
        return;
    }
    // The report as the job wrote it: the session is as the save left it.
    Findings()->ShowFindings(saved, SessionReport(m_session, Utf8(saved), result.check),
                             result.report);
    m_panels->ShowFindingsList(true);
}

void MainFrame::OnChooseFinding(wxCommandEvent& event) {
    const std::vector<CheckFinding>& findings = Findings()->Findings();
    const int row = event.GetInt();
    if (row < 0 || row >= static_cast<int>(findings.size())) return;
    const CheckFinding& finding = findings[static_cast<std::size_t>(row)];
    Picture()->MarkFinding(ImagePanel::FindingMark{finding.frame, finding.box});
    m_review.SeekTo(finding.frame);
    const wxString box = wxString::Format("%d, %d, %d x %d", finding.box.x, finding.box.y,
                                          finding.box.width, finding.box.height);
    TellAbout(*this, box, [](const wxString& part) {
        return wxString::Format(_("A face left bare in the saved movie: %s"), part);
    });
    m_findingTold = finding.frame;
}

void MainFrame::CloseFindings() {
    Picture()->MarkFinding(std::nullopt);
    if (!m_panels->FindingsListShown()) return;
    // The focus would stay on the hidden list, where no key reaches the window.
    Picture()->SetFocus();
    m_panels->ShowFindingsList(false);
}

void MainFrame::OnMenuFileSaveProject(wxCommandEvent&) {
    const wxString path = AskProjectPath(this, m_session.MoviePath());
    if (!path.empty()) SaveProject(path);
}

bool MainFrame::SaveProject(const wxString& path) {
    FinishFollowing();
    return SaveProjectTo(*this, m_session, path);
}
