// veloram-batch's way into a project the window saved: the movie opened in a session
// with the project's analysis, choices and settings, ready to finish and save.
#pragma once

#include <functional>
#include <string>

#include <opencv2/core.hpp>

#include "document/project.h"
#include "document/session.h"

// Reads the project, checks that moviePath is its movie and opens it in the session
// with its settings, the detectors made now when the analysis has frames left (the
// caller steps the session to its end then). Throws std::runtime_error with a text
// meant for the user.
void OpenProjectIn(Session& session, const std::string& projectPath, const std::string& moviePath);
