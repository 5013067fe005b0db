#include "analysis_pipeline.h"

#include <stdexcept>

#include <utility>

#include "analysis.h"
#include "export_pass.h"
#include "movie_reader.h"

namespace {

// The window's default blur margin.
constexpr BlurMargin kMargin = BlurMargin::Normal;

void OpenMovie(MovieReader& reader, const std::string& moviePath)
{
    if (!reader.Open(moviePath)) {
        throw std::runtime_error("cannot open the movie " + moviePath);
    }
}

}  // namespace

PipelineRun RunPipeline(const std::string& moviePath, cv::dnn::Net& net,
                        const PipelineOptions& options)
{
    std::vector<FaceDetection> detections;
    detections.push_back(NetworkDetection(net, Analysis::kConfidenceThreshold));
    // Single-threaded, as each network runs in the window on two cores.
    return RunPipeline(moviePath, std::move(detections), 1, options);
}

PipelineRun RunPipeline(const std::string& moviePath, std::vector<FaceDetection> detections,
                        int threadsPerNetwork, const PipelineOptions& options)
{
    PipelineRun run;

    // Analysis, one step per frame as the window's loop takes them.
    Analysis analysis;
    analysis.SetDetections(std::move(detections), threadsPerNetwork);
    if (!analysis.Open(moviePath)) {
        throw std::runtime_error("cannot open the movie " + moviePath);
    }
    for (StepResult step = analysis.Step(); !step.Ends(); step = analysis.Step()) {
        run.boxesPerFrame.push_back(static_cast<int>(analysis.Detections().size()));
        if (options.afterAnalysedFrame) {
            options.afterAnalysedFrame(run.frames, analysis);
        }
        ++run.frames;
    }
    run.tracker = analysis.Tracker();

    // Export: a fresh open, so frame indices start at the first frame.
    MovieReader reader;
    OpenMovie(reader, moviePath);
    cv::Mat frame;
    for (int i = 0; i < run.frames; ++i) {
        if (!reader.Read(frame)) {
            continue;
        }
        BlurTracksInFrame(frame, i, run.tracker.m_objects, kMargin);
        if (options.onExportedFrame) {
            options.onExportedFrame(i, frame);
        }
    }
    return run;
}
