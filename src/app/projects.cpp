// The window's projects: the work on the movie shown is written to the user's data
// folder as it changes, offered again when the movie is opened again, and can be saved
// anywhere and opened from there.
#include <filesystem>
#include <optional>

#include <wx/filename.h>

#include "edit_commands.h"
#include "faces_panel.h"
#include "image_panel.h"
#include "save_preview.h"
#include "timeline.h"
#include "veloram.h"

namespace {

// Seconds between two autosaves at most, while something changes.
constexpr int kAutosaveMilliseconds = 2000;

wxString ProjectMessage(const ProjectError& error) {
    return wxString::Format(wxGetTranslation(ProjectError::Text(error.kind())),
                            wxString::FromUTF8(error.detail()));
}

}  // namespace

wxString ProjectFileFilter() {
    return _("Veloram project (*.veloram)|*.veloram");
}

void MainFrame::StartAutosave() {
    // The owner first: it gives the timer the ID its events carry.
    m_autosaveTimer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Autosave(); }, m_autosaveTimer.GetId());
    m_autosaveTimer.Start(kAutosaveMilliseconds);
}

void MainFrame::Autosave() {
    if (m_autosavePath.empty() || m_session.View().FrameIndex() == 0) return;
    const AutosaveMark mark{m_changes, m_session.View().FrameIndex(), m_session.View().Complete()};
    if (mark == m_autosaved) return;
    try {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::u8path(ProjectFolder()), ignored);
        WriteProject(m_autosavePath, m_session.ToProject());
        m_autosaved = mark;
    } catch (const ProjectError& error) {
        // Said where the user looks, once per failure, without stopping the work.
        if (m_autosaveFailure != error.detail()) {
            m_autosaveFailure = error.detail();
            SetStatusText(ProjectMessage(error));
        }
    }
}

std::optional<Project> MainFrame::EarlierWork(const std::string& moviePath) {
    m_autosavePath.clear();
    m_autosaveFailure.clear();
    const std::string fingerprint = MovieFingerprint(moviePath);
    if (fingerprint.empty()) return std::nullopt;  // the analysis will tell
    const std::string autosave = AutosavePath(moviePath, fingerprint);
    std::error_code missing;
    if (!std::filesystem::exists(std::filesystem::u8path(autosave), missing)) {
        m_autosavePath = autosave;
        return std::nullopt;
    }
    try {
        Project project = ReadProject(autosave);
        CheckProjectMovie(project, moviePath);
        m_autosavePath = autosave;
        const wxString question = wxString::Format(
            _("You have worked on this movie before: %d frames analysed, %d faces.\n"
              "Continue where you left off? No starts a new analysis, which replaces that "
              "work."),
            project.analysis.frames, static_cast<int>(project.analysis.tracks.size()));
        if (wxMessageBox(question, _("Continue"), wxYES_NO | wxYES_DEFAULT, this) == wxYES) {
            return project;
        }
    } catch (const ProjectError& error) {
        // Kept as it is: it may be a newer Veloram's, or worth repairing by hand.
        wxMessageBox(ProjectMessage(error) + "\n\n" +
                         _("It is left as it is, and the work on this movie is not saved "
                           "automatically; File > Save Project As... saves it."),
                     _("Error"), wxOK | wxICON_ERROR, this);
    }
    return std::nullopt;
}

void MainFrame::OpenProjectFile(const wxString& path) {
    Project project;
    std::string movie;
    try {
        project = ReadProject(Utf8(path));
        movie = FindProjectMovie(project, Utf8(path));
    } catch (const ProjectError& error) {
        // Nothing changes: the movie shown, if any, stays as it was.
        wxMessageBox(ProjectMessage(error), _("Error"), wxOK | wxICON_ERROR, this);
        return;
    }
    m_autosavePath = AutosavePath(movie, project.movie.fingerprint);
    m_autosaveFailure.clear();
    StartMovie(wxString::FromUTF8(movie), project);
}

void MainFrame::OnMenuFileSaveProject(wxCommandEvent&) {
    const wxFileName movie(wxString::FromUTF8(m_session.MoviePath()));
    wxFileDialog dialog(this, _("Save Project"), movie.GetPath(), movie.GetName() + ".veloram",
                        ProjectFileFilter(), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() == wxID_CANCEL) return;
    SaveProject(dialog.GetPath());
}

bool MainFrame::SaveProject(const wxString& path) {
    try {
        WriteProject(Utf8(path), m_session.ToProject());
    } catch (const ProjectError& error) {
        wxMessageBox(ProjectMessage(error), _("Error"), wxOK | wxICON_ERROR, this);
        return false;
    }
    SetStatusText(wxString::Format(_("Project saved to %s"), path));
    return true;
}
