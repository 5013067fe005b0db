/*
 * Draws the session's tracks as bars in lanes along a strip of frames, and turns the mouse, keys
 * and scroll bars into seeks or a changed view. Tracks and playhead are read from the session at
 * each paint; the panel itself keeps the view, m_scale along the frames and m_firstLane down the
 * lanes. Code that moves along the frames first refreshes m_scale through Scale(), then changes it
 * and ends in ShowView, which sets the scroll bars and asks for a repaint. A seek only goes up as
 * EVT_SEEK. ShowSession has to be called once the session has changed, so that a moved playhead is
 * followed.
 */
#include "timeline.h"

#include <algorithm>
#include <map>

#include <wx/dcbuffer.h>

#include "review/track_spans.h"
#include "track_style.h"
#include "view_events.h"

namespace {

constexpr int kMargin = 6;       // the first and last frame stay off the edges
constexpr int kLaneHeight = 11;  // each track's bar and a line between, tall enough to point at
// The 8 pixels beyond margins and lanes leave 2 above the first lane and 6 below the last, where
// the groove behind the bars shows.
constexpr int kStripHeight = 2 * kMargin + Timeline::kShownLanes * kLaneHeight + 8;
constexpr double kZoomStep = 2.0;  // per key press or wheel notch
constexpr int kWheelScrolls = 8;   // a wheel notch scrolls this part of the frames shown

int Notches(const wxMouseEvent& event) {
    // A wheel delta of 120 makes a rotation of -240 two notches back; the max keeps a delta of 0
    // from dividing by zero.
    return event.GetWheelRotation() / std::max(event.GetWheelDelta(), 1);
}

}  // namespace

Timeline::Timeline(wxWindow* parent, const Session& session)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE,
              "timeline"),
      m_session(session),
      m_along(new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL,
                              wxDefaultValidator, "timeline frames")),
      m_down(new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL,
                             wxDefaultValidator, "timeline lanes")) {
    // wxAutoBufferedPaintDC needs this style; it also keeps the background from being erased
    // before each paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(-1, kStripHeight + m_along->GetBestSize().GetHeight()));
    m_down->Hide();
    Bind(wxEVT_PAINT, &Timeline::OnPaint, this);
    Bind(wxEVT_SIZE, &Timeline::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &Timeline::OnMouse, this);
    Bind(wxEVT_MOTION, &Timeline::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &Timeline::OnMouse, this);
    Bind(wxEVT_MOUSEWHEEL, &Timeline::OnWheel, this);
    for (wxScrollBar* bar : {m_along, m_down}) {
        for (const wxEventType type :
             {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
              wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
              wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED}) {
            // The type comes out of a loop as a plain number, so the tag tells Bind which event
            // class OnScroll takes.
            bar->Bind(wxEventTypeTag<wxScrollEvent>(type), &Timeline::OnScroll, this);
        }
    }
    PlaceScrollBars();
    ShowView();
}

void Timeline::HighlightTrack(int id) {
    if (id == m_highlight) return;
    m_highlight = id;
    const std::map<int, int> lane = UpdateLanes();
    const auto at = lane.find(id);
    // The lanes move only when the track is out of view, and then put it about the middle: if 6
    // lanes were shown, lane 10 would make lane 7 the first. An id without a lane just changes the
    // highlight.
    if (at != lane.end() && (at->second < m_firstLane || at->second >= m_firstLane + kShownLanes)) {
        ScrollLanesTo(at->second - kShownLanes / 2);
    }
    ShowView();
}

void Timeline::ShowSession() {
    if (m_session.View().Run() != m_run) {
        // Another movie: its frames are seen whole first.
        m_run = m_session.View().Run();
        m_scale = TimelineScale();
        m_firstLane = 0;
        m_followed = -1;
    }
    m_scale = Scale();
    const int playhead = m_session.Playhead();
    // Followed only when the playhead has moved; otherwise each call would pull back a view the
    // user has scrolled away.
    if (playhead != m_followed) {
        m_followed = playhead;
        if (playhead >= 0) m_scale.Follow(playhead);
    }
    UpdateLanes();
    ShowView();
}

// Counts the lanes anew and returns each track's. The bar is shown or hidden before
// PlaceScrollBars, which asks whether it is shown, and the first lane is clamped again because
// there may now be fewer lanes.
std::map<int, int> Timeline::UpdateLanes() {
    std::map<int, int> lane = TrackLanes(m_session.View().Tracks(), &m_lanes);
    if ((m_lanes > kShownLanes) != m_down->IsShown()) {
        m_down->Show(m_lanes > kShownLanes);
        PlaceScrollBars();
    }
    ScrollLanesTo(m_firstLane);
    return lane;
}

// True means the key was used; false leaves it to the caller.
bool Timeline::ZoomByKey(const wxKeyEvent& key) {
    // Shift is allowed: + is a shifted key on many keyboards.
    if ((key.GetModifiers() & ~wxMOD_SHIFT) != 0 || Frames() == 0) return false;
    switch (key.GetKeyCode()) {
    case '+':
    case '=':
    case WXK_ADD:
    case WXK_NUMPAD_ADD:
        Zoom(kZoomStep);
        return true;
    case '-':
    case WXK_SUBTRACT:
    case WXK_NUMPAD_SUBTRACT:
        Zoom(1.0 / kZoomStep);
        return true;
    default:
        return false;
    }
}

void Timeline::Zoom(double factor) {
    m_scale = Scale();
    // Wheel and keys both hand the scale the playhead, not the frame under the pointer; with no
    // playhead (-1) it is frame 0.
    m_scale.Zoom(factor, std::max(m_session.Playhead(), 0));
    ShowView();
}

// The frames analysed so far, so the strip's range grows during a run. The last frame's index is
// one less.
int Timeline::Frames() const {
    return m_session.View().FrameIndex();
}

wxRect Timeline::Strip() const {
    const wxSize size = GetClientSize();
    const int right = m_down->IsShown() ? m_down->GetSize().GetWidth() : 0;
    // At least 13 pixels, so that one is left between the margins and Scale() is not given a width
    // of zero or less.
    return wxRect(0, 0, std::max(size.GetWidth() - right, 2 * kMargin + 1), kStripHeight);
}

wxRect Timeline::LaneArea() const {
    const wxRect strip = Strip();
    return wxRect(kMargin, kMargin + 2, strip.GetWidth() - 2 * kMargin,
                  strip.GetHeight() - 2 * kMargin - 4);
}

// A copy of m_scale fitted to the present frame count and strip width: a strip of 612 pixels gives
// it 600. m_scale is left as it was, so a method about to change it assigns this copy first.
TimelineScale Timeline::Scale() const {
    TimelineScale scale = m_scale;
    scale.Resize(Frames(), Strip().GetWidth() - 2 * kMargin);
    return scale;
}

int Timeline::FrameAt(int x) const {
    return Scale().FrameAt(x - kMargin);
}

int Timeline::XOf(int frame) const {
    return kMargin + Scale().XOf(frame);
}

void Timeline::ScrollLanesTo(int lane) {
    // With 9 lanes and room for 6 the first lane could be 3 at most; when all fit it is 0.
    m_firstLane = std::clamp(lane, 0, std::max(m_lanes - kShownLanes, 0));
}

void Timeline::PlaceScrollBars() {
    const wxSize size = GetClientSize();
    const int across = m_down->GetBestSize().GetWidth();
    const int right = m_down->IsShown() ? across : 0;
    const wxSize along(size.GetWidth() - right, size.GetHeight() - kStripHeight);
    // Until the sizer gives the strip its room, the bars keep the size they are made at.
    if (along.GetWidth() < m_along->GetBestSize().GetWidth() ||
        along.GetHeight() < m_along->GetBestSize().GetHeight()) {
        return;
    }
    m_along->SetSize(wxRect(wxPoint(0, kStripHeight), along));
    m_down->SetSize(size.GetWidth() - across, 0, across, kStripHeight);
}

void Timeline::ShowView() {
    const TimelineScale scale = Scale();
    // Positions are whole frames, so 0.5 is added to round what the cast would cut. A page is nine
    // tenths of the span, 45 frames of 50, so some stay in view; the max calls keep range, thumb
    // and page at 1 or more with few frames.
    const int range = std::max(scale.Frames() - 1, 1);
    m_along->SetScrollbar(static_cast<int>(scale.First() + 0.5),
                          std::max(static_cast<int>(scale.Span() + 0.5), 1), range,
                          std::max(static_cast<int>(scale.Span() * 0.9), 1));
    m_along->Enable(scale.Zoomed());
    m_down->SetScrollbar(m_firstLane, kShownLanes, std::max(m_lanes, kShownLanes), kShownLanes);
    Refresh(false);
}

void Timeline::OnSize(wxSizeEvent& event) {
    // m_scale needs no change here, as Scale() fits it to the new width at the repaint.
    PlaceScrollBars();
    event.Skip();
}

void Timeline::OnScroll(wxScrollEvent& event) {
    if (event.GetEventObject() == m_down) {
        ScrollLanesTo(m_down->GetThumbPosition());
    } else {
        m_scale = Scale();
        m_scale.ScrollTo(m_along->GetThumbPosition());
    }
    ShowView();
}

void Timeline::OnWheel(wxMouseEvent& event) {
    const int notches = Notches(event);
    if (notches == 0 || Frames() == 0) return;
    if (event.ControlDown()) {
        Zoom(notches > 0 ? kZoomStep : 1.0 / kZoomStep);
        return;
    }
    m_scale = Scale();
    const bool sideways = event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL;
    // Without zoom there is nowhere to go along the frames, so the plain wheel moves the lanes
    // instead; Shift does so when zoomed too.
    if (sideways || (m_scale.Zoomed() && !event.ShiftDown())) {
        // Rolled away (up) goes back, as in a list; tilted right goes on.
        const int on = sideways ? notches : -notches;
        // With 80 frames shown, one notch up goes back 80 / 8 = 10 frames.
        m_scale.ScrollTo(m_scale.First() + on * m_scale.Span() / kWheelScrolls);
    } else {
        ScrollLanesTo(m_firstLane - notches);
    }
    ShowView();
}

// Both DrawTracks and TrackAt take their bars from here, so what can be pointed at is what is
// drawn.
std::map<int, wxRect> Timeline::Bars(const wxRect& lanes) const {
    int used = 0;
    const std::map<int, int> lane = TrackLanes(m_session.View().Tracks(), &used);
    std::map<int, wxRect> bars;
    for (const auto& [id, track] : m_session.View().Tracks()) {
        const auto at = lane.find(id);
        // A track given no lane is passed over before its faces are read.
        if (at == lane.end()) continue;
        const int row = at->second - m_firstLane;
        if (row < 0 || row >= kShownLanes) continue;
        // Bars far out of view are cut to a little beyond the strip's ends.
        const int x0 = std::max(XOf(track.Faces().begin()->first), lanes.GetLeft() - 4);
        // A track seen in a single frame still gets a bar 2 pixels wide.
        const int x1 =
            std::min(std::max(XOf(track.Faces().rbegin()->first), x0 + 1), lanes.GetRight() + 4);
        // Leaves out a track that starts well past the right end: with lanes ending at 605, x0 =
        // 700 gives x1 = 609.
        if (x1 < x0) continue;
        bars[id] = wxRect(x0, lanes.y + row * kLaneHeight, x1 - x0 + 1, kLaneHeight - 1);
    }
    return bars;
}

int Timeline::TrackAt(wxPoint point) const {
    const wxRect lanes = LaneArea();
    // Bars may reach 4 pixels past the lanes, and those ends do not count as hits.
    if (!lanes.Contains(point)) return -1;
    for (const auto& [id, bar] : Bars(lanes)) {
        if (bar.Contains(point)) return id;
    }
    return -1;
}

// Which track a bar is, and its frames, counted from 1 as the status bar counts them.
void Timeline::ShowTrackTip(wxPoint point) {
    const int id = TrackAt(point);
    if (id < 0) {
        UnsetToolTip();
        return;
    }
    const Centroid& track = m_session.View().Tracks().at(id);
    SetToolTip(wxString::Format(_("ID:%d, frames %d to %d"), id, track.Faces().begin()->first + 1,
                                track.Faces().rbegin()->first + 1));
}

void Timeline::OnMouse(wxMouseEvent& event) {
    if (event.LeftDown()) {
        // Keeps the motion and the release coming here when a drag leaves the panel.
        CaptureMouse();
    }
    // Moving() is true only with no button down, so the tip is left alone during a drag.
    if (event.Moving()) ShowTrackTip(event.GetPosition());
    const bool dragging = event.LeftDown() || (event.Dragging() && event.LeftIsDown());
    if (dragging || event.LeftUp()) {
        if (Frames() > 0) SendUp(this, EVT_SEEK, FrameAt(event.GetX()));
    }
    // The release can belong to a press made elsewhere, and ReleaseMouse may only be called while
    // the mouse is captured.
    if (event.LeftUp() && HasCapture()) {
        ReleaseMouse();
    }
}

void Timeline::DrawTracks(wxDC& dc, const wxRect& lanes) {
    for (const auto& [id, bar] : Bars(lanes)) {
        const Centroid& track = m_session.View().Tracks().at(id);
        dc.SetPen(id == m_highlight ? wxPen(*wxWHITE, 1) : *wxTRANSPARENT_PEN);
        // Solid bars are the tracks to be blurred, hatched ones those left visible.
        dc.SetBrush(wxBrush(TrackColourOf(id),
                            track.Blurred() ? wxBRUSHSTYLE_SOLID : wxBRUSHSTYLE_BDIAGONAL_HATCH));
        dc.DrawRectangle(bar);
    }
}

void Timeline::Draw(wxDC& dc) {
    const wxRect strip = Strip();
    dc.SetBackground(wxBrush(wxColour(36, 36, 36)));
    dc.Clear();
    const int frames = Frames();
    if (frames <= 0) return;
    wxDCClipper clip(dc, strip);
    // The frames analysed so far, as a groove.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(70, 70, 70)));
    // Zoomed in, the first and last frame can lie far outside the strip, so the groove is cut to
    // it; one frame alone still gets a pixel.
    const int left = std::max(XOf(0), 0);
    const int right = std::min(XOf(frames - 1), strip.GetRight());
    dc.DrawRectangle(left, kMargin, std::max(right - left, 1), strip.GetHeight() - 2 * kMargin);
    DrawTracks(dc, LaneArea());
    // The frame shown.
    const int playhead = m_session.Playhead();
    if (playhead >= 0) {
        const int x = XOf(playhead);
        dc.SetPen(wxPen(*wxWHITE, 2));
        dc.DrawLine(x, 1, x, strip.GetHeight() - 1);
    }
}

void Timeline::OnPaint(wxPaintEvent&) {
    // Made even when there is nothing to draw: a paint handler must create a paint dc, or some
    // platforms keep sending the event.
    wxAutoBufferedPaintDC dc(this);
    Draw(dc);
}
