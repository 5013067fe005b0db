// The window's answers to the check of a save: the findings listed, one chosen, the
// list closed; and whether the work differs from the movie last saved.
#include "veloram.h"

#include "image_panel.h"
#include "save_preview.h"
#include "saved_check.h"
#include "status_bar.h"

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
