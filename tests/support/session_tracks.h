// A session's tracks and the user's choices as text, for comparing two sessions.
#pragma once

#include <string>

#include "document/session.h"

// Everything a project holds of the tracks and choices, without where its movie is.
std::string TracksOf(const Session& session);
