// File > Save's work in the window: the session's save shown in the "Preview" window,
// with its progress and Escape to stop.
#pragma once

#include <string>

#include <wx/wx.h>

#include "session.h"

enum class SaveOutcome { Saved, Cancelled, Failed };

// Saves the session's blurred copy to path, the preview paced by each frame's time or
// as fast as it goes; errors and streams the copy could not keep are told in boxes.
SaveOutcome SaveWithPreview(Session& session, const wxString& path, bool atMovieSpeed);

// A toolkit text as the UTF-8 the core takes for names.
std::string Utf8(const wxString& text);
