// The mouse on the picture: clicks choose, a left drag draws a box over something to
// hide, or moves a drawn box or one of its edges.
#include <cstdlib>

#include "image_panel.h"

namespace {

// Pixels a click may wander and still be a click.
constexpr int kClickSlack = 4;
// How near an edge of a drawn box the pointer must be to take that edge alone.
constexpr int kEdgeReach = 5;

enum Edge { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8, kWhole = 15 };

cv::Rect Normalised(int x0, int y0, int x1, int y1) {
    return cv::Rect(cv::Point(std::min(x0, x1), std::min(y0, y1)),
                    cv::Point(std::max(x0, x1), std::max(y0, y1)));
}

}  // namespace

void ImagePanel::OnRightUp(wxMouseEvent& event) {
    const cv::Point point = PanelToPicture(event.GetPosition());
    SendUp(this, EVT_TOGGLE_BLUR_AT, point.x, point.y);
}

std::optional<ImagePanel::Drag> ImagePanel::Grab(const wxPoint& at) const {
    std::optional<Drag> grabbed;
    if (m_view != PictureView::Boxes) return grabbed;
    for (const auto& [id, track] : m_session.View().Tracks()) {
        if (!track.Drawn()) continue;
        const cv::Rect box = PictureToPanel(m_session.BoxShown(track));
        if (box.empty()) continue;
        const cv::Rect reach(box.x - kEdgeReach, box.y - kEdgeReach, box.width + 2 * kEdgeReach,
                             box.height + 2 * kEdgeReach);
        if (!reach.contains(cv::Point(at.x, at.y))) continue;
        int edges = 0;
        if (std::abs(at.x - box.x) <= kEdgeReach) edges |= kLeft;
        if (std::abs(at.x - box.br().x) <= kEdgeReach) edges |= kRight;
        if (std::abs(at.y - box.y) <= kEdgeReach) edges |= kTop;
        if (std::abs(at.y - box.br().y) <= kEdgeReach) edges |= kBottom;
        // The latest drawn box lies on top, as it is painted last.
        grabbed = Drag{at, id, box, edges ? edges : kWhole, false, at};
    }
    return grabbed;
}

cv::Rect ImagePanel::Dragged(const Drag& drag) const {
    if (drag.track < 0) return Normalised(drag.from.x, drag.from.y, drag.to.x, drag.to.y);
    const int dx = drag.to.x - drag.from.x, dy = drag.to.y - drag.from.y;
    if (drag.edges == kWhole) return drag.box + cv::Point(dx, dy);
    int x0 = drag.box.x, y0 = drag.box.y, x1 = drag.box.br().x, y1 = drag.box.br().y;
    if (drag.edges & kLeft) x0 += dx;
    if (drag.edges & kRight) x1 += dx;
    if (drag.edges & kTop) y0 += dy;
    if (drag.edges & kBottom) y1 += dy;
    return Normalised(x0, y0, x1, y1);
}

void ImagePanel::OnLeftDown(wxMouseEvent& event) {
    const wxPoint at = event.GetPosition();
    m_drag = Grab(at);
    if (!m_drag) m_drag = Drag{at, -1, cv::Rect(), 0, false, at};
    CaptureMouse();
}

void ImagePanel::OnMotion(wxMouseEvent& event) {
    if (!m_drag || !event.LeftIsDown()) return;
    m_drag->to = event.GetPosition();
    const wxPoint moved = m_drag->to - m_drag->from;
    if (std::abs(moved.x) > kClickSlack || std::abs(moved.y) > kClickSlack) m_drag->moved = true;
    if (m_drag->moved) Refresh(false);
}

void ImagePanel::OnLeftUp(wxMouseEvent& event) {
    if (HasCapture()) ReleaseMouse();
    // A release with no press seen (the press went to another window) is a click.
    Drag drag = m_drag.value_or(Drag{event.GetPosition(), -1, cv::Rect(), 0, false, {}});
    m_drag.reset();
    drag.to = event.GetPosition();
    if (!drag.moved) {
        const cv::Point point = PanelToPicture(event.GetPosition());
        SendUp(this, EVT_TOGGLE_SET_ASIDE_AT, point.x, point.y);
        return;
    }
    Refresh(false);
    const cv::Rect shown = Dragged(drag);
    const cv::Point a = PanelToPicture(wxPoint(shown.x, shown.y));
    const cv::Point b = PanelToPicture(wxPoint(shown.br().x, shown.br().y));
    BoxEvent box(drag.track < 0 ? EVT_DRAW_BOX : EVT_MOVE_BOX, GetId(), drag.track, cv::Rect(a, b));
    box.SetEventObject(this);
    ProcessWindowEvent(box);
}

void ImagePanel::DrawDrag(wxDC& dc) const {
    if (!m_drag || !m_drag->moved) return;
    const cv::Rect box = Dragged(*m_drag);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(*wxBLACK, 3));
    dc.DrawRectangle(box.x, box.y, box.width, box.height);
    dc.SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_SHORT_DASH));
    dc.DrawRectangle(box.x, box.y, box.width, box.height);
}
