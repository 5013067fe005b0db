#include "analysis_pipeline.h"

#include <stdexcept>

#include <utility>

#include "analysis.h"
#include "export_pass.h"
#include "movie_export.h"
#include "movie_reader.h"
#include "test_files.h"

namespace {

// The window's default blur margin.
constexpr BlurMargin kMargin = BlurMargin::Normal;

// Hands each frame the export writes to the test.
class FrameWatcher : public ExportObserver {
public:
    explicit FrameWatcher(const PipelineOptions& options) : m_options(options) {}
    bool FrameWritten(const ExportedFrame& frame) override {
        if (m_options.onExportedFrame) {
            m_options.onExportedFrame(frame.index, frame.picture);
        }
        return true;
    }

private:
    const PipelineOptions& m_options;
};

}  // namespace

PipelineRun RunPipeline(const std::string& moviePath, cv::dnn::Net& net,
                        const PipelineOptions& options) {
    std::vector<FaceDetection> detections;
    detections.push_back(NetworkDetection(net, kConfidenceThreshold));
    // Single-threaded, as each network runs in the window on two cores.
    return RunPipeline(moviePath, std::move(detections), 1, options);
}

PipelineRun RunPipeline(const std::string& moviePath, std::vector<FaceDetection> detections,
                        int threadsPerNetwork, const PipelineOptions& options) {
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

    // The save itself, into a folder of its own that goes with it.
    const TemporaryFolder saved("veloram_pipeline_");
    FrameWatcher watcher(options);
    const std::string savedMovie = (saved.path() / "saved.mp4").string();
    ExportMovie(moviePath, savedMovie, run.tracker.Tracks(), kMargin, run.frames, watcher);
    if (options.afterSave) {
        options.afterSave(savedMovie, run.tracker);
    }
    return run;
}
