/*
 * Formats times for display and estimates pace from a sliding window of step end times.
 */
#include "common/run_clock.h"

#include <cmath>
#include <cstdio>

std::string ClockText(double seconds) {
    const long long whole =
        std::isfinite(seconds) && seconds > 0 ? std::llround(std::floor(seconds)) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
    return text;
}

std::string PreciseClockText(double seconds) {
    const long long millis =
        std::isfinite(seconds) && seconds > 0 && seconds < 1e12 ? std::llround(seconds * 1000) : 0;
    const long long whole = millis / 1000;
    char text[40];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", whole / 3600, whole / 60 % 60,
                  whole % 60, millis % 1000);
    return text;
}

double FrameSeconds(int index, double fps) {
    return fps > 0 && index > 0 ? index / fps : 0.0;
}

void StepRate::Add(double seconds) {
    m_times.push_back(seconds);
    if (m_times.size() > kWindow) {
        m_times.pop_front();
    }
}

double StepRate::PerSecond() const {
    if (m_times.size() < 2) {
        return 0.0;
    }
    const double span = m_times.back() - m_times.front();
    // Times enclose one step fewer than their count: 30 times over 14.5 seconds make 29 steps, or
    // 2 a second. A zero span counts as unknown, which SecondsFor turns into -1.
    return span > 0 ? (m_times.size() - 1) / span : 0.0;
}

double StepRate::SecondsFor(int steps) const {
    const double rate = PerSecond();
    return rate > 0 ? steps / rate : -1.0;
}
