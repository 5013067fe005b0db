// veloram-batch blurs what the window does when every face is left masked: the
// program's tracks file against the window's tracks (RunPipeline, in the detector
// setting the window chooses on this machine), then the program's saved movie against
// the window's export written by the same picture writer, decoded, frame by frame,
// inside every region the window blurred. Both must be identical.
//
// x264's macroblock tree reads memory the encoder never wrote, so two encodings of
// the same pictures can differ in a few macroblocks and every frame that refers to
// them. The test fills fresh memory with one pattern in both processes (glibc's
// perturbation), so the encoder's output depends on its input alone.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <opencv2/core.hpp>

#include "bundled_networks.h"
#include "document/analysis.h"
#include "analysis_pipeline.h"
#include "detect/detection_pipeline.h"
#include "common/blur_margin.h"
#include "face_network.h"
#include "ground_truth.h"
#include "movie_reader.h"
#include "picture_timing.h"
#include "picture_writer.h"
#include "document/session.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

struct MovieCase {
    const char* name;
    std::function<GroundTruthMovie(const fs::path&)> make;
};

// So the tests are listed by the movie's name.
void PrintTo(const MovieCase& movie, std::ostream* out) {
    *out << movie.name;
}

// Every region the export blurred in frame index: each track's box there, grown by
// the default margin.
cv::Mat BlurredRegions(const CentroidTracker& tracker, int index, cv::Size picture) {
    cv::Mat regions = cv::Mat::zeros(picture, CV_8U);
    for (const auto& [id, track] : tracker.Tracks()) {
        const auto face = track.Faces().find(index);
        if (face != track.Faces().end()) {
            regions(WithMargin(face->second.rect, BlurMargin::Normal, picture)).setTo(255);
        }
    }
    return regions;
}

// One frame of a track as the tracks file gives it.
struct FileFrame {
    cv::Rect box;
    std::optional<double> confidence;  // none for a frame the correction added
};

// Every track of the tracks file's one movie, by id, frame by frame.
std::map<int, std::map<int, FileFrame>> ReadTracksFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string json = text.str();
    // A track's start, or one of its frames.
    const std::regex item(R"(\{"id": (\d+), "frames")"
                          R"(|\{"frame": (\d+), "box": \[(-?\d+), (-?\d+), (\d+), (\d+)\], )"
                          R"("confidence": (null|[-+.e0-9]+))");
    std::map<int, std::map<int, FileFrame>> tracks;
    int id = -1;
    for (std::sregex_iterator it(json.begin(), json.end(), item), end; it != end; ++it) {
        const std::smatch& m = *it;
        if (m[1].matched) {
            id = std::stoi(m[1]);
            tracks[id];
            continue;
        }
        FileFrame frame{
            cv::Rect(std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6])),
            std::nullopt};
        if (m[7] != "null") frame.confidence = std::stod(m[7]);
        tracks[id][std::stoi(m[2])] = frame;
    }
    return tracks;
}

// The window's tracks and the program's, frame for frame: the same boxes, the same
// frames added by the correction, the same confidences to the file's six digits.
void ExpectSameTracks(const CentroidTracker& window,
                      const std::map<int, std::map<int, FileFrame>>& batch) {
    ASSERT_EQ(batch.size(), window.Tracks().size()) << "tracks";
    for (const auto& [id, track] : window.Tracks()) {
        const auto found = batch.find(id);
        ASSERT_NE(found, batch.end()) << "track " << id;
        ASSERT_EQ(found->second.size(), track.Faces().size()) << "frames of track " << id;
        for (const auto& [frame, face] : track.Faces()) {
            const auto entry = found->second.find(frame);
            ASSERT_NE(entry, found->second.end()) << "track " << id << " frame " << frame;
            EXPECT_EQ(entry->second.box, face.rect) << "track " << id << " frame " << frame;
            EXPECT_EQ(!entry->second.confidence, face.added)
                << "track " << id << " frame " << frame;
            if (entry->second.confidence) {
                EXPECT_NEAR(*entry->second.confidence, face.confidence, 5e-6)
                    << "track " << id << " frame " << frame;
            }
        }
    }
}

class SameBlur : public testing::TestWithParam<MovieCase> {};

TEST_P(SameBlur, AsTheWindowExportsIt) {
    const TemporaryFolder folder("veloram-same-blur-");
    const GroundTruthMovie movie = GetParam().make(folder.path());
    const std::string source = movie.path.string();

    // Fresh memory holds one pattern here and in the program (see above).
    mallopt(M_PERTURB, 0x5a);
    setenv("MALLOC_PERTURB_", "90", 1);  // 0x5a

    // The window's way, in the setting the window chooses, with every track masked
    // (nobody clicked), written as it writes.
    const DetectorSetting setting = ChooseDetectorSetting(std::thread::hardware_concurrency());
    std::vector<FaceDetection> detections = NetworkDetectors(BuiltNetworks(), setting)(
        0, kDefaultDetector, DefaultThreshold(kDefaultDetector));
    const std::string reference = (folder.path() / "window.mp4").string();
    const PictureTiming timing = ReadPictureTiming(source);
    PictureWriter writer(reference, timing);
    PipelineOptions options;
    options.onExportedFrame = [&](int i, const cv::Mat& shown) {
        writer.Write(shown, timing.Frame(i));
    };
    const PipelineRun window =
        RunPipeline(source, std::move(detections), setting.threadsPerNetwork, options);
    writer.Finish();

    const fs::path tracksFile = folder.path() / "tracks.json";
    RunProgram({VELORAM_BATCH, "--quiet", "--tracks", tracksFile.string(), "-o",
                folder.path().string(), source});
    unsetenv("MALLOC_PERTURB_");
    mallopt(M_PERTURB, 0);
    ExpectSameTracks(window.tracker, ReadTracksFile(tracksFile));

    const std::string batch =
        (folder.path() / (movie.path.stem().string() + "-blurred.mp4")).string();
    MovieReader fromWindow, fromBatch, original;
    ASSERT_TRUE(fromWindow.Open(reference));
    ASSERT_TRUE(fromBatch.Open(batch));
    ASSERT_TRUE(original.Open(source));
    int frames = 0, blurredFrames = 0;
    for (cv::Mat a, b, s; fromWindow.Read(a);) {
        ASSERT_TRUE(fromBatch.Read(b)) << "the batch's movie ends at frame " << frames;
        ASSERT_TRUE(original.Read(s));
        const cv::Mat regions = BlurredRegions(window.tracker, frames, a.size());
        if (cv::countNonZero(regions) > 0) {
            ++blurredFrames;
            cv::Mat difference;
            cv::absdiff(a, b, difference);
            difference.setTo(0, ~regions);
            double largest = 0;
            cv::minMaxLoc(difference.reshape(1), nullptr, &largest);
            EXPECT_EQ(largest, 0) << "frame " << frames << " differs in a blurred region";
            // And the region was blurred at all: it no longer is the source.
            cv::Mat changed;
            cv::absdiff(s, b, changed);
            changed.setTo(0, ~regions);
            EXPECT_GT(cv::sum(changed)[0], 0) << "frame " << frames << " was not blurred";
        }
        ++frames;
    }
    cv::Mat extra;
    EXPECT_FALSE(fromBatch.Read(extra)) << "the batch's movie is longer";
    EXPECT_EQ(frames, window.frames);
    EXPECT_GT(blurredFrames, frames / 2) << "too few faces found for the comparison to mean much";
}

INSTANTIATE_TEST_SUITE_P(Movies, SameBlur,
                         testing::Values(MovieCase{"EdgePan", MakeEdgePanMovie},
                                         MovieCase{"Cut", MakeCutMovie}),
                         [](const testing::TestParamInfo<MovieCase>& info) {
                             return info.param.name;
                         });

}  // namespace
