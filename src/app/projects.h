// The window's projects: the work kept on a movie offered again when it is opened
// again, and project files opened from anywhere.
#pragma once

#include <optional>
#include <string>

#include <wx/wx.h>

#include "document/project.h"
#include "document/session.h"

// The dialogs' filter for project files.
wxString ProjectFileFilter();
// A project's failure as the user reads it.
wxString ProjectMessage(const ProjectError& error);

// The work kept on a movie, when there is some and the user chooses to go on with it.
// keptAt becomes where this movie's work is kept from now on: nowhere when a kept file
// cannot be read, which is then left alone and the user told.
std::optional<Project> EarlierWork(wxWindow* parent, const std::string& moviePath,
                                   std::string& keptAt);

// What File > Open opens: a project file's movie and work, or a movie (made absolute,
// so the Save dialog proposes its own folder) with the work kept on it when the user
// goes on with it. keptAt is where its work is kept from now on. None when a project
// file cannot be read, which the user is told: the movie shown stays.
struct WorkToOpen {
    wxString movie;
    std::optional<Project> earlier;
    std::string keptAt;
};
std::optional<WorkToOpen> ChooseWork(wxWindow* parent, const wxString& path);

// Writes the session as a project to path, as File > Save Project As does; the frame's
// status bar tells where, a box why it failed.
bool SaveProjectTo(wxFrame& frame, const Session& session, const wxString& path);
