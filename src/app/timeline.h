// The strip under the picture: the frames analysed so far, each track a bar in its
// colour over the frames it holds, and the frame shown. Dragging on it asks the window
// to show the frame under the pointer.
#pragma once

#include <map>

#include <wx/wx.h>

#include "session.h"

class Timeline : public wxPanel {
public:
    Timeline(wxWindow* parent, const Session& session);

    // The track drawn highlighted (the one chosen in the list); -1: none.
    void HighlightTrack(int id);
    // The frame under a point of the strip, within the frames analysed.
    int FrameAt(int x) const;
    // The strip's x of a frame.
    int XOf(int frame) const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void DrawTracks(wxDC& dc, const wxRect& lanes);
    int Frames() const;

    const Session& m_session;
    int m_highlight = -1;
};

// The lane of every track, bars that overlap in frames never sharing one; lanes counts
// how many are used.
std::map<int, int> TrackLanes(const std::map<int, Centroid>& tracks, int* lanes);
