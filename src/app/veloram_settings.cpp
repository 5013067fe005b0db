// The window's answers to the Option menu's settings: the margin is an edit; a new
// smallest face or detector is the next analysis's, which it offers to start now.
#include "veloram.h"

#include "file_dialogs.h"
#include "status_bar.h"

void MainFrame::OnMenuSetting(wxCommandEvent& event) {
    const MenuChoice choice = ChoiceOfMenuId(event.GetId());
    if (choice.setting == &MarginChoices()) {
        m_review.SetMargin(static_cast<BlurMargin>(choice.value));
        return;
    }
    const FaceSettings found = m_session.FoundWith();
    bool foundWith = false;  // the choice is the one the tracks were found with
    if (choice.setting == &SmallestFaceChoices()) {
        m_session.SetSmallestFace(choice.value);
        foundWith = choice.value == found.smallestFace;
    } else if (choice.setting == &DetectorChoices()) {
        m_session.SetDetector(static_cast<Detector>(choice.value));
        foundWith = choice.value == static_cast<int>(found.detector);
    } else {
        m_saveJob.check = static_cast<CheckScope>(choice.value);
        return;
    }
    if (foundWith) {
        UpdateStatus();  // no longer waiting for the next analysis
    } else {
        OfferToAnalyseAgain();
    }
}

void MainFrame::OfferToAnalyseAgain() {
    // Nothing analysed yet: the choice is the next analysis's anyway.
    const std::vector<wxString> choices = ChoicesForNextAnalysis(m_session);
    if (choices.empty()) return;
    if (m_session.View().FrameIndex() <= 1 && m_commands.GetCommands().IsEmpty()) {
        // Only the frame Open analyses by itself, and no choice made on it: nothing is
        // lost, nothing to ask.
        StartMovie(wxString::FromUTF8(m_session.MoviePath()), std::nullopt);
        return;
    }
    const bool running = m_run.Running();
    SetRunning(false);  // no frame is analysed with the question open
    if (AskToAnalyseAgain(this, JoinChoices(choices))) {
        // Analysed anew, replacing the work kept on it: no offer to go on with it.
        m_run.SetRunning(running);
        StartMovie(wxString::FromUTF8(m_session.MoviePath()), std::nullopt);
    } else {
        // The tracks stay as found; the status bar says what waits for the next analysis.
        SetRunning(running);
    }
    UpdateStatus();
}
