#include "timeline.h"

#include <algorithm>
#include <vector>

#include <wx/dcbuffer.h>

#include "track_style.h"
#include "view_events.h"

namespace {

constexpr int kMargin = 6;      // the first and last frame stay off the edges
constexpr int kLaneHeight = 5;  // each track's bar
constexpr int kMaxLanes = 8;    // more overlapping tracks share the last lane

}  // namespace

std::map<int, int> TrackLanes(const std::map<int, Centroid>& tracks, int* lanes) {
    std::map<int, int> lane;
    std::vector<int> freeFrom;  // per lane, the first frame after its last bar
    for (const auto& [id, track] : tracks) {
        if (track.Faces().empty()) continue;
        const int first = track.Faces().begin()->first;
        const int last = track.Faces().rbegin()->first;
        std::size_t at = 0;
        while (at < freeFrom.size() && freeFrom[at] > first) ++at;
        if (at == freeFrom.size()) {
            if (freeFrom.size() < kMaxLanes) {
                freeFrom.push_back(0);
            } else {
                at = freeFrom.size() - 1;
            }
        }
        freeFrom[at] = std::max(freeFrom[at], last + 1);
        lane[id] = static_cast<int>(at);
    }
    *lanes = static_cast<int>(freeFrom.size());
    return lane;
}

Timeline::Timeline(wxWindow* parent, const Session& session)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition,
              wxSize(-1, 2 * kMargin + kMaxLanes * kLaneHeight + 8), wxFULL_REPAINT_ON_RESIZE,
              "timeline"),
      m_session(session) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(GetSize());
    Bind(wxEVT_PAINT, &Timeline::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &Timeline::OnMouse, this);
    Bind(wxEVT_MOTION, &Timeline::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &Timeline::OnMouse, this);
}

void Timeline::HighlightTrack(int id) {
    if (id != m_highlight) {
        m_highlight = id;
        Refresh(false);
    }
}

int Timeline::Frames() const {
    return m_session.View().FrameIndex();
}

int Timeline::FrameAt(int x) const {
    const int width = std::max(GetClientSize().GetWidth() - 2 * kMargin, 1);
    const int frames = Frames();
    if (frames <= 1) return 0;
    const double at = static_cast<double>(x - kMargin) / width * (frames - 1);
    return std::clamp(static_cast<int>(at + 0.5), 0, frames - 1);
}

int Timeline::XOf(int frame) const {
    const int width = std::max(GetClientSize().GetWidth() - 2 * kMargin, 1);
    const int frames = Frames();
    if (frames <= 1) return kMargin;
    return kMargin + static_cast<int>(static_cast<double>(frame) / (frames - 1) * width + 0.5);
}

void Timeline::OnMouse(wxMouseEvent& event) {
    if (event.LeftDown()) {
        CaptureMouse();
    }
    const bool dragging = event.LeftDown() || (event.Dragging() && event.LeftIsDown());
    if (dragging || event.LeftUp()) {
        if (Frames() > 0) SendUp(this, EVT_SEEK, FrameAt(event.GetX()));
    }
    if (event.LeftUp() && HasCapture()) {
        ReleaseMouse();
    }
}

void Timeline::DrawTracks(wxDC& dc, const wxRect& lanes) {
    int used = 0;
    const std::map<int, int> lane = TrackLanes(m_session.View().Tracks(), &used);
    for (const auto& [id, track] : m_session.View().Tracks()) {
        const auto at = lane.find(id);
        if (at == lane.end()) continue;
        const int x0 = XOf(track.Faces().begin()->first);
        const int x1 = std::max(XOf(track.Faces().rbegin()->first), x0 + 1);
        const int y = lanes.y + at->second * kLaneHeight;
        const bool highlighted = id == m_highlight;
        dc.SetPen(highlighted ? wxPen(*wxWHITE, 1) : *wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(TrackColourOf(id),
                            track.Blurred() ? wxBRUSHSTYLE_SOLID : wxBRUSHSTYLE_BDIAGONAL_HATCH));
        dc.DrawRectangle(x0, y, x1 - x0 + 1, kLaneHeight - 1);
    }
}

void Timeline::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(wxColour(36, 36, 36)));
    dc.Clear();
    const int frames = Frames();
    if (frames <= 0) return;
    // The frames analysed so far, as a groove.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(70, 70, 70)));
    dc.DrawRectangle(kMargin, kMargin, std::max(XOf(frames - 1) - kMargin, 1),
                     size.GetHeight() - 2 * kMargin);
    DrawTracks(dc, wxRect(kMargin, kMargin + 2, size.GetWidth() - 2 * kMargin,
                          size.GetHeight() - 2 * kMargin - 4));
    // The frame shown.
    const int playhead = m_session.Playhead();
    if (playhead >= 0) {
        const int x = XOf(playhead);
        dc.SetPen(wxPen(*wxWHITE, 2));
        dc.DrawLine(x, 1, x, size.GetHeight() - 1);
    }
}
