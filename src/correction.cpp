#include "centroid_tracker.h"

#include <cstdint>
#include <vector>

namespace {

// Short detector drop-outs inside a masked track would flash the face for a frame or
// two; frames where most of the last nine had the face get the last face seen.
void FillGaps(Centroid& track) {
    if (track.m_exist.empty()) {
        return;
    }
    const int first = track.m_exist.begin()->first;
    const int last = track.m_exist.rbegin()->first;
    const std::size_t span = static_cast<std::size_t>(static_cast<std::int64_t>(last) - first + 1);

    std::vector<int> presence(span, 0);
    for (const auto& entry : track.m_exist) {
        presence[static_cast<std::size_t>(static_cast<std::int64_t>(entry.first) - first)] = 1;
    }

    constexpr std::size_t window = 9;
    std::vector<float> density(span, 0.0f);
    int inWindow = 0;
    for (std::size_t k = 0; k < span; ++k) {
        inWindow += presence[k];
        if (k >= window) {
            inWindow -= presence[k - window];
        }
        const std::size_t seen = k < window ? k + 1 : window;
        density[k] = static_cast<float>(inWindow) / static_cast<float>(seen);
    }

    Face held{};
    for (std::size_t k = 0; k < span; ++k) {
        const int frame = static_cast<int>(first + static_cast<std::int64_t>(k));
        if (presence[k]) {
            held = track.m_exist.at(frame);
        } else if (density[k] > 0.5f) {
            track.m_exist.emplace(frame, held);
        }
    }
}

}  // namespace

void CentroidTracker::Correction() {
    for (auto& [id, track] : m_objects) {
        // Closed tracks are filled too: their frames are still masked on export.
        if (track.m_mask && !track.m_hide) {
            FillGaps(track);
        }
    }
}
