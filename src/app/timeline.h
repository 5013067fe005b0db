// The strip under the picture: the frames analysed so far, each track a bar in its
// colour over the frames it holds, in as many lanes as overlapping tracks need, and the
// frame shown. It zooms in around the frame shown and then scrolls along the frames;
// lanes beyond those it shows at once scroll too. Dragging on it asks the window to show
// the frame under the pointer.
#pragma once

#include <map>

#include <wx/scrolbar.h>
#include <wx/wx.h>

#include "document/session.h"
#include "review/timeline_scale.h"

class Timeline : public wxPanel {
public:
    Timeline(wxWindow* parent, const Session& session);

    // The track drawn highlighted (the one chosen in the list), its lane scrolled into
    // view; -1: none.
    void HighlightTrack(int id);
    // Brings the strip up to date with the session: the frames and lanes it holds, and
    // the frame shown scrolled into view when it moved out of it.
    void ShowSession();
    // Zooms in (+, = or the keypad's +) or out (- or the keypad's -) around the frame
    // shown, wherever the focus is; false for other keys.
    bool ZoomByKey(const wxKeyEvent& key);
    // In (factor > 1) or out around the frame shown, as the keys and Ctrl+wheel do.
    void Zoom(double factor);

    // The frame under a point of the strip, within the frames analysed.
    int FrameAt(int x) const;
    // The strip's x of a frame, outside the strip when it is scrolled out of view.
    int XOf(int frame) const;
    bool Zoomed() const { return Scale().Zoomed(); }
    // The lanes the tracks take, and the first one shown; kShownLanes show at once.
    int Lanes() const { return m_lanes; }
    int FirstLane() const { return m_firstLane; }
    static constexpr int kShownLanes = 6;
    // The track whose bar is under a point of the strip; -1: none. Pointing at a bar
    // tells its ID and frames.
    int TrackAt(wxPoint point) const;

    // Draws the strip as it is painted.
    void Draw(wxDC& dc);

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnScroll(wxScrollEvent& event);
    void DrawTracks(wxDC& dc, const wxRect& lanes);
    void ShowTrackTip(wxPoint point);
    // The bar of every track in a lane shown, by ID, as drawn in lanes.
    std::map<int, wxRect> Bars(const wxRect& lanes) const;
    // Where the lanes are drawn in the strip.
    wxRect LaneArea() const;
    int Frames() const;
    // The scale for the frames analysed now and the strip's width now.
    TimelineScale Scale() const;
    // The strip's area, between the scroll bars' places.
    wxRect Strip() const;
    void ScrollLanesTo(int lane);
    // Counts the lanes the tracks take now, showing the lanes' scroll bar when they are
    // more than the strip shows; returns each track's lane.
    std::map<int, int> UpdateLanes();
    // Places the scroll bars, the lanes' shown only when the lanes need it.
    void PlaceScrollBars();
    // Sets the scroll bars' thumbs to the view, and repaints.
    void ShowView();

    const Session& m_session;
    int m_highlight = -1;
    TimelineScale m_scale;
    int m_run = -1;       // the session's movie the view is of
    int m_followed = -1;  // the frame shown when the view last followed it
    int m_lanes = 0;
    int m_firstLane = 0;
    wxScrollBar* m_along;  // children: the toolkit owns them
    wxScrollBar* m_down;
};
