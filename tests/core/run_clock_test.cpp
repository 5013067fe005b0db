/*
 * Checks how seconds and frame indexes become clock text or times, and how StepRate estimates pace
 * from step times. The whole-second text drops the fraction, while the millisecond text rounds it
 * and carries into seconds and minutes; negative and non-finite input reads as zero in both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/run_clock.h"

TEST(ClockText, HoursMinutesSeconds) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.0, "0:00:00"},
        {83.9, "0:01:23"},
        {3600.0, "1:00:00"},
        {36125.0, "10:02:05"},
        {-5.0, "0:00:00"},
        {std::nan(""), "0:00:00"},
        {std::numeric_limits<double>::infinity(), "0:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClockText(c.seconds), c.text) << c.seconds;
    }
}

TEST(PreciseClockText, HoursMinutesSecondsAndMilliseconds) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.0, "0:00:00.000"},
        {2 / 30.0, "0:00:00.067"},
        {59.9996, "0:01:00.000"},  // rounded up into the next minute
        {107892 / 29.97, "1:00:00.000"},
        {36125.25, "10:02:05.250"},
        {-5.0, "0:00:00.000"},
        {std::nan(""), "0:00:00.000"},
        {std::numeric_limits<double>::infinity(), "0:00:00.000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PreciseClockText(c.seconds), c.text) << c.seconds;
    }
}

TEST(FrameSeconds, IndexOverRate) {
    EXPECT_DOUBLE_EQ(FrameSeconds(0, 25.0), 0.0);
    EXPECT_DOUBLE_EQ(FrameSeconds(2075, 25.0), 83.0);
    EXPECT_DOUBLE_EQ(FrameSeconds(30, 0.0), 0.0);  // a movie that gives no rate
}

TEST(StepRate, RateOverTheLatestStepsAndTimeLeft) {
    StepRate rate;
    EXPECT_EQ(rate.PerSecond(), 0.0);
    // Without a rate the time left is negative, so callers can tell unknown from zero.
    EXPECT_LT(rate.SecondsFor(10), 0.0);
    rate.Add(10.0);
    EXPECT_EQ(rate.PerSecond(), 0.0) << "one step tells no rate";
    for (int i = 1; i <= 10; ++i) rate.Add(10.0 + 0.1 * i);
    // Eleven times from 10.0 to 11.0 hold ten intervals in one second, so 10 a second, and 50 more
    // steps take 5 s.
    EXPECT_NEAR(rate.PerSecond(), 10.0, 1e-9);
    EXPECT_NEAR(rate.SecondsFor(50), 5.0, 1e-9);
    // A slower pace takes over once it fills the window.
    for (int i = 1; i <= 40; ++i) rate.Add(11.0 + 0.5 * i);
    // The forty 0.5 s steps must have pushed out the 0.1 s ones, or the rate would stay above 2.
    EXPECT_NEAR(rate.PerSecond(), 2.0, 1e-9);
    rate.Reset();
    EXPECT_EQ(rate.PerSecond(), 0.0);
}
