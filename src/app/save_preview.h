// File > Save's work in the window: the core's save job, its export shown in the
// "Preview" window (Escape stops it) and its check in a progress box (Cancel stops it).
#pragma once

#include <optional>
#include <string>

#include <wx/wx.h>

#include "document/save_job.h"
#include "document/session.h"

enum class SaveOutcome { Saved, Cancelled, Failed };

// Runs the save job to path, the preview paced by each frame's time or as fast as it
// goes; errors and streams the copy could not keep are told in boxes. result is the
// job's when the movie was saved.
SaveOutcome SaveWithPreview(Session& session, const wxString& path, bool atMovieSpeed,
                            const SaveJobSettings& settings, SaveJobResult& result);

// A toolkit text as the UTF-8 the core takes for names.
std::string Utf8(const wxString& text);

// File > Save once a name is chosen: the job with its preview, then its check and
// report told (see TellSaveJob); the frame's status bar says how it ended. Returns the
// job's result when the movie was saved.
std::optional<SaveJobResult> SaveMovieTo(wxFrame& frame, Session& session, const wxString& path,
                                         bool atMovieSpeed, const SaveJobSettings& settings);
