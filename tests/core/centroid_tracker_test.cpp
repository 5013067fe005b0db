#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "track/analysis_step.h"
#include "track/centroid_tracker.h"

namespace {

// Feed overwrites the confidence given here, so tests about scores call Update directly.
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

// Closed tracks remain in Tracks(), so they have to be filtered out.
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

// Halves go to the even neighbour: 0.5 gives 0 but 1.5 gives 2. Rounding halves up would fail the
// first, cutting off the fraction the second.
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
    // Frame 4 already has a face; this one replaces it, so two frames remain rather than three
    // entries.
    track.SetExist(4, Face{At(1, 1, 1, 1).box});

    ASSERT_EQ(track.Faces().size(), 2u);
    EXPECT_EQ(track.Faces().at(4).rect, cv::Rect(1, 1, 1, 1));
    EXPECT_EQ(track.Faces().at(7).rect, cv::Rect(0, 0, 4, 6));
    // The latest call decides the current position, whatever its frame.
    EXPECT_EQ(track.Box(), cv::Rect(1, 1, 1, 1));
    EXPECT_EQ(track.Centre(), cv::Point(2, 2));
}

// The distance is the root of the summed squares of the left, top, right and bottom offsets. A
// shift by (3, 4) moves all four edges: 9 + 16 + 9 + 16 = 50. So a sideways shift by s is s *
// 1.414 away and a diagonal one by (s, s) is s * 2, which the matching tests below rely on.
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
    // Moves the current frame to 4 and leaves OpenedTrack false, so the values expected after
    // Reset differ from those before it.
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
// A faint face seen twice opens a track, still unsure: the sure box that follows it at
// its place shows the track with both faint frames.
TEST(CentroidTracker, FaintFacesOpenATrackOnlyWhenSeenAgain) {
    const auto faint = [](int x, int y) {
        Detection face = At(x, y, 100, 100, 0.3f);
        face.weak = true;
        face.sure = false;
        return face;
    };
    struct Case {
        const char* name;
        std::vector<std::vector<Detection>> frames;  // from frame 10 on
        cv::Point then;                              // a sure box in the next frame
        std::vector<int> trackFrames;                // of the one track shown
    };
    const Case cases[] = {
        {"once", {{faint(0, 0)}, {}}, {0, 0}, {12}},
        {"twice at one place", {{faint(0, 0)}, {faint(10, 0)}}, {10, 0}, {10, 11, 12}},
        {"twice, far apart", {{faint(0, 0)}, {faint(300, 0)}}, {300, 0}, {12}},
        {"twice with a frame between", {{faint(0, 0)}, {}, {faint(0, 0)}}, {0, 0}, {13}},
        {"sure, once", {{At(0, 0)}}, {0, 0}, {10, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CentroidTracker tracker;
        int frame = 10;
        for (const std::vector<Detection>& faces : c.frames) tracker.Update(frame++, faces);
        if (c.frames.back().empty() || c.frames.back()[0].weak) {
            EXPECT_TRUE(tracker.Tracks().empty());
        }
        tracker.Update(frame, {At(c.then.x, c.then.y)});
        ASSERT_EQ(tracker.Tracks().size(), 1u);
        std::vector<int> frames;
        for (const auto& [index, face] : tracker.Tracks().begin()->second.Faces()) {
            frames.push_back(index);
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
    // The confidences rise along the list, so IDs given by score instead of by position would
    // fail.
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
        // The first face moves 5 px a frame, about 7 by RectDistance and far inside the gate of
        // 250, so both faces keep their tracks.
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
    // Closes track 1 without removing it; its miss count then has to stay at 0 while track 0 goes
    // to 1.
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

        // The limit of 20 has to be exceeded: the 20th miss left the track open, this one closes
        // it. In the second case track 1 takes the face at 600, so track 0 is missed all the same.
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
        // Gives the track one miss first, so a match visibly resets the count to 0 and a failed
        // match raises it to 2.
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
            // A face beyond the gate opens a track even though faces do not outnumber tracks, and
            // the old track still counts its miss.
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
    // Both faces are inside the gate, 57 and 14 away. The nearer wins track 0 although it is
    // listed second, and the other opens track 1 because two faces meet one track.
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
    // Both faces are nearest to track 0, at 28 and 14. With two tracks for two faces the farther
    // one opens nothing, and track 1 counts a miss.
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
        faint.sure = false;
        tracker.Update(frame, {At(0, 0), faint});
        EXPECT_EQ(tracker.Tracks().size(), 3u) << "frame " << frame;
    }
    tracker.Update(3, {At(0, 0), At(100, 0)});
    ASSERT_EQ(tracker.Tracks().count(3), 1u);
    EXPECT_EQ(tracker.Tracks().at(3).Faces().size(), 3u);
}

TEST(CentroidTracker, TiesGoToLowerFaceAndLowerTrack) {
    {
        SCOPED_TRACE("two faces equally near one track");
        CentroidTracker tracker;
        Feed(tracker, 0, {At(100, 100)});
        // Both faces are 14 away, so the one listed first keeps the track.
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
    // The faces are 1000 and 200 from the track, both beyond the gate. The nearer opens first and
    // gets ID 1 although it is listed second, unlike the first frame, where list order decides.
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
    // New tracks start masked, so unmasking this one shows whether the choice leaks into the track
    // opened after the cut.
    tracker.SetMasked(0, false);

    // Has to come before the Update for frame 5: the faces have not moved, so they would otherwise
    // match track 0. The closed track is held only up to frame 4, the last before the cut.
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
        // An open track is held through missed frames too: by frame 10 it has 8 misses, from
        // frames 3 to 10.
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
        // Track 0 used the only ID, so the next one must still be 1 after the call.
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
    // The inserted track takes the face at 5, about 7 away. The face at 600 is beyond the gate and
    // opens a track under 5, the ID after the inserted 4, not under 0.
    Feed(tracker, 1, {At(600, 0), At(5, 0)});

    ASSERT_EQ(tracker.Tracks().size(), 2u);
    ASSERT_NE(tracker.Find(4), nullptr);
    EXPECT_EQ(tracker.Find(4)->Box(), At(5, 0).box);
    EXPECT_EQ(tracker.Find(4)->Faces().size(), 2u);
    ASSERT_NE(tracker.Find(5), nullptr);
    EXPECT_EQ(tracker.Find(5)->Box(), At(600, 0).box);
}

// A track of boxes the network is not sure of is shown only once a sure box joins it or
// it has been seen in kSureRun frames running, then with every frame it held; one that never
// is (texture that flickers) is dropped, and takes no ID, unless the movie ends too
// soon after it opened to tell.
TEST(CentroidTracker, UnsureTracksAreShownOnlyOnceConfirmed) {
    const auto unsure = [](int x) {
        Detection face = At(x, 0, 100, 100, 0.6f);
        face.sure = false;
        return face;
    };
    const Detection none{cv::Rect(), 0.0f};  // a frame without that face
    // An unsure face moving on in count frames running, and frames after those.
    const auto Running = [&unsure](int count) {
        std::vector<Detection> frames;
        for (int k = 0; k < count; ++k) frames.push_back(unsure(2 * k));
        return frames;
    };
    const auto Then = [](std::vector<Detection> frames, const std::vector<Detection>& more) {
        frames.insert(frames.end(), more.begin(), more.end());
        return frames;
    };
    struct Case {
        const char* name;
        std::vector<Detection> frames;  // from frame 0, one face or none each
        int shownFrom;                  // first frame the track is shown in; -1 never
        int faces;                      // the frames it holds at the end
    };
    const Case cases[] = {
        {"a sure box", {At(0, 0)}, 0, 1},
        {"unsure, a frame short of a run, then gone", Then(Running(kSureRun - 1), {none}), -1, 0},
        {"unsure, a frame short of a run to the movie's end", Running(kSureRun - 1), -1,
         kSureRun - 1},
        {"unsure, a run", Running(kSureRun), kSureRun - 1, kSureRun},
        {"unsure, then a sure box", {unsure(0), unsure(2), At(4, 0)}, 2, 3},
        {"unsure, every other frame",
         {unsure(0), none, unsure(0), none, unsure(0), none, unsure(0), none, unsure(0), none,
          unsure(0), none},
         -1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CentroidTracker tracker;
        int shownFrom = -1;
        for (int frame = 0; frame < static_cast<int>(c.frames.size()); ++frame) {
            const Detection& face = c.frames[static_cast<std::size_t>(frame)];
            tracker.Update(
                frame, face.box.empty() ? std::vector<Detection>{} : std::vector<Detection>{face});
            if (shownFrom < 0 && !tracker.Tracks().empty()) {
                shownFrom = frame;
                EXPECT_TRUE(tracker.OpenedTrack());
            }
            // The frame's box is a face shown only with its track.
            if (!face.box.empty()) EXPECT_EQ(tracker.Shows(0), shownFrom >= 0) << frame;
        }
        tracker.Correction({1920, 1080});
        EXPECT_EQ(shownFrom, c.shownFrom);
        ASSERT_EQ(tracker.Tracks().size(), c.faces > 0 ? 1u : 0u);
        if (c.faces == 0) continue;
        EXPECT_EQ(tracker.Tracks().begin()->first, 0) << "an ID taken by an unsure track";
        EXPECT_EQ(static_cast<int>(tracker.Tracks().begin()->second.Faces().size()), c.faces);
    }
    // A cut keeps an unsure track opened too few frames before it to be seen in a run
    // and seen in every frame since; it drops one that had the time, and one that missed
    // a frame. Those take no ID from the faces after them.
    CentroidTracker tracker;
    for (int frame = 0; frame < 8; ++frame) {
        std::vector<Detection> faces;
        if (frame % 2 == 0) faces.push_back(unsure(500));
        if (frame >= 5) faces.push_back(unsure(0));
        if (frame == 5 || frame == 7) faces.push_back(unsure(1000));
        tracker.Update(frame, faces);
    }
    tracker.CloseAtCut(8);
    ASSERT_EQ(tracker.Tracks().size(), 1u);
    EXPECT_EQ(tracker.Tracks().at(0).Faces().size(), 3u);
    EXPECT_TRUE(tracker.Tracks().at(0).Closed());
    tracker.Update(8, {At(500, 0)});
    ASSERT_EQ(tracker.Tracks().size(), 2u);
    EXPECT_EQ(tracker.Tracks().at(1).Faces().begin()->first, 8);
}

// The frame's faces are those a shown track holds: a box only an unsure track holds, or
// a faint one no track took, is none of them until its track is shown.
TEST(FollowFaces, KeepsOnlyTheBoxesOfTracksShown) {
    Detection unsure = At(600, 0, 100, 100, 0.6f);
    unsure.sure = false;
    Detection faint = At(1200, 0, 100, 100, 0.4f);
    faint.weak = true;
    faint.sure = false;
    const cv::Mat frame(72, 128, CV_8UC3, cv::Scalar(40, 80, 120));
    ShotChangeDetector shots;
    CentroidTracker tracker;
    for (int index = 0; index < kSureRun; ++index) {
        std::vector<Detection> faces = {At(0, 0), unsure};
        if (index % 2 == 0) faces.push_back(faint);  // never seen twice running
        FollowFaces(index, frame, faces, shots, tracker);
        // The unsure box is seen in a run at the run's last frame.
        ASSERT_EQ(faces.size(), index < kSureRun - 1 ? 1u : 2u) << "frame " << index;
        EXPECT_EQ(faces[0].box.x, 0);
    }
}
