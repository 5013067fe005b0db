#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "track/centroid_tracker.h"
#include "track/correction.h"

namespace {

// Each recorded face carries its own frame number in x, so a filled frame shows
// which face it was copied from.
// The track's shot starts at its first frame and it closes right after its last, so
// the correction has nothing to carry on at its ends.
Centroid TrackSeenIn(const std::vector<int>& frames) {
    Centroid track;
    for (const int frame : frames) {
        track.SetExist(frame, Face{cv::Rect(frame, 0, 10, 10)});
    }
    track.SetSpan(frames.front(), frames.back());
    return track;
}

const cv::Size kPicture(640, 480);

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
    for (const auto& [frame, face] : track.Faces()) {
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

}  // namespace

// The tracker holds a track through at most 20 missed frames, so every gap between
// two detections of a track is the face missed by the detector: filled on the way from
// one box to the next. Each face's x is its frame, so a filled frame's x is its own.
TEST(Correction, FillsEveryGapTheTrackerHeld) {
    const struct {
        const char* name;
        std::vector<int> seen;
        std::map<int, int> expected;
    } cases[] = {
        {"single frame", {5}, Identity({5})},
        {"one gap after eight frames", Join(Range(0, 7), {9}), Identity(Range(0, 9))},
        {"one frame missed early", {0, 2, 3}, Identity(Range(0, 3))},
        {"two of three", {0, 1, 3}, Identity(Range(0, 3))},
        {"ten missed frames", Join(Range(0, 19), {30}), Identity(Range(0, 30))},
        {"starts late", Join(Range(100, 109), {115}), Identity(Range(100, 115))},
        {"the longest gap the tracker holds", {0, 21}, Identity(Range(0, 21))},
        {"a longer gap is no track's", {0, 22}, Identity({0, 22})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CentroidTracker tracker;
        tracker.Insert(0, TrackSeenIn(c.seen));
        tracker.Correction(kPicture);
        EXPECT_EQ(Sources(tracker.Tracks().at(0)), c.expected);
    }
}

// Seen in frames 0-7 and 9, then missed three times: the correction fills frame 8 and
// carries the track over the held frames 10-12, yet where it is now stays frame 9's.
TEST(Correction, LeavesCurrentStateAlone) {
    CentroidTracker tracker;
    for (int frame = 0; frame <= 12; ++frame) {
        std::vector<Detection> faces;
        if (frame != 8 && frame <= 9) {
            const float confidence = frame == 9 ? 0.7f : 0.9f;
            faces.push_back(Detection{cv::Rect(100 + 4 * frame, 50, 40, 40), confidence});
        }
        tracker.Update(frame, faces);
    }
    const Centroid before = tracker.Tracks().at(0);
    ASSERT_EQ(before.Missed(), 3);
    tracker.Correction(kPicture);

    const Centroid& corrected = tracker.Tracks().at(0);
    EXPECT_EQ(corrected.Faces().size(), 13u);
    EXPECT_FLOAT_EQ(corrected.Score(), 0.7f);
    EXPECT_EQ(corrected.Missed(), 3);
    EXPECT_EQ(corrected.Box(), cv::Rect(136, 50, 40, 40));
    EXPECT_EQ(corrected.Centre(), before.Centre());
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
        track.SetMasked(c.mask);
        track.SetAside(c.hide);
        tracker.Insert(3, track);
        if (c.closed) {
            tracker.DeRegister(3);
        }
        tracker.Correction(kPicture);
        EXPECT_EQ(tracker.Tracks().at(3).Faces().count(8), c.filled ? 1u : 0u);
    }
}

namespace {

// A face moving 10 px a frame to the right, seen in frames [first, last].
Centroid MovingRight(int first, int last, int x0, int y) {
    Centroid track;
    for (int f = first; f <= last; ++f) {
        track.SetExist(f, Face{cv::Rect(x0 + 10 * (f - first), y, 40, 50)});
    }
    return track;
}

std::map<int, cv::Rect> Added(const Centroid& track) {
    std::map<int, cv::Rect> added;
    for (const auto& [frame, face] : track.Faces()) {
        if (face.added) added[frame] = face.rect;
    }
    return added;
}

}  // namespace

TEST(ExtendTrackEnds, CarriesTheBoxOnAlongItsMotionOverTheHeldFrames) {
    const struct {
        const char* name;
        int first, last, x0;  // detections: x0 + 10 per frame from first to last
        int shotStart, heldUntil;
        std::map<int, cv::Rect> added;
    } cases[] = {
        {"held three frames after the last detection",
         10,
         20,
         100,
         10,
         23,
         {{21, {210, 100, 40, 50}}, {22, {220, 100, 40, 50}}, {23, {230, 100, 40, 50}}}},
        {"no more than the miss limit",
         10,
         20,
         100,
         10,
         60,
         {{21, {210, 100, 40, 50}},
          {22, {220, 100, 40, 50}},
          {23, {230, 100, 40, 50}},
          {24, {240, 100, 40, 50}}}},
        {"as many frames before the first detection, back to the shot's start",
         10,
         20,
         100,
         8,
         20,
         {{8, {80, 100, 40, 50}}, {9, {90, 100, 40, 50}}}},
        {"leaving on the right: clipped, then stops",
         10,
         20,
         500,
         10,
         40,
         {{21, {610, 100, 30, 50}}, {22, {620, 100, 20, 50}}, {23, {630, 100, 10, 50}}}},
        {"entering from the left: clipped back out",
         10,
         20,
         10,
         0,
         20,
         {{9, {0, 100, 40, 50}},
          {8, {0, 100, 30, 50}},
          {7, {0, 100, 20, 50}},
          {6, {0, 100, 10, 50}}}},
        {"closed by a cut right after its last detection", 10, 20, 100, 10, 20, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Centroid track = MovingRight(c.first, c.last, c.x0, 100);
        track.SetSpan(c.shotStart, c.heldUntil);
        ExtendTrackEnds(track, 4, kPicture);
        EXPECT_EQ(Added(track), c.added);
    }
}

// A face leaving slowly is lost while much of it is still in the picture, for longer
// than the tracker holds it: carried on until its box has wholly left, never past a cut
// or the movie's end. Boxes 40 x 50 moving 2 px a frame; the tracker held each track 4
// frames past its last detection (frame 20).
TEST(ExtendTrackEnds, AFaceLeavingThroughTheBorderIsCarriedUntilItHasLeft) {
    const struct {
        const char* name;
        cv::Point start;  // the first detection's top left; later ones 2 px a frame on
        cv::Point step;
        int shotEnd;    // last frame of the track's shot
        int lastFrame;  // last frame of the movie
        int firstAdded, lastAdded;
    } cases[] = {
        // The last box touches the right border: its left edge passes 640 in 20 frames.
        {"slowly out on the right", {560, 100}, {2, 0}, 10000, 10000, 21, 39},
        {"slowly out on the left, from 18 px in", {58, 100}, {-2, 0}, 10000, 10000, 21, 48},
        {"slowly out at the bottom", {300, 390}, {0, 2}, 10000, 10000, 21, 44},
        {"the cut comes first", {560, 100}, {2, 0}, 25, 10000, 21, 25},
        {"the movie ends first", {560, 100}, {2, 0}, 10000, 30, 21, 30},
        {"standing at the border", {600, 100}, {0, 0}, 10000, 10000, 21, 24},
        {"along the top border toward the far right one", {300, 0}, {2, 0}, 10000, 10000, 21, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Centroid track;
        for (int f = 0; f <= 20; ++f) {
            track.SetExist(f, Face{cv::Rect(c.start + c.step * f, cv::Size(40, 50))});
        }
        track.SetSpan(0, 24, c.shotEnd);
        ExtendTrackEnds(track, 4, kPicture, c.lastFrame);
        const std::map<int, cv::Rect> added = Added(track);
        ASSERT_FALSE(added.empty());
        EXPECT_EQ(added.begin()->first, c.firstAdded);
        EXPECT_EQ(added.rbegin()->first, c.lastAdded);
        for (const auto& [frame, box] : added) {
            EXPECT_EQ(box & cv::Rect(0, 0, kPicture.width, kPicture.height), box);
        }
    }
}

// The same backwards: a face that came in slowly was there before its first detection,
// back to where its box was wholly outside, never before its shot's start.
TEST(ExtendTrackEnds, AFaceEnteringThroughTheBorderIsCarriedBackToWhereItWasOutside) {
    const struct {
        const char* name;
        int shotStart;
        int firstAdded;
    } cases[] = {
        {"a long shot", 0, 31},
        {"the shot starts on the way in", 45, 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Centroid track;
        // From the left border inwards, 2 px a frame, from frame 50 on.
        for (int f = 50; f <= 70; ++f) {
            track.SetExist(f, Face{cv::Rect(2 * (f - 50), 100, 40, 50)});
        }
        track.SetSpan(c.shotStart, 70);
        ExtendTrackEnds(track, 4, kPicture, 1000);
        const std::map<int, cv::Rect> added = Added(track);
        ASSERT_FALSE(added.empty());
        EXPECT_EQ(added.begin()->first, c.firstAdded);
        EXPECT_EQ(added.rbegin()->first, 49);
    }
}

TEST(ExtendTrackEnds, AStillFaceKeepsItsPlaceAndSize) {
    Centroid track;
    track.SetExist(5, Face{cv::Rect(300, 200, 60, 80)});
    track.SetSpan(3, 6);
    ExtendTrackEnds(track, 20, kPicture);
    const std::map<int, cv::Rect> expected{
        {3, {300, 200, 60, 80}}, {4, {300, 200, 60, 80}}, {6, {300, 200, 60, 80}}};
    EXPECT_EQ(Added(track), expected);
}

// Through the tracker: a face walks out of the picture and the detector loses it a few
// frames early; the export must still cover it until it is gone. A track the user
// unmasked or set aside gets nothing.
TEST(Correction, ExtendsMaskedTracksTheTrackerHeldPastTheirLastDetection) {
    const struct {
        const char* name;
        bool mask, hide;
        bool extended;
    } cases[] = {
        {"masked", true, false, true},
        {"unmasked", false, false, false},
        {"set aside", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CentroidTracker tracker;
        tracker._init();
        int frame = 0;
        for (; frame < 30; ++frame) {
            std::vector<Detection> faces;
            if (frame >= 5 && frame < 25) {
                faces.push_back(Detection{cv::Rect(200 + 12 * frame, 100, 40, 50), 0.9f});
            }
            tracker.Update(frame, faces);
        }
        ASSERT_EQ(tracker.Tracks().size(), 1u);
        tracker.SetMasked(0, c.mask);
        tracker.SetAside(0, c.hide);
        tracker.Correction(kPicture);
        const Centroid& track = tracker.Tracks().at(0);
        // Held through frame 29, the movie's last; the shot started at frame 0.
        EXPECT_EQ(track.Faces().count(29), c.extended ? 1u : 0u);
        EXPECT_EQ(track.Faces().count(0), c.extended ? 1u : 0u);
        if (c.extended) {
            EXPECT_EQ(track.Faces().at(29).rect, cv::Rect(548, 100, 40, 50));
            EXPECT_EQ(track.Faces().at(0).rect, cv::Rect(200, 100, 40, 50));
        }
    }
}

TEST(Correction, AFilledFaceMovesAndGrowsFromOneDetectionToTheNext) {
    CentroidTracker tracker;
    Centroid track;
    track.SetExist(0, Face{cv::Rect(0, 0, 10, 10)});
    track.SetExist(4, Face{cv::Rect(40, 20, 30, 10)});
    track.SetSpan(0, 4);
    tracker.Insert(0, track);
    tracker.Correction(kPicture);
    const Centroid& filled = tracker.Tracks().at(0);
    EXPECT_EQ(filled.Faces().at(2).rect, cv::Rect(20, 10, 20, 10));
    EXPECT_TRUE(filled.Faces().at(2).added);
    EXPECT_FALSE(filled.Faces().at(4).added);
}
