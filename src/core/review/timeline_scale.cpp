/*
 * Maps frames to pixels and back over one linear view, a first frame and a span kept as fractions,
 * which resizing, zooming in and following hold in range through ScrollTo.
 */
#include "review/timeline_scale.h"

#include <algorithm>
#include <cmath>

void TimelineScale::Resize(int frames, int width) {
    m_frames = std::max(frames, 1);
    m_width = std::max(width, 1);
    if (Zoomed()) ScrollTo(m_first);
}

int TimelineScale::FrameAt(int x) const {
    const double at = First() + static_cast<double>(x) / m_width * Span();
    return std::clamp(static_cast<int>(std::lround(at)), 0, m_frames - 1);
}

int TimelineScale::XOf(int frame) const {
    return static_cast<int>(std::lround(Exact(frame)));
}

bool TimelineScale::InView(int frame) const {
    const double x = Exact(frame);
    return x >= 0.0 && x <= m_width;
}

void TimelineScale::Zoom(double factor, int frame) {
    const double x = InView(frame) ? Exact(frame) : m_width / 2.0;
    // At 1200 pixels the closest view spans 100 frames; in a shorter movie the whole span is
    // taken, so that clamp's lower bound never exceeds its upper one.
    const double closest = std::min(m_width / kMostPixelsPerFrame, WholeSpan());
    const double span = std::clamp(Span() / factor, closest, WholeSpan());
    if (span >= WholeSpan()) {
        m_span = 0.0;
        m_first = 0.0;
        return;
    }
    // The span is set first, because ScrollTo does nothing unless zoomed and limits the first
    // frame by it.
    m_span = span;
    ScrollTo(frame - x / m_width * span);
}

void TimelineScale::ScrollTo(double first) {
    if (!Zoomed()) return;
    m_first = std::clamp(first, 0.0, WholeSpan() - m_span);
}

void TimelineScale::Follow(int frame) {
    if (!InView(frame)) ScrollTo(frame - m_span / 2.0);
}
