#include "review/track_spans.h"

#include <algorithm>
#include <tuple>
#include <vector>

std::map<int, int> TrackLanes(const std::map<int, Centroid>& tracks, int* lanes) {
    // Interval partitioning: taken by first frame, a greedy choice of the lowest free
    // lane needs no more lanes than the most bars over one frame.
    std::vector<std::tuple<int, int, int>> spans;  // first, last, ID
    for (const auto& [id, track] : tracks) {
        if (track.Faces().empty()) continue;
        spans.emplace_back(track.Faces().begin()->first, track.Faces().rbegin()->first, id);
    }
    std::sort(spans.begin(), spans.end());
    std::map<int, int> lane;
    std::vector<int> freeFrom;  // per lane, the first frame after its last bar
    for (const auto& [first, last, id] : spans) {
        std::size_t at = 0;
        while (at < freeFrom.size() && freeFrom[at] > first) ++at;
        if (at == freeFrom.size()) freeFrom.push_back(0);
        freeFrom[at] = last + 1;
        lane[id] = static_cast<int>(at);
    }
    *lanes = static_cast<int>(freeFrom.size());
    return lane;
}

int NextTrackEdge(const std::map<int, Centroid>& tracks, int from, TrackEdge edge, bool forward) {
    int best = -1;
    for (const auto& [id, track] : tracks) {
        if (track.Faces().empty()) continue;
        const int at =
            edge == TrackEdge::Start ? track.Faces().begin()->first : track.Faces().rbegin()->first;
        const bool beyond = forward ? at > from : at < from;
        const bool nearer = best < 0 || (forward ? at < best : at > best);
        if (beyond && nearer) best = at;
    }
    return best;
}
