// What the views ask of the main window. A view never changes the session itself: it
// sends one of these up, and the window makes the choice and brings every view up to
// date.
#pragma once

#include <opencv2/core.hpp>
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

// A frame chosen on the timeline: GetInt() is its index.
wxDECLARE_EVENT(EVT_SEEK, wxCommandEvent);

// A row chosen in the findings list: GetInt() is its row, -1 for none; and the list
// closed.
wxDECLARE_EVENT(EVT_CHOOSE_FINDING, wxCommandEvent);
wxDECLARE_EVENT(EVT_CLOSE_FINDINGS, wxCommandEvent);

// A box drawn or moved on the picture, in the movie's pixels, for track Track() (-1:
// a new box).
class BoxEvent : public wxCommandEvent {
public:
    BoxEvent(wxEventType type, int id, int track, const cv::Rect& box)
        : wxCommandEvent(type, id), m_track(track), m_box(box) {}
    int Track() const { return m_track; }
    const cv::Rect& Box() const { return m_box; }
    wxEvent* Clone() const override { return new BoxEvent(*this); }

private:
    int m_track;
    cv::Rect m_box;
};
wxDECLARE_EVENT(EVT_DRAW_BOX, BoxEvent);
wxDECLARE_EVENT(EVT_MOVE_BOX, BoxEvent);

// Sends a view's request up the window chain.
void SendUp(wxWindow* from, wxEventType type, int value, long extra = 0);
