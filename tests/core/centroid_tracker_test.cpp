#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "track/centroid_tracker.h"

namespace {

Detection At(int x, int y, int w = 100, int h = 100, float confidence = 0.9f) {
    return Detection{cv::Rect(x, y, w, h), confidence};
}

// Feeds one frame to the tracker; scores are 0.9, 0.8, ... so they can be told apart.
void Feed(CentroidTracker& tracker, int frame, std::vector<Detection> faces) {
    for (std::size_t i = 0; i < faces.size(); ++i) {
        faces[i].confidence = 0.9f - 0.1f * static_cast<float>(i);
    }
    tracker.Update(frame, faces);
}

std::vector<int> OpenIDs(const CentroidTracker& tracker) {
    std::vector<int> ids;
    for (const auto& [id, track] : tracker.Tracks()) {
        if (!track.Closed()) {
            ids.push_back(id);
        }
    }
    return ids;
}

}  // namespace

TEST(RectCentre, RoundsHalvesToEven) {
    const struct {
        cv::Rect rect;
        cv::Point centre;
    } cases[] = {
        {{10, 20, 21, 31}, {20, 36}},  // 20.5 -> 20, 35.5 -> 36
        {{0, 0, 4, 6}, {2, 3}},       {{0, 0, 1, 1}, {0, 0}},
        {{1, 1, 1, 1}, {2, 2}},       {{-2, -1, 1, 2}, {-2, 0}},  // -1.5 -> -2, 0
        {{-1, 0, 2, 3}, {0, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RectCentre(c.rect), c.centre) << c.rect;
    }
}

TEST(Centroid, SetExistRecordsFrameAndMovesTrack) {
    Centroid track;
    track.SetExist(4, Face{At(10, 20, 21, 31).box});
    track.SetExist(7, Face{At(0, 0, 4, 6).box});
    track.SetExist(4, Face{At(1, 1, 1, 1).box});

    ASSERT_EQ(track.Faces().size(), 2u);
    EXPECT_EQ(track.Faces().at(4).rect, cv::Rect(1, 1, 1, 1));
    EXPECT_EQ(track.Faces().at(7).rect, cv::Rect(0, 0, 4, 6));
    // The latest call decides the current position, whatever its frame.
    EXPECT_EQ(track.Box(), cv::Rect(1, 1, 1, 1));
    EXPECT_EQ(track.Centre(), cv::Point(2, 2));
}

TEST(RectDistance, SumsSquaredEdgeOffsets) {
    const struct {
        cv::Rect a, b;
        float distance;
    } cases[] = {
        {{5, 5, 10, 10}, {5, 5, 10, 10}, 0.0f},
        {{3, 4, 10, 10}, {0, 0, 10, 10}, std::sqrt(50.0f)},  // every edge moves (3, 4)
        {{0, 0, 12, 10}, {0, 0, 10, 10}, 2.0f},              // only the right edge moves
        {{0, 0, 10, 10}, {1, 1, 8, 8}, 2.0f},                // shrinks by one on each side
        {{100, 100, 100, 100}, {0, 0, 100, 100}, 200.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(RectDistance(c.a, c.b), c.distance) << c.a << " " << c.b;
        EXPECT_FLOAT_EQ(RectDistance(c.b, c.a), c.distance) << c.a << " " << c.b;
    }
}

TEST(CentroidTracker, ResetForgetsEverything) {
    CentroidTracker tracker;
    Feed(tracker, 3, {At(0, 0), At(300, 0)});
    tracker.SetMaxMissed(5);
    Feed(tracker, 4, {});
    tracker.Reset();

    EXPECT_EQ(tracker.NextID(), 0);
    EXPECT_EQ(tracker.MaxMissed(), 20);
    EXPECT_TRUE(tracker.Tracks().empty());
    EXPECT_EQ(tracker.CurrentFrame(), 0);
    EXPECT_TRUE(tracker.OpenedTrack());
}

// A weak detection (faint, at the border) opens a track only when seen at about one
// place in two frames running; the track then holds both frames.
TEST(CentroidTracker, FaintFacesOpenATrackOnlyWhenSeenAgain) {
    const auto faint = [](int x, int y) {
        Detection face = At(x, y, 100, 100, 0.3f);
        face.weak = true;
        return face;
    };
    struct Case {
        const char* name;
        std::vector<std::vector<Detection>> frames;  // from frame 10 on
        std::vector<int> trackFrames;                // of the one track opened, if any
    };
    const Case cases[] = {
        {"once", {{faint(0, 0)}, {}}, {}},
        {"twice at one place", {{faint(0, 0)}, {faint(10, 0)}}, {10, 11}},
        {"twice, far apart", {{faint(0, 0)}, {faint(300, 0)}}, {}},
        {"twice with a frame between", {{faint(0, 0)}, {}, {faint(0, 0)}}, {}},
        {"sure, once", {{At(0, 0)}}, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CentroidTracker tracker;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            tracker.Update(10 + static_cast<int>(i), c.frames[i]);
        }
        if (c.trackFrames.empty()) {
            EXPECT_TRUE(tracker.Tracks().empty());
            continue;
        }
        ASSERT_EQ(tracker.Tracks().size(), 1u);
        std::vector<int> frames;
        for (const auto& [frame, face] : tracker.Tracks().begin()->second.Faces()) {
            frames.push_back(frame);
        }
        EXPECT_EQ(frames, c.trackFrames);
    }
}

// A faint detection carries an open track on like any other.
TEST(CentroidTracker, FaintFaceCarriesAnOpenTrack) {
    CentroidTracker tracker;
    tracker.Update(0, {At(0, 0)});
    Detection faint = At(5, 0, 100, 100, 0.3f);
    faint.weak = true;
    tracker.Update(1, {faint});
    ASSERT_EQ(tracker.Tracks().size(), 1u);
    EXPECT_EQ(tracker.Tracks().at(0).Faces().size(), 2u);
    EXPECT_EQ(tracker.Tracks().at(0).Missed(), 0);
}

TEST(CentroidTracker, FirstFacesOpenTracksInFaceOrder) {
    CentroidTracker tracker;
    const std::vector<Detection> faces{At(0, 0, 100, 100, 0.7f), At(300, 0, 100, 100, 0.8f),
                                       At(600, 0, 100, 100, 0.9f)};
    tracker.Update(5, faces);

    ASSERT_EQ(tracker.Tracks().size(), 3u);
    for (int id = 0; id < 3; ++id) {
        const Centroid& track = tracker.Tracks().at(id);
        EXPECT_EQ(track.Box(), faces[id].box);
        EXPECT_FLOAT_EQ(track.Score(), faces[id].confidence);
        ASSERT_EQ(track.Faces().size(), 1u);
        EXPECT_EQ(track.Faces().begin()->first, 5);
        EXPECT_EQ(track.Missed(), 0);
        EXPECT_TRUE(track.Masked());
        EXPECT_FALSE(track.IsSetAside());
        EXPECT_FALSE(track.Closed());
    }
    EXPECT_EQ(tracker.NextID(), 3);
    EXPECT_TRUE(tracker.OpenedTrack());
}

TEST(CentroidTracker, EachFrameKeepsTheConfidenceItWasSeenWith) {
    // The track's score is only the latest; a tracks file needs every frame's.
    CentroidTracker tracker;
    const float confidences[] = {0.91f, 0.47f, 0.78f};
    for (int frame = 0; frame < 3; ++frame) {
        tracker.Update(frame, {At(10 + 5 * frame, 20, 100, 100, confidences[frame]),
                               At(600, 20, 100, 100, 0.5f + 0.1f * frame)});
    }

    ASSERT_EQ(tracker.Tracks().size(), 2u);
    for (int frame = 0; frame < 3; ++frame) {
        const Face& face = tracker.Tracks().at(0).Faces().at(frame);
        EXPECT_FLOAT_EQ(face.confidence, confidences[frame]) << "frame " << frame;
        EXPECT_FALSE(face.added);
        EXPECT_FLOAT_EQ(tracker.Tracks().at(1).Faces().at(frame).confidence, 0.5f + 0.1f * frame)
            << "frame " << frame;
    }
    EXPECT_FLOAT_EQ(tracker.Tracks().at(0).Score(), confidences[2]);
}

TEST(CentroidTracker, EmptyFrameCountsAMissForOpenTracksOnly) {
    CentroidTracker tracker;
    Feed(tracker, 0, {At(0, 0), At(300, 0)});
    tracker.DeRegister(1);
    Feed(tracker, 1, {});

    EXPECT_EQ(tracker.Tracks().at(0).Missed(), 1);
    EXPECT_EQ(tracker.Tracks().at(1).Missed(), 0);
    EXPECT_EQ(tracker.Tracks().size(), 2u);
    EXPECT_FALSE(tracker.OpenedTrack());
    EXPECT_EQ(tracker.CurrentFrame(), 1);
}

TEST(CentroidTracker, TrackClosesOnTwentyFirstMiss) {
    // Misses come from empty frames and from frames where only another face is seen.
    const struct {
        const char* name;
        std::vector<Detection> frameWithoutTrack;
    } cases[] = {
        {"empty frames", {}},
        {"another face matched", {At(600, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CentroidTracker tracker;
        Feed(tracker, 0, {At(0, 0), At(600, 0)});
        for (int frame = 1; frame <= 20; ++frame) {
            Feed(tracker, frame, c.frameWithoutTrack);
        }
        EXPECT_FALSE(tracker.Tracks().at(0).Closed());
        EXPECT_EQ(tracker.Tracks().at(0).Missed(), 20);

        Feed(tracker, 21, c.frameWithoutTrack);
        EXPECT_TRUE(tracker.Tracks().at(0).Closed());
        EXPECT_EQ(tracker.Tracks().at(0).Missed(), 21);
        EXPECT_EQ(tracker.Tracks().size(), 2u);
    }
}

TEST(CentroidTracker, MatchGateIsTwoAndAHalfSidesOfTheTrack) {
    // A 100 x 100 track moved diagonally by (s, s) is s * 2 away: the gate is 250.
    const struct {
        int shift;
        bool matches;
    } cases[] = {
        {100, true},   // 200
        {125, true},   // exactly 250
        {130, false},  // 260
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shift);
        CentroidTracker tracker;
        Feed(tracker, 0, {At(0, 0)});
        Feed(tracker, 1, {});
        const std::vector<Detection> faces{At(c.shift, c.shift, 100, 100, 0.6f)};
        tracker.Update(2, faces);

        const Centroid& old = tracker.Tracks().at(0);
        if (c.matches) {
            EXPECT_EQ(tracker.Tracks().size(), 1u);
            EXPECT_EQ(old.Box(), faces[0].box);
            EXPECT_EQ(old.Faces().count(2), 1u);
            EXPECT_FLOAT_EQ(old.Score(), 0.6f);
            EXPECT_EQ(old.Missed(), 0);
            EXPECT_FALSE(tracker.OpenedTrack());
        } else {
            ASSERT_EQ(tracker.Tracks().size(), 2u);
            EXPECT_EQ(tracker.Tracks().at(1).Box(), faces[0].box);
            EXPECT_EQ(old.Box(), cv::Rect(0, 0, 100, 100));
            EXPECT_EQ(old.Missed(), 2);
            EXPECT_TRUE(tracker.OpenedTrack());
        }
    }
}

TEST(CentroidTracker, SecondFaceNearSameTrackOpensNewTrackWhenFacesOutnumberTracks) {
    CentroidTracker tracker;
    Feed(tracker, 0, {At(0, 0)});
    Feed(tracker, 1, {At(40, 0), At(10, 0)});

    ASSERT_EQ(tracker.Tracks().size(), 2u);
    EXPECT_EQ(tracker.Tracks().at(0).Box(), At(10, 0).box);
    EXPECT_EQ(tracker.Tracks().at(0).Missed(), 0);
    EXPECT_EQ(tracker.Tracks().at(1).Box(), At(40, 0).box);
    EXPECT_EQ(tracker.Tracks().at(1).Faces().begin()->first, 1);
}

TEST(CentroidTracker, LoserOfATrackIsDroppedWhenTracksAreEnough) {
    CentroidTracker tracker;
    Feed(tracker, 0, {At(0, 0), At(1000, 1000)});
    Feed(tracker, 1, {At(20, 0), At(10, 0)});

    EXPECT_EQ(tracker.Tracks().size(), 2u);
    EXPECT_EQ(tracker.Tracks().at(0).Box(), At(10, 0).box);
    EXPECT_EQ(tracker.Tracks().at(1).Box(), At(1000, 1000).box);
    EXPECT_EQ(tracker.Tracks().at(1).Missed(), 1);
}

// Tracks held for people who left outnumber the faces; a newcomer whose nearest track
// went to a nearer face is hidden all the same, under a track of its own rather than
// the held track of somebody else.
TEST(CentroidTracker, LoserOfATrackApartFromTheWinnerOpensItsOwn) {
    CentroidTracker tracker;
    Feed(tracker, 0, {At(0, 0), At(250, 0)});
    // Face 1 is 141 from track 0 and 212 from track 1, both inside the gate, but
    // track 0 goes to face 0.
    Feed(tracker, 1, {At(0, 0), At(100, 0)});

    ASSERT_EQ(tracker.Tracks().size(), 3u);
    EXPECT_EQ(tracker.Tracks().at(0).Box(), At(0, 0).box);
    EXPECT_EQ(tracker.Tracks().at(1).Box(), At(250, 0).box);
    EXPECT_EQ(tracker.Tracks().at(1).Missed(), 1);
    EXPECT_EQ(tracker.Tracks().at(2).Box(), At(100, 0).box);
    EXPECT_TRUE(tracker.OpenedTrack());
}

TEST(CentroidTracker, FaintLoserOfATrackWaitsForASecondFrame) {
    CentroidTracker tracker;
    Feed(tracker, 0, {At(0, 0), At(250, 0), At(500, 0)});
    for (const int frame : {1, 2}) {
        Detection faint = At(100, 0, 100, 100, 0.4f);
        faint.weak = true;
        tracker.Update(frame, {At(0, 0), faint});
        EXPECT_EQ(tracker.Tracks().size(), frame == 1 ? 3u : 4u) << "frame " << frame;
    }
    ASSERT_EQ(tracker.Tracks().count(3), 1u);
    EXPECT_EQ(tracker.Tracks().at(3).Faces().size(), 2u);
}

TEST(CentroidTracker, TiesGoToLowerFaceAndLowerTrack) {
    {
        SCOPED_TRACE("two faces equally near one track");
        CentroidTracker tracker;
        Feed(tracker, 0, {At(100, 100)});
        Feed(tracker, 1, {At(110, 100), At(90, 100)});
        ASSERT_EQ(tracker.Tracks().size(), 2u);
        EXPECT_EQ(tracker.Tracks().at(0).Box(), At(110, 100).box);
        EXPECT_EQ(tracker.Tracks().at(1).Box(), At(90, 100).box);
    }
    {
        SCOPED_TRACE("one face equally near two tracks");
        CentroidTracker tracker;
        Feed(tracker, 0, {At(0, 0), At(20, 0)});
        Feed(tracker, 1, {At(10, 0)});
        EXPECT_EQ(tracker.Tracks().at(0).Box(), At(10, 0).box);
        EXPECT_EQ(tracker.Tracks().at(1).Missed(), 1);
    }
}

TEST(CentroidTracker, FarFacesOpenTracksNearestFirst) {
    CentroidTracker tracker;
    Feed(tracker, 0, {At(0, 0, 10, 10)});  // gate 25
    Feed(tracker, 1, {At(500, 500, 10, 10), At(100, 100, 10, 10)});

    ASSERT_EQ(tracker.Tracks().size(), 3u);
    EXPECT_EQ(tracker.Tracks().at(1).Box(), cv::Rect(100, 100, 10, 10));
    EXPECT_EQ(tracker.Tracks().at(2).Box(), cv::Rect(500, 500, 10, 10));
    // More faces than tracks: the unmatched track is not counted as missing.
    EXPECT_EQ(tracker.Tracks().at(0).Missed(), 0);
    EXPECT_TRUE(tracker.OpenedTrack());
}

TEST(CentroidTracker, ClosedTracksAreNeverMatched) {
    CentroidTracker tracker;
    Feed(tracker, 0, {At(0, 0)});
    tracker.DeRegister(0);
    Feed(tracker, 1, {At(0, 0)});

    ASSERT_EQ(tracker.Tracks().size(), 2u);
    EXPECT_EQ(OpenIDs(tracker), std::vector<int>{1});
    EXPECT_EQ(tracker.Tracks().at(0).Faces().size(), 1u);
    EXPECT_EQ(tracker.Tracks().at(0).Missed(), 0);
    EXPECT_EQ(tracker.Tracks().at(1).Faces().begin()->first, 1);
}

// After a cut nobody inherits a track, or the user's choice for it: a different face at
// the same place opens a new, masked track.
TEST(CentroidTracker, ACutClosesEveryOpenTrack) {
    CentroidTracker tracker;
    tracker._init();
    const std::vector<Detection> faces{Detection{cv::Rect(100, 100, 40, 40), 0.9f}};
    for (int frame = 0; frame < 5; ++frame) {
        tracker.Update(frame, faces);
    }
    tracker.SetMasked(0, false);

    tracker.CloseAtCut(5);
    tracker.Update(5, faces);

    ASSERT_EQ(tracker.Tracks().size(), 2u);
    const Centroid& before = tracker.Tracks().at(0);
    const Centroid& after = tracker.Tracks().at(1);
    EXPECT_TRUE(before.Closed());
    EXPECT_EQ(before.HeldUntil(), 4);
    EXPECT_EQ(before.Faces().count(5), 0u);
    EXPECT_TRUE(after.Masked());
    EXPECT_FALSE(after.Closed());
    EXPECT_EQ(after.ShotStart(), 5);
    EXPECT_TRUE(tracker.OpenedTrack());
}

TEST(CentroidTracker, RemembersTheLastFrameItHeldEachTrack) {
    CentroidTracker tracker;
    tracker._init();
    for (int frame = 0; frame < 40; ++frame) {
        std::vector<Detection> faces;
        if (frame < 3) {
            faces.push_back(Detection{cv::Rect(100, 100, 40, 40), 0.9f});
        }
        tracker.Update(frame, faces);
        if (frame == 10) {
            EXPECT_EQ(tracker.Tracks().at(0).HeldUntil(), 10);  // still open, missed
        }
    }
    // Seen last in frame 2, missed 20 times, closed at the 21st miss in frame 23.
    EXPECT_TRUE(tracker.Tracks().at(0).Closed());
    EXPECT_EQ(tracker.Tracks().at(0).HeldUntil(), 22);
}

// Asking about, choosing for or ageing a track that is not there must not make one: an
// empty track would be exported, listed and matched.
TEST(CentroidTracker, UnknownIDsAreNeverInserted) {
    const struct {
        const char* name;
        std::function<void(CentroidTracker&)> act;
    } cases[] = {
        {"find", [](CentroidTracker& t) { EXPECT_EQ(t.Find(7), nullptr); }},
        {"mask", [](CentroidTracker& t) { EXPECT_FALSE(t.SetMasked(7, false)); }},
        {"set aside", [](CentroidTracker& t) { EXPECT_FALSE(t.SetAside(7, true)); }},
        {"miss", [](CentroidTracker& t) { t.Disappeared(7); }},
        {"close", [](CentroidTracker& t) { t.DeRegister(7); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CentroidTracker tracker;
        Feed(tracker, 0, {At(0, 0)});
        c.act(tracker);
        EXPECT_EQ(tracker.Tracks().size(), 1u);
        EXPECT_EQ(tracker.NextID(), 1);
    }
}

// A track put under an ID (restored, or set up by hand) is never overwritten by the
// next track the tracker opens, and is matched like any other.
TEST(CentroidTracker, TracksOpenedAfterAnInsertedOneGetNewIDs) {
    CentroidTracker tracker;
    Centroid restored;
    restored.SetExist(0, Face{At(0, 0).box, false, 0.8f});
    tracker.Insert(4, restored);
    Feed(tracker, 1, {At(600, 0), At(5, 0)});

    ASSERT_EQ(tracker.Tracks().size(), 2u);
    ASSERT_NE(tracker.Find(4), nullptr);
    EXPECT_EQ(tracker.Find(4)->Box(), At(5, 0).box);
    EXPECT_EQ(tracker.Find(4)->Faces().size(), 2u);
    ASSERT_NE(tracker.Find(5), nullptr);
    EXPECT_EQ(tracker.Find(5)->Box(), At(600, 0).box);
}
