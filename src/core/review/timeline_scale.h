// Which frames a strip of pixels shows: all of them across its width, or, zoomed in,
// a stretch of them that scrolls. Frames are indices from 0; x counts pixels from the
// strip's first frame position, so the first frame of all is at 0 and, unzoomed, the
// last at the width.
#pragma once

// Zoomed all the way in, a frame is this many pixels from the next: enough to hit one
// with the pointer.
constexpr double kMostPixelsPerFrame = 12.0;

class TimelineScale {
public:
    // The frames the strip holds and its width in pixels; each at least 1. A zoom in
    // force keeps its frames per pixel as frames grow, and the view stays in range.
    void Resize(int frames, int width);
    int Frames() const { return m_frames; }
    int Width() const { return m_width; }

    // Whether it shows fewer frames than it holds, and so scrolls.
    bool Zoomed() const { return m_span > 0.0 && m_span < WholeSpan(); }
    // The frames from the left edge to the right one, and the frame at the left edge.
    // Kept with their fractions, so a frame zoomed around stays under its pixel.
    double Span() const { return Zoomed() ? m_span : WholeSpan(); }
    double First() const { return Zoomed() ? m_first : 0.0; }

    // The frame nearest x, one of those held; and the x of a frame, which lies outside
    // 0..width when the frame is scrolled out of view.
    int FrameAt(int x) const;
    int XOf(int frame) const;
    bool InView(int frame) const;

    // Zooms in (factor > 1) or out, keeping frame where it is on the strip if it is in
    // view, else bringing it to the middle. In no further than kMostPixelsPerFrame,
    // out no further than every frame.
    void Zoom(double factor, int frame);
    // Shows the frames from first on, as far as they go.
    void ScrollTo(double first);
    // Brings frame to the middle when it is out of view; nothing when it is in view.
    void Follow(int frame);

private:
    double WholeSpan() const { return m_frames > 1 ? m_frames - 1.0 : 1.0; }
    double Exact(int frame) const { return (frame - First()) / Span() * m_width; }

    int m_frames = 1;
    int m_width = 1;
    double m_span = 0.0;  // 0: every frame
    double m_first = 0.0;
};
