// The frames-in-flight pipeline: order, ends, failures, pausing and stopping with
// stand-in detections that take varied times, then the real network on a short pan.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/videoio.hpp>

#include "detect/detection_pipeline.h"
#include "encryption_key.h"
#include "detect/face_detector.h"
#include "face_network.h"
#include "shell_command.h"
#include "test_files.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Frame k of a stand-in movie carries k in its pixels, so a detection can tell which
// frame it was given.
cv::Mat NumberedFrame(int k) {
    return cv::Mat(4, 4, CV_8UC3, cv::Scalar(k % 256, k / 256, 0));
}

int NumberOf(const cv::Mat& frame) {
    const cv::Vec3b pixel = frame.at<cv::Vec3b>(0, 0);
    return pixel[0] + 256 * pixel[1];
}

// A movie of `frames` numbered frames that counts its reads. The pipeline reads it
// from its workers while the test thread looks at the counts.
struct CountingSource {
    explicit CountingSource(int frames) : frames(frames) {}

    FrameSource Source() {
        return [this](cv::Mat& frame) {
            ++calls;
            if (throwAt == read.load()) throw std::runtime_error("the disk went away");
            if (read.load() == frames) return emptyAtEnd ? (frame = cv::Mat(), true) : false;
            frame = NumberedFrame(read++);
            return true;
        };
    }

    const int frames;
    int throwAt = -1;
    bool emptyAtEnd = false;
    std::atomic<int> read{0};
    std::atomic<int> calls{0};
};

// Stand-in detections that find one face at x = the frame's number, take a time
// that varies from frame to frame (so later frames often finish first) and count
// how often each frame was detected.
struct CountingDetections {
    explicit CountingDetections(int frames) : perFrame(frames) {
        for (auto& count : perFrame) count = 0;
    }

    std::vector<FaceDetection> Make(int networks, std::chrono::milliseconds unit = 1ms) {
        std::vector<FaceDetection> detections;
        for (int i = 0; i < networks; ++i) {
            detections.push_back(
                [this, unit](const cv::Mat& image, int index, std::vector<Detection>& found) {
                    const int k = NumberOf(image);
                    EXPECT_EQ(index, k);
                    ++running;
                    ++perFrame.at(k);
                    std::this_thread::sleep_for(unit * ((k * 7) % 5));
                    found.push_back(Detection{cv::Rect(k, 0, 20, 20), 0.5f});
                    --running;
                });
        }
        return detections;
    }

    int Total() const {
        int total = 0;
        for (const auto& count : perFrame) total += count;
        return total;
    }

    std::vector<std::atomic<int>> perFrame;
    std::atomic<int> running{0};
};

// Takes frames until the end, checking each is the next of the movie with its own
// detection; returns how many came.
int TakeAll(DetectionPipeline& pipeline, int from) {
    int k = from;
    while (const auto frame = pipeline.Next()) {
        EXPECT_EQ(frame->index, k);
        EXPECT_EQ(NumberOf(frame->image), k);
        if (frame->error.empty()) {
            EXPECT_EQ(frame->detections.size(), 1u);
            if (!frame->detections.empty()) EXPECT_EQ(frame->detections[0].box.x, k);
        }
        ++k;
    }
    return k - from;
}

TEST(DetectionPipeline, HandsFramesBackInOrderEachDetectedOnce) {
    for (int networks = 1; networks <= 4; ++networks) {
        SCOPED_TRACE(::testing::Message() << networks << " networks");
        CountingSource movie(40);
        CountingDetections detections(40);
        {
            DetectionPipeline pipeline(movie.Source(), detections.Make(networks));
            EXPECT_EQ(TakeAll(pipeline, 0), 40);
            EXPECT_FALSE(pipeline.Next());
        }
        for (int k = 0; k < 40; ++k) EXPECT_EQ(detections.perFrame[k], 1) << "frame " << k;
        // The source is not asked again once it said the movie ended.
        EXPECT_EQ(movie.calls, 41);
    }
}

TEST(DetectionPipeline, EndsWhereTheSourceEnds) {
    const struct {
        const char* name;
        int frames;
        bool emptyAtEnd;
    } cases[] = {
        {"source says no more", 5, false},
        {"source gives an empty frame", 5, true},
        {"no frame at all", 0, false},
        {"empty frame first", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountingSource movie(c.frames);
        movie.emptyAtEnd = c.emptyAtEnd;
        CountingDetections detections(c.frames);
        DetectionPipeline pipeline(movie.Source(), detections.Make(2));
        EXPECT_EQ(TakeAll(pipeline, 0), c.frames);
        EXPECT_TRUE(pipeline.NextIsReady());
        EXPECT_FALSE(pipeline.Next());
        EXPECT_EQ(movie.calls, c.frames + 1);
        EXPECT_EQ(detections.Total(), c.frames);
    }
}

TEST(DetectionPipeline, UnreadableMovieGivesNoFrame) {
    const TemporaryFolder folder("veloram_pipeline_");
    const fs::path empty = folder.path() / "empty.mp4";
    std::ofstream(empty).close();
    {
        cv::VideoCapture capture(empty.string(), cv::CAP_FFMPEG);
        CountingDetections detections(1);
        DetectionPipeline pipeline([&capture](cv::Mat& frame) { return capture.read(frame); },
                                   detections.Make(2));
        EXPECT_FALSE(pipeline.Next());
        EXPECT_EQ(detections.Total(), 0);
    }
}

TEST(DetectionPipeline, SourceFailureComesAtItsFrameOnce) {
    CountingSource movie(10);
    movie.throwAt = 4;
    CountingDetections detections(10);
    DetectionPipeline pipeline(movie.Source(), detections.Make(3));
    EXPECT_THROW(TakeAll(pipeline, 0), std::runtime_error);
    EXPECT_EQ(detections.Total(), 4);
    EXPECT_FALSE(pipeline.Next());
    EXPECT_EQ(movie.calls, 5);
}

TEST(DetectionPipeline, DetectorFailureIsToldForItsFrameAndTheRunGoesOn) {
    const struct {
        const char* name;
        std::function<void()> fail;
        std::string message;
    } cases[] = {
        {"standard exception", [] { throw std::runtime_error("no detection blob"); },
         "no detection blob"},
        {"OpenCV exception", [] { CV_Error(cv::Error::StsBadArg, "bad layer"); }, "bad layer"},
        {"empty message", [] { throw std::runtime_error(""); }, "unknown error"},
        {"not an exception", [] { throw 7; }, "unknown error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountingSource movie(8);
        std::vector<FaceDetection> detections;
        for (int i = 0; i < 2; ++i) {
            detections.push_back([&c](const cv::Mat& image, int, std::vector<Detection>& found) {
                found.push_back(Detection{cv::Rect(NumberOf(image), 0, 20, 20), 0.5f});
                if (NumberOf(image) == 3) c.fail();
            });
        }
        DetectionPipeline pipeline(movie.Source(), std::move(detections));
        int k = 0;
        while (const auto frame = pipeline.Next()) {
            EXPECT_EQ(frame->index, k);
            if (k == 3) {
                EXPECT_NE(frame->error.find(c.message), std::string::npos) << frame->error;
                EXPECT_TRUE(frame->detections.empty());  // half-found faces are not kept
            } else {
                EXPECT_EQ(frame->error, "");
                EXPECT_EQ(frame->detections.size(), 1u);
            }
            ++k;
        }
        EXPECT_EQ(k, 8);
    }
}

// Waits, up to a few seconds, until the workers have read as far as they may.
bool WaitForReadAhead(const CountingSource& movie, int upTo) {
    for (int i = 0; i < 500 && movie.read < upTo; ++i) std::this_thread::sleep_for(10ms);
    return movie.read == upTo;
}

TEST(DetectionPipeline, PausingKeepsFramesDetectedAheadWithinBounds) {
    for (int networks = 1; networks <= 3; ++networks) {
        SCOPED_TRACE(::testing::Message() << networks << " networks");
        const int capacity = networks + DetectionPipeline::kSpareFrames;
        CountingSource movie(30);
        CountingDetections detections(30);
        DetectionPipeline pipeline(movie.Source(), detections.Make(networks));
        int taken = 0;
        // Pauses after the first frame (as opening a movie does), then after others.
        for (const int pauseAfter : {1, 2, 7, 12}) {
            for (; taken < pauseAfter; ++taken) {
                const auto frame = pipeline.Next();
                ASSERT_TRUE(frame);
                EXPECT_EQ(frame->index, taken);
            }
            // While paused the workers read ahead, up to the bound, and stop there.
            EXPECT_TRUE(WaitForReadAhead(movie, taken + capacity));
            std::this_thread::sleep_for(30ms);
            EXPECT_EQ(movie.read, taken + capacity);
            for (int i = 0; i < 200 && !pipeline.NextIsReady(); ++i)
                std::this_thread::sleep_for(10ms);
            EXPECT_TRUE(pipeline.NextIsReady());
        }
        EXPECT_EQ(TakeAll(pipeline, taken), 30 - taken);
        for (int k = 0; k < 30; ++k) EXPECT_EQ(detections.perFrame[k], 1) << "frame " << k;
    }
}

TEST(DetectionPipeline, DestroyingMidRunStopsEveryWorker) {
    const int threadsBefore = cv::getNumThreads();
    for (const int taken : {0, 1, 5}) {
        SCOPED_TRACE(::testing::Message() << "destroyed after " << taken << " frames");
        CountingSource movie(1000);
        CountingDetections detections(1000);
        {
            DetectionPipeline pipeline(movie.Source(), detections.Make(3, 10ms), 1);
            for (int k = 0; k < taken; ++k) ASSERT_TRUE(pipeline.Next());
            EXPECT_EQ(cv::getNumThreads(), 1);
        }
        // Every worker has returned: none is inside a detection, none starts another.
        EXPECT_EQ(detections.running, 0);
        const int detected = detections.Total();
        const int read = movie.read;
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(detections.Total(), detected);
        EXPECT_EQ(movie.read, read);
        EXPECT_LE(read, taken + 3 + DetectionPipeline::kSpareFrames);
        EXPECT_EQ(cv::getNumThreads(), threadsBefore);
    }
}

TEST(DetectionPipeline, RefusesToRunWithoutDetectionOrSource) {
    CountingSource movie(1);
    EXPECT_THROW(DetectionPipeline(movie.Source(), {}), std::invalid_argument);
    CountingDetections detections(1);
    EXPECT_THROW(DetectionPipeline(FrameSource(), detections.Make(1)), std::invalid_argument);
}

TEST(ChooseDetectorSetting, GivesEveryCoreWorkWithAFewNetworks) {
    for (unsigned cores = 0; cores <= 64; ++cores) {
        SCOPED_TRACE(::testing::Message() << cores << " cores");
        const DetectorSetting setting = ChooseDetectorSetting(cores);
        EXPECT_GE(setting.networks, 1);
        EXPECT_LE(setting.networks, 4);
        EXPECT_GE(setting.threadsPerNetwork, 1);
        // The networks' own threads plus the helpers of the one in a parallel loop:
        // every core busy, and at most one thread more than the cores.
        const int busy = setting.networks + setting.threadsPerNetwork - 1;
        EXPECT_GE(busy, std::max(1, int(cores)));
        EXPECT_LE(busy, std::max(1, int(cores)) + 1);
    }
    // Measured on this machine: three single-threaded networks, no fewer.
    EXPECT_EQ(ChooseDetectorSetting(2).networks, 3);
    EXPECT_EQ(ChooseDetectorSetting(2).threadsPerNetwork, 1);
}

// The real network on a 30-frame pan across the astronaut, made once for the suite.
class DetectionPipelineNetwork : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<TemporaryFolder>("veloram_pipeline_");
        movie_ = (folder_->path() / "pan.mp4").string();
        const std::string command =
            "ffmpeg -nostdin -v error -y -loop 1 -i " +
            Quote(VELORAM_FIXTURES_DIR "/astronaut.png") +
            " -vf \"crop=320:320:x='n*6':y='n*3',scale=240:240\" -frames:v 30 -c:v libx264"
            " -pix_fmt yuv420p " +
            Quote(movie_);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    static void TearDownTestSuite() { folder_.reset(); }

    static cv::dnn::Net LoadNetwork() {
        return LoadFaceNetwork(VELORAM_RESOURCE_DIR "/rsrc.dat", GetEncryptionKey());
    }

    static std::unique_ptr<TemporaryFolder> folder_;
    static std::string movie_;
};

std::unique_ptr<TemporaryFolder> DetectionPipelineNetwork::folder_;
std::string DetectionPipelineNetwork::movie_;

TEST_F(DetectionPipelineNetwork, EqualsOneNetworkFrameForFrame) {
    // One network, one frame after another: what the window did before.
    std::vector<DetectedFrame> expected;
    {
        cv::dnn::Net net = LoadNetwork();
        cv::VideoCapture capture(movie_, cv::CAP_FFMPEG);
        for (cv::Mat image; capture.read(image) && !image.empty(); image = cv::Mat()) {
            DetectedFrame frame;
            frame.index = static_cast<int>(expected.size());
            frame.image = image;
            DetectFacesInFrame(net, image, PlanScales(image.size(), 0), frame.index, 0.4,
                               frame.detections);
            expected.push_back(frame);
        }
    }
    ASSERT_EQ(expected.size(), 30u);
    int withFaces = 0;
    for (const DetectedFrame& frame : expected) withFaces += !frame.detections.empty();
    EXPECT_GT(withFaces, 20);  // the comparison below is about real faces

    cv::VideoCapture capture(movie_, cv::CAP_FFMPEG);
    std::vector<FaceDetection> detections;
    for (int i = 0; i < 2; ++i) detections.push_back(NetworkDetection(LoadNetwork(), 0.4));
    DetectionPipeline pipeline([&capture](cv::Mat& frame) { return capture.read(frame); },
                               std::move(detections));
    std::size_t k = 0;
    for (; const auto frame = pipeline.Next(); ++k) {
        SCOPED_TRACE(::testing::Message() << "frame " << k);
        ASSERT_LT(k, expected.size());
        const DetectedFrame& want = expected[k];
        EXPECT_EQ(frame->index, want.index);
        EXPECT_EQ(frame->error, "");
        EXPECT_EQ(cv::norm(frame->image, want.image, cv::NORM_INF), 0);
        ASSERT_EQ(frame->detections.size(), want.detections.size());
        for (std::size_t f = 0; f < want.detections.size(); ++f) {
            EXPECT_EQ(frame->detections[f].box, want.detections[f].box);
            EXPECT_NEAR(frame->detections[f].confidence, want.detections[f].confidence, 1e-5);
        }
    }
    EXPECT_EQ(k, expected.size());
}

}  // namespace
