// The timeline's frames per pixel, zoomed and scrolled: a click lands on the frame drawn
// under it, and zooming keeps the frame shown in view.
#include <gtest/gtest.h>

#include <cmath>

#include "review/timeline_scale.h"

namespace {

constexpr int kHalfHour = 45000;  // frames at 25 per second
constexpr int kWidth = 600;

TimelineScale Scale(int frames, int width = kWidth) {
    TimelineScale scale;
    scale.Resize(frames, width);
    return scale;
}

// Every frame in view is drawn at a pixel whose frame is itself.
void ExpectClicksLandOnTheirFrames(const TimelineScale& scale) {
    const int first = static_cast<int>(std::ceil(scale.First()));
    const int last = static_cast<int>(scale.First() + scale.Span());
    for (int frame = first; frame <= last; ++frame) {
        ASSERT_EQ(scale.FrameAt(scale.XOf(frame)), frame);
    }
}

TEST(TimelineScale, UnzoomedEveryFrameFitsTheWidth) {
    const struct {
        int frames;
        int x;
        int frameAt;
    } cases[] = {
        {101, 0, 0},
        {101, 300, 50},
        {101, 600, 100},
        {101, -40, 0},
        {101, 900, 100},
        {1, 300, 0},
        {kHalfHour, 300, kHalfHour / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frames << " frames, x " << c.x);
        const TimelineScale scale = Scale(c.frames);
        EXPECT_FALSE(scale.Zoomed());
        EXPECT_EQ(scale.FrameAt(c.x), c.frameAt);
    }
    EXPECT_EQ(Scale(101).XOf(100), kWidth);
    EXPECT_EQ(Scale(1).XOf(0), 0);
}

TEST(TimelineScale, ZoomingInKeepsTheFrameAtItsPixelDownToOneFrameInReach) {
    TimelineScale scale = Scale(kHalfHour);
    const int shown = 30001;
    const int x = scale.XOf(shown);
    for (int press = 0; press < 20; ++press) {
        scale.Zoom(2.0, shown);
        EXPECT_NEAR(scale.XOf(shown), x, 1) << "after " << press + 1 << " presses";
    }
    EXPECT_TRUE(scale.Zoomed());
    EXPECT_DOUBLE_EQ(scale.Span(), kWidth / kMostPixelsPerFrame);
    EXPECT_EQ(scale.XOf(shown + 1) - scale.XOf(shown), static_cast<int>(kMostPixelsPerFrame));
    ExpectClicksLandOnTheirFrames(scale);

    for (int press = 0; press < 20; ++press) scale.Zoom(0.5, shown);
    EXPECT_FALSE(scale.Zoomed());
    EXPECT_EQ(scale.XOf(shown), x);
}

TEST(TimelineScale, ZoomBringsTheFrameIntoViewAndTheEndsStayPut) {
    const struct {
        const char* name;
        int scrolledTo;  // before the zoom, -1: not zoomed yet
        int frame;
        double expectedFirst;
    } cases[] = {
        // The strip scrolls neither before the first frame nor past the last.
        {"the first frame", -1, 0, 0.0},
        {"the last frame", -1, kHalfHour - 1, kHalfHour - 1 - kWidth / kMostPixelsPerFrame},
        // A frame scrolled out of view comes to the middle.
        {"out of view", 0, 20000, 20000 - kWidth / kMostPixelsPerFrame / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineScale scale = Scale(kHalfHour);
        if (c.scrolledTo >= 0) {
            scale.Zoom(1e6, c.scrolledTo);
            scale.ScrollTo(c.scrolledTo);
            ASSERT_FALSE(scale.InView(c.frame));
        }
        scale.Zoom(1e6, c.frame);
        EXPECT_TRUE(scale.InView(c.frame));
        EXPECT_DOUBLE_EQ(scale.First(), c.expectedFirst);
    }
}

TEST(TimelineScale, ScrollingStaysWithinTheFramesAndFollowsTheFrameShown) {
    TimelineScale scale = Scale(kHalfHour);
    scale.Zoom(100.0, 0);
    const double span = scale.Span();
    EXPECT_NEAR(span, (kHalfHour - 1) / 100.0, 1e-6);
    scale.ScrollTo(-50);
    EXPECT_EQ(scale.First(), 0.0);
    scale.ScrollTo(kHalfHour);
    EXPECT_DOUBLE_EQ(scale.First(), kHalfHour - 1 - span);

    scale.ScrollTo(1000);
    scale.Follow(1100);  // in view: stays
    EXPECT_EQ(scale.First(), 1000.0);
    scale.Follow(9000);
    EXPECT_TRUE(scale.InView(9000));
    EXPECT_EQ(scale.XOf(9000), kWidth / 2);

    // While the analysis goes on, a zoomed strip keeps its frames per pixel.
    scale.Resize(kHalfHour * 2, kWidth);
    EXPECT_DOUBLE_EQ(scale.Span(), span);
    EXPECT_EQ(scale.XOf(9000), kWidth / 2);
}

TEST(TimelineScale, AShortMovieAlreadyShowsEveryFrameInReach) {
    TimelineScale scale = Scale(20);
    scale.Zoom(2.0, 10);
    EXPECT_FALSE(scale.Zoomed());
    EXPECT_EQ(scale.XOf(19), kWidth);
    ExpectClicksLandOnTheirFrames(scale);
}

}  // namespace
