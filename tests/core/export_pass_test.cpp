#include <gtest/gtest.h>

#include <limits>

#include "export_pass.h"

TEST(ExportPacing, RateAndPreviewWaitFollowTheMovie) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr int longest = std::numeric_limits<int>::max();
    const struct {
        double reported;
        double rate;
        int waitMs;
    } cases[] = {
        {25.0, 25.0, 40},
        {29.97, 29.97, 33},  // truncated, not rounded
        {0.5, 0.5, 2000},
        {999.0, 999.0, 1},
        // No usable rate: the common 25 fps.
        {0.0, 25.0, 40},
        {-30.0, 25.0, 40},
        {1000.0, 25.0, 40},
        {nan, 25.0, 40},
        {inf, 25.0, 40},
        {-inf, 25.0, 40},
        // A rate claimed by a damaged or odd container whose frame time does not fit.
        {1e-3, 1e-3, 1000000},
        {1e-7, 1e-7, longest},
        {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::denorm_min(), longest},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExportFrameRate(c.reported), c.rate) << c.reported;
        EXPECT_EQ(PreviewWaitMs(c.reported), c.waitMs) << c.reported;
    }
}

TEST(ExportPacing, PreviewIs640WideWithTruncatedHeight) {
    const struct {
        cv::Size movie;
        cv::Size preview;
    } cases[] = {
        {{1920, 1080}, {640, 360}},
        {{1366, 768}, {640, 359}},
        {{640, 480}, {640, 480}},
        {{320, 240}, {640, 480}},
        {{720, 528}, {640, 469}},
        // Wider than 640 times its height: one row rather than none.
        {{1281, 1}, {640, 1}},
        {{2000, 2}, {640, 1}},
        // Taller than any picture could be previewed.
        {{1, 4000000}, {640, std::numeric_limits<int>::max()}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PreviewSize(c.movie.width, c.movie.height), c.preview) << c.movie;
    }
}
