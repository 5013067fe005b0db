#include "session_tracks.h"

#include "document/project.h"

std::string TracksOf(const Session& session) {
    Project project = session.ToProject();
    project.movie = ProjectMovie{};
    project.saved.reset();  // whether a copy was saved is not the tracks
    return ProjectJson(project);
}
