/*
 * Splits a movie into stretches by frame count and sets their overlap.
 */
#include "track/movie_stretch.h"

#include <algorithm>
#include <cmath>

#include "track/centroid_tracker.h"

int StretchOverlap(double fps) {
    const int second = fps > 0 && fps < 1000 ? static_cast<int>(std::lround(fps)) : 25;
    // At 10 fps the default limit of 20 misses decides: 21 frames.
    return std::max(second, CentroidTracker().MaxMissed() + 1);
}

std::vector<Stretch> PlanStretches(int frames, int count) {
    count = std::clamp(count, 1, std::max(frames, 1));
    std::vector<Stretch> stretches;
    for (int i = 0; i < count; ++i) {
        // Multiplied in long long against overflow; 10 frames in 3 stretches start at 0, 3 and 6.
        const auto first = static_cast<int>(static_cast<long long>(frames) * i / count);
        const auto next = static_cast<int>(static_cast<long long>(frames) * (i + 1) / count);
        stretches.push_back({first, i + 1 < count ? next - 1 : -1});
    }
    return stretches;
}
