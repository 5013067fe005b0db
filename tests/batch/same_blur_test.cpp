// veloram-batch blurs what the window does when every face is left masked: the
// program's saved movie against the window's pipeline (RunPipeline) written by the
// same picture writer, frame by frame, inside every region the window blurred. Frames
// identical there are counted; the others must agree to within 40 dB.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include "analysis_pipeline.h"
#include "export_pass.h"
#include "face_network.h"
#include "ground_truth.h"
#include "movie_reader.h"
#include "picture_timing.h"
#include "picture_writer.h"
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
    for (const auto& [id, track] : tracker.m_objects) {
        const auto face = track.m_exist.find(index);
        if (face != track.m_exist.end()) {
            regions(WithMargin(face->second.rect, BlurMargin::Normal, picture)).setTo(255);
        }
    }
    return regions;
}

class SameBlur : public testing::TestWithParam<MovieCase> {};

TEST_P(SameBlur, AsTheWindowExportsIt) {
    const TemporaryFolder folder("veloram-same-blur-");
    const GroundTruthMovie movie = GetParam().make(folder.path());
    const std::string source = movie.path.string();

    // The window's way, with every track masked (nobody clicked), written as it writes.
    cv::dnn::Net net = LoadFaceNetwork(VELORAM_RESOURCE_DIR "/rsrc.dat", VELORAM_ARCHIVE_PASSWORD);
    const std::string reference = (folder.path() / "window.mp4").string();
    const PictureTiming timing = ReadPictureTiming(source);
    PictureWriter writer(reference, timing);
    PipelineOptions options;
    options.onExportedFrame = [&](int i, const cv::Mat& shown) {
        writer.Write(shown, timing.Frame(i));
    };
    // The batch's networks each run on one thread (frames in flight); a network split
    // over several threads sums its layers in another order, and a confidence or box
    // can move in its last bit. One thread here too, so both see the same detections.
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    const PipelineRun window = RunPipeline(source, net, options);
    cv::setNumThreads(threads);
    writer.Finish();

    RunProgram({VELORAM_BATCH, "--quiet", "-o", folder.path().string(), source});
    const std::string batch =
        (folder.path() / (movie.path.stem().string() + ".blurred.mp4")).string();

    MovieReader fromWindow, fromBatch, original;
    ASSERT_TRUE(fromWindow.Open(reference));
    ASSERT_TRUE(fromBatch.Open(batch));
    ASSERT_TRUE(original.Open(source));
    int frames = 0, blurredFrames = 0, identicalFrames = 0;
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
            identicalFrames += largest == 0 ? 1 : 0;
            // Both blurs must agree inside the regions: the same picture to within the
            // encoder's rounding (PSNR over the regions' pixels).
            const double squared = cv::norm(a, b, cv::NORM_L2SQR, regions);
            const double samples = 3.0 * cv::countNonZero(regions);
            const double psnr =
                squared == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * samples / squared);
            EXPECT_GT(psnr, 40) << "frame " << frames << " differs in a blurred region (largest "
                                << largest << ")";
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
    std::printf("%s: %d of %d frames with blurred regions identical to the window's\n",
                GetParam().name, identicalFrames, blurredFrames);
    EXPECT_GT(blurredFrames, frames / 2) << "too few faces found for the comparison to mean much";
}

INSTANTIATE_TEST_SUITE_P(Movies, SameBlur,
                         testing::Values(MovieCase{"EdgePan", MakeEdgePanMovie},
                                         MovieCase{"Cut", MakeCutMovie}),
                         [](const testing::TestParamInfo<MovieCase>& info) {
                             return info.param.name;
                         });

}  // namespace
