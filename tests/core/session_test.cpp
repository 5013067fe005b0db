// The session a front end holds: when its detectors are made (once, again after a
// save gave them back or the smallest face changed, never silently missing), and the
// save of what it analysed.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/save_job.h"
#include "document/session.h"
#include "test_files.h"

namespace {

using Kind = StepResult::Kind;

// Counts how often the detectors are made, and for which smallest face; one face at a
// fixed place in every frame.
struct CountingFactory {
    // Shared because the factory that Make() returns keeps its own copy of the pointer: whatever a
    // session does with that factory, its entries land in the one list the test reads.
    std::shared_ptr<std::vector<int>> made = std::make_shared<std::vector<int>>();
    // Copied into the factory when Make() runs, so it must be set before that call; a later change
    // does not reach a factory already handed out.
    bool fail = false;

    DetectorFactory Make() const {
        return [made = made, fail = fail](int smallestFace, Detector, double) {
            // Thrown before the size is noted, so the list holds only detectors that were really
            // made.
            if (fail) throw std::runtime_error("no network here");
            made->push_back(smallestFace);
            FaceDetection face = [](const cv::Mat&, int, std::vector<Detection>& found) {
                found.push_back(Detection{cv::Rect(20, 20, 40, 50), 0.9f});
            };
            return std::vector<FaceDetection>{face};
        };
    }
};

struct SessionTest : ::testing::Test {
    TemporaryFolder folder{"veloram_session_"};
    std::string Movie(int frames) const {
        const std::string path = (folder.path() / "grey.mp4").string();
        RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "color=c=gray:size=160x120:rate=25", "-frames:v", std::to_string(frames),
                    "-pix_fmt", "yuv420p", path});
        return path;
    }
    static void RunToTheEnd(Session& session) {
        // The steps do the work and the body stays empty; the loop ends only with a result whose
        // Ends() is true, so a movie has to be open first.
        while (!session.Step().Ends()) {}
    }
};

TEST_F(SessionTest, DetectorsAreMadeAgainOnlyWhenASaveOrTheFaceSizeCalledForIt) {
    const std::string movie = Movie(3);
    CountingFactory factory;
    Session session(factory.Make());
    session.LoadDetector();
    ASSERT_EQ(*factory.made, std::vector<int>{0});

    ASSERT_TRUE(session.Open(movie));
    RunToTheEnd(session);
    ASSERT_TRUE(session.Open(movie));
    EXPECT_EQ(factory.made->size(), 1u) << "an unchanged detector is kept between movies";

    session.SetSmallestFace(16);
    EXPECT_EQ(factory.made->size(), 1u) << "the run under way keeps its detector";
    ASSERT_TRUE(session.Open(movie));
    // Setting 16 made nothing by itself; the next Open made the detector for it, hence one new
    // entry after the first 0.
    EXPECT_EQ(*factory.made, (std::vector<int>{0, 16}));
    RunToTheEnd(session);

    NoObserver observer;
    const std::string output = (folder.path() / "saved.mp4").string();
    session.Save(output, observer);
    EXPECT_TRUE(std::filesystem::exists(output));
    EXPECT_FALSE(session.HasDetector()) << "the save gives the networks back";
    ASSERT_TRUE(session.Open(movie));
    // The second 16 is the point: the size did not change, but the save had dropped the detector,
    // so Open has to make it again.
    EXPECT_EQ(*factory.made, (std::vector<int>{0, 16, 16}));
    EXPECT_EQ(session.Step().kind, Kind::NewTrack) << "the next movie is analysed";
}

// A setting chosen after the analysis waits for the next one: the report and the
// project name what the tracks were found with; the margin is the save's own.
TEST_F(SessionTest, TheReportAndProjectNameWhatTheTracksWereFoundWith) {
    const std::string movie = Movie(3);
    CountingFactory factory;
    Session session(factory.Make());
    session.SetSmallestFace(24);
    session.LoadDetector();
    ASSERT_TRUE(session.Open(movie));
    RunToTheEnd(session);
    // From here on every choice differs from the run's, and no Open comes before the report and
    // the project are made, so a 48 or an SSD showing up there would be a choice leaking into
    // finished work.
    session.SetSmallestFace(48);
    session.SetDetector(Detector::Ssd);
    session.SetThreshold(0.8);
    session.SetBlurMargin(BlurMargin::Wide);

    const std::string output = (folder.path() / "saved.mp4").string();
    // Generic, so the same four checks serve the report's settings and the project's, whether or
    // not they share a type.
    const auto foundWith = [](const auto& named, const char* where) {
        EXPECT_EQ(named.smallestFace, 24) << where;
        EXPECT_EQ(named.detector, kDefaultDetector) << where;
        EXPECT_EQ(named.threshold, DefaultThreshold(kDefaultDetector)) << where;
        EXPECT_EQ(named.margin, BlurMargin::Wide) << where;
    };
    foundWith(SessionReport(session, output, std::nullopt).settings, "the report");
    foundWith(session.ToProject().settings, "the project");
    ASSERT_TRUE(session.Open(movie));
    EXPECT_EQ(session.FoundWith().smallestFace, 48) << "the next analysis takes the choice";
    EXPECT_EQ(session.FoundWith().detector, Detector::Ssd);
}

TEST_F(SessionTest, AFailedDetectorIsToldAndNothingIsAnalysedWithoutIt) {
    CountingFactory factory;
    factory.fail = true;
    Session session(factory.Make());
    EXPECT_THROW(session.LoadDetector(), std::runtime_error);
    EXPECT_FALSE(session.HasDetector());
    // The factory still throws at this point, and an exception leaving Open would fail the test
    // here. What counts is the step after it, which must name the missing detector.
    session.Open(Movie(2));
    EXPECT_EQ(session.Step().kind, Kind::NoDetector);
    // Still at 0: the refused step must not count a frame as analysed.
    EXPECT_EQ(session.View().FrameIndex(), 0);
}

TEST(NetworkDetectors, MakeOneDetectionPerNetworkTheSettingAsksFor) {
    // 0 is in the list because a setting below one still has to give one detection: max(0, 1) = 1.
    for (const int networks : {0, 1, 3}) {
        int loads = 0;
        int smallLoads = 0;
        const NetworkLoaders loaders{[&loads] {
                                         ++loads;
                                         // An empty network is enough, as the detections are only
                                         // counted here and never run.
                                         return cv::dnn::Net();
                                     },
                                     [&smallLoads] {
                                         ++smallLoads;
                                         return cv::dnn::Net();
                                     }};
        const DetectorFactory factory = NetworkDetectors(loaders, DetectorSetting{networks, 1});
        const int each = std::max(networks, 1);
        // Each detection has networks of its own, of the kinds its choice runs.
        EXPECT_EQ(factory(0, Detector::Ssd, 0.5).size(), static_cast<std::size_t>(each));
        EXPECT_EQ(factory(0, Detector::SmallFace, 0.5).size(), static_cast<std::size_t>(each));
        // Totals after one SSD and one small-face call. With three networks both read 3, so
        // neither call loaded the other's kind, and building the factory loaded nothing.
        EXPECT_EQ(loads, each);
        EXPECT_EQ(smallLoads, each);
        // Both needs a network of each kind for every detection, so with three networks the totals
        // go from 3 to 6 on each side.
        factory(0, Detector::Both, 0.5);
        EXPECT_EQ(loads, 2 * each);
        EXPECT_EQ(smallLoads, 2 * each);
    }
}

}  // namespace

// The threshold is the chosen detector's own until one is set, and again once it is
// set back to 0; a project's detector default stays "the default".
TEST(SessionSettings, TheThresholdFollowsTheDetectorUntilOneIsSet) {
    Session session;
    // Reads the threshold by its getter and through Settings(), so the two cannot drift apart
    // unnoticed.
    const auto expect = [&session](const char* step, Detector detector, double threshold) {
        EXPECT_EQ(session.FaceDetector(), detector) << step;
        EXPECT_DOUBLE_EQ(session.Threshold(), threshold) << step;
        EXPECT_DOUBLE_EQ(session.Settings().threshold, threshold) << step;
    };
    expect("at start", kDefaultDetector, DefaultThreshold(kDefaultDetector));
    session.SetDetector(Detector::Ssd);
    expect("the SSD chosen", Detector::Ssd, DefaultThreshold(Detector::Ssd));
    session.SetThreshold(0.7);
    session.SetDetector(Detector::Both);
    expect("a threshold set, then both networks", Detector::Both, 0.7);
    // 0 means that no threshold is set; it is not itself used as one.
    session.SetThreshold(0);
    expect("set back to the default", Detector::Both, DefaultThreshold(Detector::Both));
    FaceSettings project;
    project.detector = Detector::SmallFace;
    // The project carries a plain number that happens to equal its detector's default. Had
    // ApplySettings kept it as a threshold set by hand, the change to the SSD below would still
    // show the small-face value.
    project.threshold = DefaultThreshold(Detector::SmallFace);
    session.ApplySettings(project);
    session.SetDetector(Detector::Ssd);
    expect("a project at its detector's own, then the SSD", Detector::Ssd,
           DefaultThreshold(Detector::Ssd));
}
