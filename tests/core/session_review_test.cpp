// Reviewing before the save: looking back at analysed frames, the frame as it will be
// saved, and a drawn box that follows what it covers and is hidden in the save.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "movie_reader.h"
#include "moving_object.h"
#include "document/session.h"
#include "test_files.h"

namespace {

// Detectors that find one face at a fixed place, or nothing.
DetectorFactory StandIn(bool face) {
    return [face](int, Detector, double) {
        FaceDetection detection = [face](const cv::Mat&, int, std::vector<Detection>& found) {
            if (face) found.push_back(Detection{cv::Rect(200, 20, 60, 70), 0.9f});
        };
        return std::vector<FaceDetection>{detection};
    };
}

struct SessionReviewTest : ::testing::Test {
    TemporaryFolder folder{"veloram-review-"};
    MovingObjectMovie movie = MakeMovingObjectMovie((folder.path() / "object.mp4").string());

    void Analyse(Session& session) const {
        session.LoadDetector();
        ASSERT_TRUE(session.Open(movie.path));
        while (!session.Step().Ends()) {}
    }
    std::vector<cv::Mat> Save(Session& session) const {
        const std::string saved = (folder.path() / "saved.mp4").string();
        NoObserver observer;
        session.Save(saved, observer);
        return ReadAllFrames(saved);
    }
};

// The window goes on while a box is followed: each of its gestures meets a follow
// still going, and none may leave it adding boxes where it should not.
TEST_F(SessionReviewTest, AFollowStillGoingEndsWhereTheUserSays) {
    Session session(StandIn(false));
    Analyse(session);
    const auto followedTo = [&session](int id) {
        return session.TrackCopy(id)->Faces().rbegin()->first;
    };
    const struct {
        const char* name;
        std::function<void(Session&, int id)> gesture;
        std::function<void(Session&, int id)> expect;
    } cases[] = {
        {"stopped", [](Session& s, int) { s.StopFollowing(); },
         [&](Session& s, int id) { EXPECT_GE(followedTo(id), 20); }},
        {"ended at frame 22",
         [](Session& s, int id) {
             ASSERT_TRUE(s.Seek(22));
             ASSERT_TRUE(s.EndTrack(id));
         },
         [&](Session&, int id) { EXPECT_LE(followedTo(id), 22); }},
        {"taken back", [](Session& s, int id) { s.PutTrack(id, std::nullopt); },
         [](Session& s, int id) { EXPECT_FALSE(s.TrackCopy(id)); }},
        {"another movie opened", [&](Session& s, int) { ASSERT_TRUE(s.Open(movie.path)); },
         [](Session& s, int id) { EXPECT_FALSE(s.TrackCopy(id)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Analyse(session);
        ASSERT_TRUE(session.Seek(20));
        const int id = session.DrawBox(movie.truth[20]);
        ASSERT_GE(id, 0);
        c.gesture(session, id);
        // Whatever the follow still had in hand is gone with it.
        session.FinishFollowing();
        EXPECT_FALSE(session.Following());
        EXPECT_FALSE(session.TakeFollowed());
        c.expect(session, id);
    }
}

}  // namespace

TEST_F(SessionReviewTest, SeekingShowsTheAnalysedFrameAndResultIsTheSavedOne) {
    Session session(StandIn(true));
    EXPECT_FALSE(session.Seek(0)) << "nothing is open";
    Analyse(session);
    EXPECT_EQ(session.Playhead(), 99);
    const std::vector<cv::Mat> source = ReadAllFrames(movie.path);
    ASSERT_EQ(source.size(), 100u);

    session.SetBlurMargin(BlurMargin::Wide);  // the result shows the margin too
    std::vector<cv::Mat> results;
    const int seeks[] = {70, 3, 42, 99, -5, 500};
    const int landed[] = {70, 3, 42, 99, 0, 99};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(seeks[i]);
        ASSERT_TRUE(session.Seek(seeks[i]));
        EXPECT_EQ(session.Playhead(), landed[i]);
        EXPECT_EQ(cv::norm(session.ShownFrame(), source[landed[i]], cv::NORM_INF), 0.0);
        results.push_back(session.ResultFrame());
        // The result is blurred where the face is, and only there.
        const cv::Mat& result = results.back();
        EXPECT_GT(cv::norm(result(cv::Rect(200, 20, 60, 70)),
                           source[landed[i]](cv::Rect(200, 20, 60, 70))),
                  0.0);
        EXPECT_EQ(cv::norm(result(cv::Rect(0, 0, 150, 240)),
                           source[landed[i]](cv::Rect(0, 0, 150, 240)), cv::NORM_INF),
                  0.0);
    }
    const std::vector<cv::Mat> saved = Save(session);
    ASSERT_EQ(saved.size(), 100u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(landed[i]);
        const double psnr = LumaPsnr(results[i], saved[landed[i]]);
        std::printf("frame %d: result against saved, %.1f dB\n", landed[i], psnr);
        EXPECT_GT(psnr, 40.0);
    }
}

TEST_F(SessionReviewTest, ADrawnBoxFollowsTheObjectBothWaysAndTheSaveHidesIt) {
    Session session(StandIn(false));
    Analyse(session);
    ASSERT_TRUE(session.Seek(50));
    const int id = session.DrawBox(movie.truth[50]);
    ASSERT_GE(id, 0);
    // The box is there at once; its follow comes in as it goes.
    EXPECT_EQ(session.TrackCopy(id)->Faces().size(), 1u);
    EXPECT_TRUE(session.Following());
    session.FinishFollowing();
    EXPECT_FALSE(session.Following());
    const Centroid* track = session.View().Tracker().Find(id);
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(track->Drawn());
    EXPECT_TRUE(track->Blurred());

    int followed = 0;
    for (const auto& [frame, face] : track->Faces()) {
        SCOPED_TRACE(frame);
        EXPECT_GE(BoxOverlap(face.rect, movie.truth[frame]), 0.5);
        ++followed;
    }
    EXPECT_GE(followed, 50) << "followed for at least two seconds";

    const std::vector<cv::Mat> source = ReadAllFrames(movie.path);
    const std::vector<cv::Mat> saved = Save(session);
    ASSERT_EQ(saved.size(), source.size());
    int visible = 0;
    for (std::size_t i = 0; i < saved.size(); ++i) {
        visible += HiddenIn(source[i], saved[i], movie.truth[i]) ? 0 : 1;
    }
    std::printf("drawn box: followed %d of %zu frames, object visible in %d saved frames\n",
                followed, saved.size(), visible);
    EXPECT_EQ(visible, 0);
}

TEST_F(SessionReviewTest, DrawnTracksCanBeMovedEndedAndPutBack) {
    Session session(StandIn(false));
    Analyse(session);
    ASSERT_TRUE(session.Seek(20));
    EXPECT_EQ(session.DrawBox(cv::Rect(400, 400, 20, 20)), -1) << "outside the picture";
    const int id = session.DrawBox(movie.truth[20]);
    ASSERT_GE(id, 0);
    session.FinishFollowing();
    const Centroid drawn = *session.TrackCopy(id);

    // Ended at frame 60: nothing after it; the faces tracker's tracks cannot be ended.
    ASSERT_TRUE(session.Seek(60));
    ASSERT_TRUE(session.EndTrack(id));
    EXPECT_EQ(session.TrackCopy(id)->Faces().rbegin()->first, 60);
    EXPECT_FALSE(session.EndTrack(id + 1));

    // Moved at frame 30 to a wrong place: frames before stay, from there it follows anew.
    ASSERT_TRUE(session.Seek(30));
    const cv::Rect elsewhere(250, 10, 40, 40);
    ASSERT_TRUE(session.MoveBox(id, elsewhere));
    session.FinishFollowing();
    const Centroid moved = *session.TrackCopy(id);
    EXPECT_EQ(moved.Faces().at(20).rect, drawn.Faces().at(20).rect);
    EXPECT_EQ(moved.Faces().at(30).rect, elsewhere);

    // Put back as it was drawn, then taken away.
    session.PutTrack(id, drawn);
    EXPECT_EQ(session.TrackCopy(id)->Faces().size(), drawn.Faces().size());
    EXPECT_EQ(session.View().Summaries().count(id), 1u);
    session.PutTrack(id, std::nullopt);
    EXPECT_FALSE(session.TrackCopy(id));
    EXPECT_EQ(session.View().Summaries().count(id), 0u);
    EXPECT_GT(session.View().Tracker().NextID(), id) << "its ID is not given again";
}

// The views are shown again from one place: each change to the work is told once, with
// what made it, and the revision grows with it; a command's several changes are one.
TEST_F(SessionReviewTest, EveryChangeIsToldOnceWithWhatMadeIt) {
    Session session(StandIn(true));
    std::vector<WorkChange> told;
    session.WatchChanges([&told](WorkChange change) { told.push_back(change); });
    const auto tellsOnce = [&](const char* name, const std::function<void()>& change,
                               std::vector<WorkChange> expected) {
        told.clear();
        const long before = session.Revision();
        change();
        EXPECT_EQ(told, expected) << name;
        EXPECT_EQ(session.Revision() - before, static_cast<long>(expected.size())) << name;
    };
    session.LoadDetector();
    tellsOnce("open", [&] { ASSERT_TRUE(session.Open(movie.path)); }, {WorkChange::Edit});
    tellsOnce("a frame analysed", [&] { session.Step(); }, {WorkChange::Analysed});
    while (!session.Step().Ends()) {}
    tellsOnce("looking back", [&] { ASSERT_TRUE(session.Seek(20)); }, {});
    const cv::Point face(230, 55);
    ASSERT_EQ(session.TracksAt(face).size(), 1u);
    tellsOnce("a click", [&] { session.ToggleBlurAt(face); }, {WorkChange::Edit});
    tellsOnce("a click on nothing", [&] { session.ToggleBlurAt(cv::Point(5, 5)); }, {});
    tellsOnce("an undo of several changes",
              [&] {
                  const Session::Operation undo(session);
                  session.ToggleBlurAt(face);
                  session.SetBlurMargin(BlurMargin::Wide);
                  session.RestoreChoices(session.Choices());
              },
              {WorkChange::Edit});
    const int id = session.DrawBox(cv::Rect(20, 20, 40, 40));
    ASSERT_GE(id, 0);
    tellsOnce("a follow's boxes", [&] { session.FinishFollowing(); }, {WorkChange::Followed});
    tellsOnce("nothing left to follow", [&] { session.FinishFollowing(); }, {});
}
