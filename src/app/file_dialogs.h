// What the window's file dialogs and hints offer: filters, the folder Open starts in.
#pragma once

#include <string>

#include <wx/wx.h>

// The Open dialog's filter: movies first (common extensions, both cases), then
// projects, then all files.
wxString MovieFileFilter();

// The folder the Open dialog starts in: the last one used in this run, else the user's
// Videos folder, else their home.
wxString OpenStartFolder(const wxString& lastUsed);

// The hint shown before a movie is open, naming the menu item that opens one.
wxString StartHint(const wxString& menuTitle, const wxString& itemLabel);

// The title readout: the movie's pixel under the pointer, then the movie's picture size.
wxString FormatTitleReadout(const wxPoint& pixel, const wxSize& picture);

// File > Save's dialog, proposing the name given beside its source (Return must never
// put the blurred copy over the recording it came from); empty when cancelled.
wxString AskMovieOutput(wxWindow* parent, const std::string& proposed);
// File > Save Project As's dialog, proposing "<movie>.veloram" beside the movie; empty
// when cancelled.
wxString AskProjectPath(wxWindow* parent, const std::string& moviePath);

// File > Open's dialog, starting in OpenStartFolder(lastUsed); empty when cancelled.
wxString AskMovieToOpen(wxWindow* parent, const wxString& lastUsed);
// Asks before quitting, naming results not saved; true to quit.
bool AskToQuit(bool unsavedResults);
// Asks whether to analyse the movie again now, from its first frame, with the choices
// named ("Smallest Face 48 px"), or to keep its tracks; true to analyse again.
bool AskToAnalyseAgain(wxWindow* parent, const wxString& choices);
