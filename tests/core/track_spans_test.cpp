// The lanes tracks take on the timeline and the frames the review keys move to: where
// tracks start and end.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "review/track_spans.h"

namespace {

// Tracks by ID, each holding faces at its first and last frame only; {-1, -1}: none.
std::map<int, Centroid> Tracks(const std::map<int, std::pair<int, int>>& spans) {
    // The reference is taken before the face check, so a {-1, -1} entry still leaves an empty
    // track in the map. The tests need it there to show that such a track takes no lane and gives
    // no edge.
    std::map<int, Centroid> tracks;
    for (const auto& [id, span] : spans) {
        Centroid& track = tracks[id];
        if (span.first < 0) continue;
        track.SetExist(span.first, Face{cv::Rect(0, 0, 10, 10), false, 0.9f});
        // For a span such as {30, 30} both calls name the same frame, which makes a track one
        // frame long.
        track.SetExist(span.second, Face{cv::Rect(0, 0, 10, 10), false, 0.9f});
    }
    return tracks;
}

TEST(TrackLanes, OverlappingBarsNeverShareALaneAndNoMoreLanesThanNeeded) {
    std::map<int, std::pair<int, int>> twelveOverOneFrame;
    std::map<int, int> twelveLanes;
    for (int id = 0; id < 12; ++id) {
        // Starts run from 0 to 110 and ends from 200 to 211, so all twelve bars cover frames 110
        // to 200 and no two can share a lane. First frames rise with the ID, so each expected lane
        // equals its ID.
        twelveOverOneFrame[id] = {id * 10, 200 + id};
        twelveLanes[id] = id;
    }
    // Spans include both end frames: {0, 10} and {11, 20} share a lane, {0, 10} and {10, 20} do
    // not. When tracks 1 and 2 both start at 0, the one that ends sooner gets lane 0, which is
    // free again when track 0 starts at 50.
    const struct {
        const char* name;
        std::map<int, std::pair<int, int>> spans;
        std::map<int, int> lanes;
        int used;
    } cases[] = {
        {"none", {}, {}, 0},
        {"a track without faces has no bar", {{3, {-1, -1}}}, {}, 0},
        {"one after the other", {{0, {0, 10}}, {1, {11, 20}}}, {{0, 0}, {1, 0}}, 1},
        {"sharing one frame", {{0, {0, 10}}, {1, {10, 20}}}, {{0, 0}, {1, 1}}, 2},
        // By ID the third would need a third lane; by first frame two are enough.
        {"IDs out of frame order",
         {{0, {50, 60}}, {1, {0, 100}}, {2, {0, 40}}},
         {{0, 0}, {1, 1}, {2, 0}},
         2},
        {"more than eight over one frame", twelveOverOneFrame, twelveLanes, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects -1, so a count that is never written fails even where 0 lanes are right.
        int used = -1;
        EXPECT_EQ(TrackLanes(Tracks(c.spans), &used), c.lanes);
        EXPECT_EQ(used, c.used);
    }
}

TEST(NextTrackEdge, TheNearestStartOrEndStrictlyBeyondTheFrameShown) {
    // Starts 5, 10, 30, 40; ends 20, 30, 50, 90. Track 1 is one frame long.
    const std::map<int, Centroid> tracks =
        Tracks({{0, {10, 50}}, {1, {30, 30}}, {2, {40, 90}}, {5, {5, 20}}, {7, {-1, -1}}});
    // An edge on the frame itself does not count: from 30 the next end is 50, although track 1
    // ends at 30. -1 means that no edge lies in that direction.
    const struct {
        int from;
        TrackEdge edge;
        bool forward;
        int expected;
    } cases[] = {
        {0, TrackEdge::Start, true, 5},    {5, TrackEdge::Start, true, 10},
        {35, TrackEdge::Start, true, 40},  {40, TrackEdge::Start, true, -1},
        {40, TrackEdge::Start, false, 30}, {100, TrackEdge::Start, false, 40},
        {5, TrackEdge::Start, false, -1},  {0, TrackEdge::End, true, 20},
        {20, TrackEdge::End, true, 30},    {30, TrackEdge::End, true, 50},
        {90, TrackEdge::End, true, -1},    {50, TrackEdge::End, false, 30},
        {21, TrackEdge::End, false, 20},   {20, TrackEdge::End, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "from " << c.from << (c.forward ? " on" : " back")
                                          << (c.edge == TrackEdge::Start ? " start" : " end"));
        EXPECT_EQ(NextTrackEdge(tracks, c.from, c.edge, c.forward), c.expected);
    }
    EXPECT_EQ(NextTrackEdge({}, 0, TrackEdge::Start, true), -1);
}

}  // namespace
