// What the views ask of the main window. A view never changes the session itself: it
// sends one of these up, and the window makes the choice and brings every view up to
// date.
#pragma once

#include <wx/event.h>
#include <wx/window.h>

// A track's choices, from the faces list: GetInt() is the track's ID.
wxDECLARE_EVENT(EVT_TOGGLE_BLUR, wxCommandEvent);
wxDECLARE_EVENT(EVT_TOGGLE_SET_ASIDE, wxCommandEvent);
// The same choices for every track under a click on the picture: GetInt() and
// GetExtraLong() are the movie's pixel clicked.
wxDECLARE_EVENT(EVT_TOGGLE_BLUR_AT, wxCommandEvent);
wxDECLARE_EVENT(EVT_TOGGLE_SET_ASIDE_AT, wxCommandEvent);
// A row chosen in the faces list: GetInt() is its track's ID, -1 for none.
wxDECLARE_EVENT(EVT_SELECT_TRACK, wxCommandEvent);

// Sends a view's request up the window chain.
void SendUp(wxWindow* from, wxEventType type, int value, long extra = 0);
