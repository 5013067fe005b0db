// The analysis as every front end drives it: one step per frame, in order, with what
// each step did; failures that leave the frame counted; the end and its correction;
// a new movie or the end of the object in the middle of a run; the user's clicks, as
// the window's session hands them on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "document/analysis.h"
#include "document/session.h"
#include "test_files.h"

namespace {

using namespace std::chrono_literals;
using Kind = StepResult::Kind;

// A still grey movie of the given length: no cut, so tracks change only with faces.
std::string GreyMovie(const TemporaryFolder& folder, int frames) {
    const std::string path = (folder.path() / ("grey" + std::to_string(frames) + ".mp4")).string();
    RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                "color=c=gray:size=160x120:rate=25", "-frames:v", std::to_string(frames),
                "-pix_fmt", "yuv420p", path});
    return path;
}

// A stand-in detector: a face at a fixed place on the frames from `from` on (a second
// face, far away, from `second` on), throwing on frame `failAt`. Counts its calls per
// frame index; a shared count, since each run copies its detections.
struct StandIn {
    int from = 0;
    int second = 1 << 30;
    int failAt = -1;
    std::chrono::milliseconds delay{0};
    std::shared_ptr<std::vector<std::atomic<int>>> calls = NoCalls();

    static std::shared_ptr<std::vector<std::atomic<int>>> NoCalls() {
        auto calls = std::make_shared<std::vector<std::atomic<int>>>(200);
        for (auto& count : *calls) count = 0;
        return calls;
    }
    int Total() const {
        int total = 0;
        for (const auto& count : *calls) total += count.load();
        return total;
    }
    FaceDetection Make() const {
        return [*this](const cv::Mat&, int index, std::vector<Detection>& found) {
            ++calls->at(index);
            std::this_thread::sleep_for(delay);
            if (index == failAt) {
                throw std::runtime_error("the layer broke");
            }
            if (index >= from) {
                found.push_back(Detection{cv::Rect(20, 20, 40, 50), 0.9f});
            }
            if (index >= second) {
                found.push_back(Detection{cv::Rect(100, 20, 40, 50), 0.8f});
            }
        };
    }
    std::vector<FaceDetection> Detections(int workers) const {
        return std::vector<FaceDetection>(workers, Make());
    }
};

struct AnalysisTest : ::testing::Test {
    TemporaryFolder folder{"veloram_analysis_"};

    // A session, as the window holds one, on the detector with the first of the
    // movie's frames analysed and shown.
    static void AnalyseFirstFrame(Session& session, const StandIn& detector,
                                  const std::string& movie) {
        session.SetDetectorFactory(
            [detector](int, Detector, double) { return detector.Detections(1); });
        session.LoadDetector();
        ASSERT_TRUE(session.Open(movie));
        session.Step();
    }
};

TEST_F(AnalysisTest, StepsThroughEveryFrameOnceSayingWhatHappened) {
    const std::string movie = GreyMovie(folder, 12);
    for (int workers = 1; workers <= 3; ++workers) {
        SCOPED_TRACE(::testing::Message() << workers << " workers");
        StandIn detector;
        detector.from = 3;
        detector.second = 7;
        Analysis analysis;
        analysis.SetDetections(detector.Detections(workers), 1);
        ASSERT_TRUE(analysis.Open(movie));
        EXPECT_EQ(analysis.Path(), movie);
        EXPECT_DOUBLE_EQ(analysis.Fps(), 25.0);

        std::vector<Kind> kinds;
        std::vector<int> newTracks;
        for (StepResult step = analysis.Step(); !step.Ends(); step = analysis.Step()) {
            kinds.push_back(step.kind);
            if (step.kind == Kind::NewTrack) newTracks.push_back(step.newTrack);
            EXPECT_EQ(analysis.Frame().size(), cv::Size(160, 120));
            ASSERT_LT(analysis.FrameIndex(), 20) << "the movie does not end";
        }
        ASSERT_EQ(kinds.size(), 12u);
        for (int k = 0; k < 12; ++k) {
            EXPECT_EQ(kinds[k], k == 3 || k == 7 ? Kind::NewTrack : Kind::Analysed)
                << "frame " << k;
            EXPECT_EQ(detector.calls->at(k).load(), 1) << "frame " << k << " detections";
        }
        EXPECT_EQ(newTracks, (std::vector<int>{0, 1}));
        EXPECT_EQ(analysis.FrameIndex(), 12);
        EXPECT_TRUE(analysis.Complete());
        // Found in frames 3 to 11; the correction carried it back to the shot's start.
        int detected = 0;
        for (const auto& [index, face] : analysis.Tracks().at(0).Faces()) detected += !face.added;
        EXPECT_EQ(detected, 9);
        EXPECT_EQ(analysis.Tracks().at(0).Faces().size(), 12u);
        // The end is told once the movie has ended; later steps analyse nothing.
        EXPECT_EQ(analysis.Step().kind, Kind::Finished);
        EXPECT_EQ(analysis.FrameIndex(), 12);
    }
}

TEST_F(AnalysisTest, AFailedDetectionIsToldAndItsFrameStillCounts) {
    const std::string movie = GreyMovie(folder, 6);
    StandIn detector;
    detector.failAt = 2;
    Analysis analysis;
    analysis.SetDetections(detector.Detections(2), 1);
    ASSERT_TRUE(analysis.Open(movie));
    EXPECT_EQ(analysis.Step().kind, Kind::NewTrack);
    EXPECT_EQ(analysis.Step().kind, Kind::Analysed);
    const StepResult failed = analysis.Step();
    EXPECT_EQ(failed.kind, Kind::DetectorFailed);
    EXPECT_EQ(failed.error, "the layer broke");
    EXPECT_EQ(analysis.FrameIndex(), 3);
    EXPECT_TRUE(analysis.Detections().empty());
    // The face is back on the next frame, on the same track.
    EXPECT_EQ(analysis.Step().kind, Kind::Analysed);
    EXPECT_EQ(analysis.Tracks().size(), 1u);
    EXPECT_EQ(analysis.Tracks().at(0).Faces().count(3), 1u);
}

TEST_F(AnalysisTest, NothingToAnalyseEndsTheRunAtOnce) {
    const std::string text = (folder.path() / "notes.mp4").string();
    RunProgram({"sh", "-c", "echo shopping list > \"$0\"", text});
    const std::string movie = GreyMovie(folder, 3);
    const struct {
        const char* what;
        bool detector;
        std::string path;
        Kind kind;
    } cases[] = {
        {"text named .mp4", true, text, Kind::Unreadable},
        {"missing file", true, (folder.path() / "gone.mp4").string(), Kind::Unreadable},
        {"no detector", false, movie, Kind::NoDetector},
        {"nothing opened", true, "", Kind::Finished},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Analysis analysis;
        if (c.detector) {
            analysis.SetDetections(StandIn().Detections(1));
        }
        if (!c.path.empty()) {
            EXPECT_FALSE(analysis.Open(c.path));
        }
        EXPECT_EQ(analysis.Step().kind, c.kind);
        EXPECT_EQ(analysis.FrameIndex(), 0);
        EXPECT_TRUE(analysis.Complete());
        EXPECT_TRUE(analysis.Frame().empty());
    }
}

// The workers read ahead while the caller is paused; a new movie or the object's end
// stops them in the middle of slow detections without a frame of the old movie coming
// through.
TEST_F(AnalysisTest, ANewMovieOrTheEndStopsTheRunUnderWay) {
    const std::string longer = GreyMovie(folder, 40);
    const std::string shorter = GreyMovie(folder, 5);
    StandIn detector;
    detector.delay = 20ms;
    {
        Analysis analysis;
        analysis.SetDetections(detector.Detections(3), 1);
        ASSERT_TRUE(analysis.Open(longer));
        for (int k = 0; k < 4; ++k) analysis.Step();
        std::this_thread::sleep_for(100ms);  // paused: frames are detected ahead
        ASSERT_TRUE(analysis.Open(shorter));
        EXPECT_EQ(analysis.FrameIndex(), 0);
        EXPECT_TRUE(analysis.Tracks().empty());
        int frames = 0;
        StepResult step = analysis.Step();
        EXPECT_EQ(step.kind, Kind::NewTrack);
        EXPECT_EQ(step.newTrack, 0);
        for (; !step.Ends(); step = analysis.Step()) ++frames;
        EXPECT_EQ(frames, 5);
        EXPECT_EQ(step.kind, Kind::Finished);

        ASSERT_TRUE(analysis.Open(longer));
        analysis.Step();
    }
    // Destroyed mid-run: the workers are gone, none detects anything more.
    const int detected = detector.Total();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(detector.Total(), detected);
}

TEST_F(AnalysisTest, ClicksToggleTheTracksUnderThePoint) {
    const std::string movie = GreyMovie(folder, 2);
    StandIn detector;
    detector.second = 0;
    Session session;
    AnalyseFirstFrame(session, detector, movie);
    const Analysis& analysis = session.View();
    ASSERT_EQ(analysis.Tracks().size(), 2u);
    const cv::Point onFirst(30, 30), beside(80, 100);

    EXPECT_EQ(session.ToggleBlurAt(onFirst), 1);
    EXPECT_FALSE(analysis.Tracks().at(0).Masked());
    EXPECT_TRUE(analysis.Tracks().at(1).Masked());
    EXPECT_EQ(session.ToggleBlurAt(beside), 0);
    EXPECT_EQ(session.ToggleSetAsideAt(onFirst), 1);
    EXPECT_TRUE(analysis.Tracks().at(0).IsSetAside());
    // A track set aside keeps its blur choice whatever the right click.
    EXPECT_EQ(session.ToggleBlurAt(onFirst), 0);
    EXPECT_FALSE(analysis.Tracks().at(0).Masked());
    EXPECT_EQ(session.ToggleSetAsideAt(onFirst), 1);
    EXPECT_FALSE(analysis.Tracks().at(0).IsSetAside());
    // The box is drawn with the blur's margin (20, 20, 40 x 50 grows to 16, 15, 48 x 60):
    // a click there is on the face, one just outside it is not.
    EXPECT_EQ(session.ToggleBlurAt(cv::Point(17, 16)), 1);
    EXPECT_EQ(session.ToggleBlurAt(cv::Point(15, 14)), 0);
}

// The faces list's check boxes and the clicks on the picture are the same choice: any
// sequence of them leaves the same flags, whichever way each was made.
TEST_F(AnalysisTest, AChoiceByTrackIsTheSameAsAClickOnIt) {
    const std::string movie = GreyMovie(folder, 2);
    StandIn detector;
    detector.second = 0;
    Session byPoint, byID;
    for (Session* session : {&byPoint, &byID}) {
        AnalyseFirstFrame(*session, detector, movie);
        ASSERT_EQ(session->View().Tracks().size(), 2u);
    }
    const cv::Point on[] = {{30, 30}, {110, 30}};
    const struct {
        bool blur;  // else set aside
        int track;
        bool changes;
    } choices[] = {
        {true, 0, true},  {true, 0, true},  {false, 0, true}, {true, 0, false},
        {true, 1, true},  {false, 0, true}, {true, 0, true},  {false, 1, true},
        {true, 1, false}, {false, 1, true}, {true, 1, true},
    };
    for (const auto& c : choices) {
        SCOPED_TRACE(::testing::Message() << (c.blur ? "blur " : "set aside ") << c.track);
        const int clicked =
            c.blur ? byPoint.ToggleBlurAt(on[c.track]) : byPoint.ToggleSetAsideAt(on[c.track]);
        const bool chosen = c.blur ? byID.ToggleBlur(c.track) : byID.ToggleSetAside(c.track);
        EXPECT_EQ(clicked, c.changes ? 1 : 0);
        EXPECT_EQ(chosen, c.changes);
        for (const int id : {0, 1}) {
            const Centroid& chosenTrack = byID.View().Tracks().at(id);
            const Centroid& clickedTrack = byPoint.View().Tracks().at(id);
            EXPECT_EQ(chosenTrack.Masked(), clickedTrack.Masked()) << id;
            EXPECT_EQ(chosenTrack.IsSetAside(), clickedTrack.IsSetAside()) << id;
        }
    }
    EXPECT_FALSE(byID.ToggleBlur(7)) << "no such track";
    EXPECT_FALSE(byID.ToggleSetAside(-1));
    EXPECT_EQ(byID.View().Tracks().size(), 2u) << "asking for a track does not make one";
}

// The summaries follow the run as it steps, take the correction's span at the end,
// and go with the tracks when another movie is opened.
TEST_F(AnalysisTest, SummariesFollowTheRunItsCorrectionAndTheNextMovie) {
    const std::string movie = GreyMovie(folder, 8);
    StandIn detector;
    detector.from = 3;
    Analysis analysis;
    analysis.SetDetections(detector.Detections(1));
    ASSERT_TRUE(analysis.Open(movie));
    const int run = analysis.Run();
    for (int k = 0; k < 5; ++k) {
        analysis.Step();
    }
    ASSERT_EQ(analysis.Summaries().size(), 1u);
    const TrackSummary& summary = analysis.Summaries().at(0);
    EXPECT_EQ(summary.firstFrame, 3);
    EXPECT_EQ(summary.lastFrame, 4);
    EXPECT_EQ(summary.thumbnail.rows, kThumbnailHeight);
    EXPECT_FLOAT_EQ(summary.clearest, 0.9f);
    while (!analysis.Step().Ends()) {}
    EXPECT_EQ(analysis.Summaries().at(0).firstFrame, 0) << "carried back to the shot's start";
    EXPECT_EQ(analysis.Summaries().at(0).lastFrame, 7);

    ASSERT_TRUE(analysis.Open(movie));
    EXPECT_TRUE(analysis.Summaries().empty());
    EXPECT_NE(analysis.Run(), run);
}

}  // namespace
