/*
 * Decides which work to open for a chosen path, and saves projects on request. ChooseWork reads a
 * project file directly; for a movie it asks EarlierWork for an automatic save. The result carries
 * the movie, any earlier project and keptAt, the automatic save's path. ProjectError is caught
 * here and shown to the user.
 */
#include "projects.h"

#include <filesystem>

#include <wx/filename.h>

#include "save_preview.h"
#include "status_bar.h"

wxString ProjectFileFilter() {
    return _("Veloram project (*.veloram)|*.veloram");
}

wxString ProjectMessage(const ProjectError& error) {
    return wxString::Format(wxGetTranslation(ProjectError::Text(error.kind())),
                            wxString::FromUTF8(error.detail()));
}

std::optional<Project> EarlierWork(wxWindow* parent, const std::string& moviePath,
                                   std::string& keptAt) {
    // Stays empty on the ways out that give automatic saving no path: a movie without a
    // fingerprint, or an existing save that cannot be used.
    keptAt.clear();
    const std::string fingerprint = MovieFingerprint(moviePath);
    if (fingerprint.empty()) return std::nullopt;  // the analysis will tell
    const std::string autosave = AutosavePath(moviePath, fingerprint);
    // With an error code exists does not throw; a failed lookup counts as no file.
    std::error_code missing;
    if (!std::filesystem::exists(std::filesystem::u8path(autosave), missing)) {
        keptAt = autosave;
        return std::nullopt;
    }
    try {
        Project project = ReadProject(autosave);
        CheckProjectMovie(project, moviePath);
        // Set only after the read and the check have both passed, and before the question, so
        // either answer keeps the path.
        keptAt = autosave;
        const wxString question = wxString::Format(
            _("You have worked on this movie before: %d frames analysed, %d faces.\n"
              "Continue where you left off? No starts a new analysis, which replaces that "
              "work."),
            project.analysis.frames, static_cast<int>(project.analysis.tracks.size()));
        if (wxMessageBox(question, _("Continue"), wxYES_NO | wxYES_DEFAULT, parent) == wxYES) {
            return project;
        }
    } catch (const ProjectError& error) {
        // Kept as it is: it may be a newer Veloram's, or worth repairing by hand.
        wxMessageBox(ProjectMessage(error) + "\n\n" +
                         _("It is left as it is, and the work on this movie is not saved "
                           "automatically; File > Save Project As... saves it."),
                     _("Error"), wxOK | wxICON_ERROR, parent);
    }
    return std::nullopt;
}

std::optional<WorkToOpen> ChooseWork(wxWindow* parent, const wxString& path) {
    if (IsProjectFile(Utf8(path))) {
        try {
            WorkToOpen work;
            Project project = ReadProject(Utf8(path));
            CheckWholeMovie(project, Utf8(path));
            const std::string movie = FindProjectMovie(project, Utf8(path));
            work.movie = wxString::FromUTF8(movie);
            // Combines the place where the movie was found with the fingerprint stored in the
            // project, which must be read before the project is moved from.
            work.keptAt = AutosavePath(movie, project.movie.fingerprint);
            work.earlier = std::move(project);
            return work;
        } catch (const ProjectError& error) {
            wxMessageBox(ProjectMessage(error), _("Error"), wxOK | wxICON_ERROR, parent);
            // Null means nothing is to be opened; a result whose earlier is empty means a new
            // analysis.
            return std::nullopt;
        }
    }
    wxFileName movie(path);
    movie.MakeAbsolute();
    WorkToOpen work;
    work.movie = movie.GetFullPath();
    work.earlier = EarlierWork(parent, Utf8(work.movie), work.keptAt);
    return work;
}

bool SaveProjectTo(wxFrame& frame, const Session& session, const wxString& path) {
    try {
        WriteProject(Utf8(path), session.ToProject());
    } catch (const ProjectError& error) {
        wxMessageBox(ProjectMessage(error), _("Error"), wxOK | wxICON_ERROR, &frame);
        return false;
    }
    // Reached only after the write succeeded. The wording is a function, so the sentence can be
    // formed around whatever text stands for the file.
    TellAboutFile(frame, path, [](const wxString& file) {
        return wxString::Format(_("Project saved to %s"), file);
    });
    return true;
}
