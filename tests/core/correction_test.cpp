#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "centroid_tracker.h"

namespace {

// Each recorded face carries its own frame number in x, so a filled frame shows
// which face it was copied from.
Centroid TrackSeenIn(const std::vector<int>& frames) {
    Centroid track;
    for (const int frame : frames) {
        track.SetExist(frame, Face{cv::Rect(frame, 0, 10, 10)});
    }
    return track;
}

std::vector<int> Range(int first, int last) {
    std::vector<int> frames;
    for (int f = first; f <= last; ++f) {
        frames.push_back(f);
    }
    return frames;
}

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Frame -> frame whose face it holds after correction.
std::map<int, int> Sources(const Centroid& track) {
    std::map<int, int> sources;
    for (const auto& [frame, face] : track.m_exist) {
        sources[frame] = face.rect.x;
    }
    return sources;
}

std::map<int, int> Identity(const std::vector<int>& frames) {
    std::map<int, int> sources;
    for (const int f : frames) {
        sources[f] = f;
    }
    return sources;
}

std::map<int, int> With(std::map<int, int> sources, const std::vector<int>& filled, int from) {
    for (const int f : filled) {
        sources[f] = from;
    }
    return sources;
}

}  // namespace

TEST(Correction, FillsGapsWhereMostRecentFramesHadTheFace) {
    const struct {
        const char* name;
        std::vector<int> seen;
        std::map<int, int> expected;
    } cases[] = {
        {"single frame", {5}, Identity({5})},
        {"one gap after eight frames", Join(Range(0, 7), {9}), With(Identity(Join(Range(0, 7), {9})), {8}, 7)},
        {"half is not most", {0, 2, 3}, Identity({0, 2, 3})},
        {"two of three", {0, 1, 3}, With(Identity({0, 1, 3}), {2}, 1)},
        // Filled frames do not count as seen, so the fill fades out after four frames.
        {"long gap", Join(Range(0, 19), {30}), With(Identity(Join(Range(0, 19), {30})), Range(20, 23), 19)},
        {"starts late", Join(Range(100, 109), {115}), With(Identity(Join(Range(100, 109), {115})), Range(110, 113), 109)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CentroidTracker tracker;
        tracker.m_objects[0] = TrackSeenIn(c.seen);
        tracker.Correction();
        EXPECT_EQ(Sources(tracker.m_objects.at(0)), c.expected);
    }
}

TEST(Correction, LeavesCurrentStateAlone) {
    CentroidTracker tracker;
    Centroid track = TrackSeenIn(Join(Range(0, 7), {9}));
    track.m_score = 0.7f;
    track.m_disappeared = 3;
    track.m_rect = cv::Rect(1, 2, 3, 4);
    track.m_centroid = cv::Point(5, 6);
    tracker.m_objects[0] = track;
    tracker.Correction();

    const Centroid& corrected = tracker.m_objects.at(0);
    EXPECT_EQ(corrected.m_exist.size(), 10u);
    EXPECT_FLOAT_EQ(corrected.m_score, 0.7f);
    EXPECT_EQ(corrected.m_disappeared, 3);
    EXPECT_EQ(corrected.m_rect, cv::Rect(1, 2, 3, 4));
    EXPECT_EQ(corrected.m_centroid, cv::Point(5, 6));
}

TEST(Correction, OnlyMaskedShownTracksAreFilled) {
    const std::vector<int> seen = Join(Range(0, 7), {9});
    const struct {
        const char* name;
        bool mask, hide, closed;
        bool filled;
    } cases[] = {
        {"masked", true, false, false, true},
        {"masked and closed", true, false, true, true},
        {"hidden", true, true, false, false},
        {"not masked", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CentroidTracker tracker;
        Centroid track = TrackSeenIn(seen);
        track.m_mask = c.mask;
        track.m_hide = c.hide;
        track.m_deregistered = c.closed;
        tracker.m_objects[3] = track;
        tracker.Correction();
        EXPECT_EQ(tracker.m_objects.at(3).m_exist.count(8), c.filled ? 1u : 0u);
    }
}
