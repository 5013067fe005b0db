#include "project_save.h"

#include <stdexcept>

#include "batch_text.h"

OpenedProject OpenProjectIn(Session& session, const std::string& projectPath,
                            const std::string& moviePath,
                            const std::function<DetectorFactory(double threshold)>& detectors) {
    try {
        const Project project = ReadProject(projectPath);
        CheckProjectMovie(project, moviePath);
        session.SetDetectorFactory(detectors(project.settings.threshold));
        session.SetSmallestFace(project.settings.smallestFace);
        session.SetBlurMargin(project.settings.margin);
        // Networks only for an analysis that goes on: a finished one just saves.
        if (!project.analysis.complete) session.LoadDetector();
        if (!session.OpenProject(project, moviePath)) {
            throw std::runtime_error(_("it cannot be read as a movie"));
        }
        return {project.settings, project.movie.size};
    } catch (const ProjectError& error) {
        throw std::runtime_error(
            Format(_(ProjectError::Text(error.kind())), error.detail().c_str()));
    }
}
