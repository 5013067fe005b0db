#include "analysis_pipeline.h"

#include <stdexcept>

#include <opencv2/videoio.hpp>

#include "export_pass.h"
#include "face_detector.h"
#include "utilities.h"

namespace {

// The window's detector settings (ImagePanel::GoAhead and m_confidenceThreshold).
const cv::Size kInputSize(500, 500);
constexpr double kConfidenceThreshold = 0.4;

cv::VideoCapture OpenMovie(const std::string& moviePath)
{
    cv::VideoCapture capture(moviePath, cv::CAP_FFMPEG);
    if (!capture.isOpened()) {
        throw std::runtime_error("cannot open the movie " + moviePath);
    }
    return capture;
}

}  // namespace

PipelineRun RunPipeline(const std::string& moviePath, cv::dnn::Net& net,
                        const PipelineOptions& options)
{
    PipelineRun run;
    run.tracker._init();

    // Analysis, one frame per step of the window's loop.
    cv::VideoCapture capture = OpenMovie(moviePath);
    for (cv::Mat frame; capture.read(frame) && !frame.empty(); frame = cv::Mat()) {
        std::vector<Face> faces;
        std::vector<float> scores;
        DetectFacesWith(net, frame, kInputSize, kConfidenceThreshold, faces, scores);
        NonMaximaSuppress(faces, scores);
        run.boxesPerFrame.push_back(static_cast<int>(faces.size()));
        run.tracker.Update(run.frames, faces, scores);
        if (options.afterAnalysedFrame) {
            options.afterAnalysedFrame(run.frames, run.tracker);
        }
        ++run.frames;
    }
    run.tracker.Correction();

    // Export: a fresh open, so frame indices start at the first frame.
    cv::VideoCapture again = OpenMovie(moviePath);
    cv::Mat frame;
    for (int i = 0; i < run.frames; ++i) {
        again.read(frame);
        if (frame.empty()) {
            continue;
        }
        BlurTracksInFrame(frame, i, run.tracker.m_objects);
        if (options.onExportedFrame) {
            options.onExportedFrame(i, frame);
        }
    }
    return run;
}

int ToggleMaskAt(CentroidTracker& tracker, cv::Point point)
{
    int toggled = 0;
    for (auto& [id, track] : tracker.m_objects) {
        if (track.m_rect.contains(point) && !track.m_hide) {
            track.m_mask = !track.m_mask;
            ++toggled;
        }
    }
    return toggled;
}
