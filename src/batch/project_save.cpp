#include "project_save.h"

#include <stdexcept>

#include "batch_text.h"

void OpenProjectIn(Session& session, const std::string& projectPath, const std::string& moviePath) {
    try {
        const Project project = ReadProject(projectPath);
        CheckWholeMovie(project, projectPath);
        CheckProjectMovie(project, moviePath);
        session.ApplySettings(project.settings);
        // Networks only for an analysis that goes on, and made here, where a failure
        // is the movie's: a finished one just saves.
        if (!project.analysis.complete) session.LoadDetector();
        if (!session.OpenProject(project, moviePath)) {
            throw std::runtime_error(_("it cannot be read as a movie"));
        }
    } catch (const ProjectError& error) {
        throw std::runtime_error(
            Format(_(ProjectError::Text(error.kind())), error.detail().c_str()));
    }
}
