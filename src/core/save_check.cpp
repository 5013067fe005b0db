#include "save_check.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "export_pass.h"
#include "face_detector.h"
#include "frame_light.h"
#include "movie_reader.h"
#include "utilities.h"

namespace {

// Drops the boxes a tiled level found that are wider than the faces it is meant for
// (its overlap, in network pixels): the coarser levels see such a face at a scale
// where the network is reliable. Enlarged that much, the faceless ground-truth movie's
// helmet was a face at 0.5 to 0.92 in 10 of 20 frames, boxes 52 to 237 network pixels
// wide at a level meant for faces up to 48.
void KeepLevelsFaces(const PlanLevel& level, std::vector<Detection>& found, size_t from) {
    if (level.overlap <= 0 || level.tiles.empty()) return;
    const double toNetwork = static_cast<double>(level.input.width) / level.tiles[0].width;
    found.erase(std::remove_if(found.begin() + static_cast<std::ptrdiff_t>(from), found.end(),
                               [&](const Detection& detection) {
                                   return detection.box.width * toNetwork > level.overlap;
                               }),
                found.end());
}

// One worker's detector: the analysis's plan for the saved picture at the check's
// smallest face, each level kept to its faces, the levels' overlapping boxes
// suppressed so that one face is one finding. The close-up pass runs on every fourth
// frame, as in the analysis: a close-up lasts longer than that.
FaceDetection CheckDetection(cv::dnn::Net net, const CheckSettings& settings) {
    const double threshold = settings.threshold;
    const int smallestFace = settings.smallestFace;
    const int every = std::max(settings.every, 1);
    cv::Size planned;
    ScalePlan plan;
    return [net, threshold, smallestFace, every, planned, plan](
               const cv::Mat& image, int index, std::vector<Detection>& found) mutable {
        if (index % every != 0 || image.empty()) return;
        if (image.size() != planned) {
            planned = image.size();
            plan = PlanScales(planned, smallestFace);
        }
        const cv::Mat curve = LightCurve(image);
        for (const PlanLevel& level : plan.levels) {
            if (index % level.every != 0) continue;
            const size_t from = found.size();
            DetectFacesInLevel(net, image, level, curve, threshold, found);
            KeepLevelsFaces(level, found, from);
        }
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

// Variance of the grey picture's Laplacian: how much fine detail it holds.
double Detail(const cv::Mat& picture) {
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    cv::Mat laplacian;
    // A float result keeps the negative responses, which an 8-bit one would cut to 0.
    cv::Laplacian(grey, laplacian, CV_32F);
    cv::Scalar mean;
    cv::Scalar deviation;
    cv::meanStdDev(laplacian, mean, deviation);
    return deviation[0] * deviation[0];
}

void CheckFrames(MovieReader& reader, MovieReader& original, const std::map<int, Centroid>& tracks,
                 const CheckSettings& settings, const CheckProgress& progress,
                 const std::atomic<bool>& stop, SaveCheck& check) {
    const double fps = ExportFrameRate(reader.Fps());
    const int total = reader.FrameCount();
    const int every = std::max(settings.every, 1);
    cv::Mat source;
    int sourceIndex = -1;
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
        // The source's frame of the same index, read in step.
        while (sourceIndex < frame->index && original.Read(source)) ++sourceIndex;
        if (sourceIndex != frame->index) source.release();
        if (frame->index % every == 0) ++check.framesChecked;
        for (const Detection& found : frame->detections) {
            if (LeftVisible(found.box, frame->index, tracks, frame->image.size())) continue;
            if (KeptDetail(source, frame->image, found.box) < kKeptDetail) continue;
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
        // The normal margin is used whatever margin the save had, and only a track with a face on
        // this very frame counts. The centre decides, so the two boxes need not match in size.
        if (WithMargin(face->second.rect, BlurMargin::Normal, picture).contains(centre)) {
            return true;
        }
    }
    return false;
}

double KeptDetail(const cv::Mat& source, const cv::Mat& saved, const cv::Rect& box) {
    const cv::Rect picture(cv::Point(), saved.size());
    const cv::Size2d core(box.width * kDetailCore, box.height * kDetailCore);
    const cv::Rect middle = cv::Rect(cvRound(box.x + (box.width - core.width) / 2),
                                     cvRound(box.y + (box.height - core.height) / 2),
                                     cvRound(core.width), cvRound(core.height)) &
                            picture;
    if (middle.area() < 4 || source.size() != saved.size()) return 1.0;
    const double before = Detail(source(middle));
    return before > 0 ? Detail(saved(middle)) / before : 1.0;
}

SaveCheck CheckSavedMovie(const std::string& saved, const std::string& source,
                          const std::map<int, Centroid>& tracks, const CheckSettings& settings,
                          const CheckProgress& progress, const std::atomic<bool>& stop) {
    const auto start = std::chrono::steady_clock::now();
    SaveCheck check;
    try {
        MovieReader reader;
        if (!reader.Open(saved)) throw std::runtime_error("the saved movie cannot be read");
        MovieReader original;
        if (!original.Open(source)) throw std::runtime_error("the source movie cannot be read");
        CheckFrames(reader, original, tracks, settings, progress, stop, check);
        // A check that looked at no frame counts as failed, as its empty findings would otherwise
        // read as a movie without faces. A stopped one is exempt.
        if (!check.stopped && check.framesChecked == 0) {
            throw std::runtime_error("the saved movie has no picture that can be read");
        }
    } catch (const std::exception& error) {
        // Errors end up as text in the result instead of reaching the caller; findings made before
        // the error stay in it.
        check.failure = error.what();
    }
    check.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return check;
}
