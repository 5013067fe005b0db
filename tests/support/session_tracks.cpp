#include "session_tracks.h"

#include "project.h"

std::string TracksOf(const Session& session) {
    Project project = session.ToProject();
    project.movie = ProjectMovie{};
    return ProjectJson(project);
}
