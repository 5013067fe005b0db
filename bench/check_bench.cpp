// The check of a saved movie on the ground-truth movies: each is analysed and saved as
// the window does (every face blurred, the cut movie's astronaut left visible), then
// the saved copy is checked. Prints, for every face the check finds, how much of its
// box lies under the blur and whether a true face is there, and the check's time
// against the analysis's (both with the window's networks and threads).
//
//   veloram_check_bench [EVERY [MOVIE...]]
//
// EVERY: 0 checks the default sample of frames (DefaultCheckSample, the default), n
// every n-th frame; MOVIE: any of GroundTruthMakers (default: all but FourKGroup).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "analysis_pipeline.h"
#include "bench_common.h"
#include "detection_pipeline.h"
#include "export_pass.h"
#include "face_network.h"
#include "ground_truth.h"
#include "save_check.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// Share of the box under the blur of the tracks blurred in that frame.
double UnderBlur(const cv::Rect& box, int frame, const std::map<int, Centroid>& tracks,
                 cv::Size picture) {
    cv::Mat blurred = cv::Mat::zeros(picture, CV_8U);
    for (const auto& [id, track] : tracks) {
        const auto face = track.Faces().find(frame);
        if (track.Blurred() && face != track.Faces().end()) {
            blurred(WithMargin(face->second.rect, BlurMargin::Normal, picture)).setTo(255);
        }
    }
    const cv::Rect inside = box & cv::Rect(cv::Point(), picture);
    if (inside.area() == 0) return 0;
    return static_cast<double>(cv::countNonZero(blurred(inside))) / box.area();
}

bool OnTrueFace(const cv::Rect& box, const std::vector<TrueFace>& faces) {
    const cv::Point2f centre(box.x + box.width / 2.0f, box.y + box.height / 2.0f);
    for (const TrueFace& face : faces) {
        const std::vector<cv::Point2f> quad(face.box.begin(), face.box.end());
        if (cv::pointPolygonTest(quad, centre, false) >= 0) return true;
    }
    return false;
}

void Measure(const std::string& name, int every) {
    const TemporaryFolder folder("veloram_check_bench_");
    const GroundTruthMovie movie = GroundTruthMakers().at(name)(folder.path());
    PipelineOptions options;
    const double start = Now();
    double analysed = start;
    options.afterAnalysedFrame = [&](int frame, Session& session) {
        analysed = Now();
        if (name == "Cut") {
            if (frame != 3) return;
            const FaceQuad& box = movie.faces[3].at(0).box;
            const cv::Point2f centre = (box[0] + box[2]) * 0.5f;
            session.ToggleBlurAt(cv::Point(cvRound(centre.x), cvRound(centre.y)));
        }
    };
    const DetectorSetting setting = ChooseDetectorSetting(std::thread::hardware_concurrency());
    options.afterSave = [&](const std::string& saved, const CentroidTracker& tracker) {
        CheckSettings settings;
        settings.networks = ArchiveNetworks();
        settings.detector = setting;
        settings.every = std::max(every, 1);
        if (every == 0) {
            settings.sample = DefaultCheckSample(
                tracker.Tracks(), static_cast<int>(movie.faces.size()), movie.displaySize);
        }
        const std::atomic<bool> go{false};
        const SaveCheck check =
            CheckSavedMovie(saved, movie.path.string(), tracker.Tracks(), settings, {}, go);
        const double analysis = analysed - start;
        std::printf(
            "%-15s %4zu found in %3d frames, %.2f s a frame; check %.1f s, analysis %.1f s, "
            "ratio %.2f%s%s\n",
            name.c_str(), check.findings.size(), check.framesChecked,
            check.seconds / std::max(check.framesChecked, 1), check.seconds, analysis,
            check.seconds / analysis,
            check.failure.empty() ? "" : ", failed: ", check.failure.c_str());
        for (const CheckFinding& found : check.findings) {
            std::printf(
                "    frame %3d  %4d,%4d %4dx%-4d  confidence %.2f  under the blur %3.0f%%  %s\n",
                found.frame, found.box.x, found.box.y, found.box.width, found.box.height,
                found.confidence,
                100 * UnderBlur(found.box, found.frame, tracker.Tracks(), movie.displaySize),
                OnTrueFace(found.box, movie.faces[found.frame]) ? "on a true face"
                                                                : "no true face");
        }
        std::fflush(stdout);
    };
    std::vector<FaceDetection> detections;
    for (int n = 0; n < setting.networks; ++n) {
        detections.push_back(ChosenDetection(ArchiveNetworks(), kDefaultDetector,
                                             DefaultThreshold(kDefaultDetector)));
    }
    RunPipeline(movie.path.string(), std::move(detections), setting.threadsPerNetwork, options);
}

}  // namespace

int main(int argc, char** argv) {
    const int every = argc > 1 ? std::max(0, std::atoi(argv[1])) : 0;
    std::vector<std::string> names(argv + std::min(argc, 2), argv + argc);
    if (names.empty()) {
        for (const auto& [name, make] : GroundTruthMakers()) {
            if (name != "FourKGroup") names.push_back(name);
        }
    }
    for (const std::string& name : names) {
        if (GroundTruthMakers().count(name) == 0) {
            std::fprintf(stderr, "no movie %s\n", name.c_str());
            return 2;
        }
        Measure(name, every);
    }
    return 0;
}
