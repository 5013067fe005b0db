#include "save_check.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "export_pass.h"
#include "face_detector.h"
#include "movie_reader.h"
#include "utilities.h"

namespace {

// Every level of the plan on every frame: the analysis runs its coarse pass on every
// fourth frame only, as its tracks carry a close-up between, but the check judges each
// frame alone.
ScalePlan EveryFramePlan(cv::Size picture, int smallestFace) {
    ScalePlan plan = PlanScales(picture, smallestFace);
    for (PlanLevel& level : plan.levels) level.every = 1;
    return plan;
}

// One worker's detector: the plan for the saved picture, its levels' overlapping boxes
// suppressed so that one face is one finding.
FaceDetection CheckDetection(cv::dnn::Net net, const CheckSettings& settings) {
    const double threshold = settings.threshold;
    const int smallestFace = settings.smallestFace;
    const int every = std::max(settings.every, 1);
    cv::Size planned;
    ScalePlan plan;
    return [net, threshold, smallestFace, every, planned, plan](
               const cv::Mat& image, int index, std::vector<Detection>& found) mutable {
        if (index % every != 0) return;
        if (image.size() != planned) {
            planned = image.size();
            plan = EveryFramePlan(planned, smallestFace);
        }
        DetectFacesInFrame(net, image, plan, index, threshold, found);
        NonMaximaSuppress(found);
    };
}

std::vector<FaceDetection> CheckDetections(const CheckSettings& settings) {
    if (!settings.loadNetwork) throw std::invalid_argument("the check has no face network");
    std::vector<FaceDetection> detections;
    for (int n = 0; n < std::max(settings.detector.networks, 1); ++n) {
        detections.push_back(CheckDetection(settings.loadNetwork(), settings));
    }
    return detections;
}

void CheckFrames(MovieReader& reader, const std::map<int, Centroid>& tracks,
                 const CheckSettings& settings, const CheckProgress& progress,
                 const std::atomic<bool>& stop, SaveCheck& check) {
    const double fps = ExportFrameRate(reader.Fps());
    const int total = reader.FrameCount();
    const int every = std::max(settings.every, 1);
    DetectionPipeline pipeline([&reader](cv::Mat& frame) { return reader.Read(frame); },
                               CheckDetections(settings), settings.detector.threadsPerNetwork);
    for (;;) {
        if (stop.load()) {
            check.stopped = true;
            return;
        }
        const std::optional<DetectedFrame> frame = pipeline.Next();
        if (!frame) return;
        if (!frame->error.empty()) {
            throw std::runtime_error("the face detector failed on frame " +
                                     std::to_string(frame->index) + ": " + frame->error);
        }
        if (frame->index % every == 0) ++check.framesChecked;
        for (const Detection& found : frame->detections) {
            if (LeftVisible(found.box, frame->index, tracks, frame->image.size())) continue;
            check.findings.push_back(
                {frame->index, frame->index / fps, found.box, found.confidence});
        }
        if (progress) progress(frame->index + 1, total);
    }
}

}  // namespace

bool LeftVisible(const cv::Rect& found, int frame, const std::map<int, Centroid>& tracks,
                 cv::Size picture) {
    const cv::Point centre = RectCentre(found);
    for (const auto& [id, track] : tracks) {
        if (track.Blurred()) continue;
        const auto face = track.Faces().find(frame);
        if (face == track.Faces().end()) continue;
        if (WithMargin(face->second.rect, BlurMargin::Normal, picture).contains(centre)) {
            return true;
        }
    }
    return false;
}

SaveCheck CheckSavedMovie(const std::string& saved, const std::map<int, Centroid>& tracks,
                          const CheckSettings& settings, const CheckProgress& progress,
                          const std::atomic<bool>& stop) {
    const auto start = std::chrono::steady_clock::now();
    SaveCheck check;
    try {
        MovieReader reader;
        if (!reader.Open(saved)) throw std::runtime_error("the saved movie cannot be read");
        CheckFrames(reader, tracks, settings, progress, stop, check);
        if (!check.stopped && check.framesChecked == 0) {
            throw std::runtime_error("the saved movie has no picture that can be read");
        }
    } catch (const std::exception& error) {
        check.failure = error.what();
    }
    check.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return check;
}
