#include "analysis_pipeline.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include "common/blur_margin.h"
#include "save/movie_export.h"
#include "track/movie_stretch.h"
#include "document/segment_join.h"
#include "test_files.h"

namespace {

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

// A factory that hands over the given detections once: the session asks for them at
// its first load, and a save gives them back only after the last step.
DetectorFactory HandOver(std::vector<FaceDetection> detections) {
    auto kept = std::make_shared<std::vector<FaceDetection>>(std::move(detections));
    return [kept](int, Detector, double) { return std::exchange(*kept, {}); };
}

// The same detections for every session: the stretches run one after another.
DetectorFactory Lend(std::vector<FaceDetection> detections) {
    return [detections](int, Detector, double) { return detections; };
}

// Each stretch analysed on its own, the segments joined, the whole opened for the save.
void AnalyseInSegments(Session& whole, const std::string& moviePath,
                       const std::vector<FaceDetection>& detections, int threadsPerNetwork,
                       const std::vector<int>& starts, PipelineRun& run) {
    std::vector<SegmentFile> segments;
    for (size_t i = 0; i <= starts.size(); ++i) {
        const int first = i == 0 ? 0 : starts[i - 1];
        const int last = i < starts.size() ? starts[i] - 1 : -1;
        Session segment(Lend(detections), threadsPerNetwork);
        segment.LoadDetector();
        if (!segment.OpenStretch(moviePath, first, last)) {
            throw std::runtime_error("cannot open the movie " + moviePath);
        }
        while (!segment.Step().Ends()) {}
        segments.push_back({"segment " + std::to_string(i + 1), segment.ToProject()});
    }
    run.joined = JoinSegments(std::move(segments));
    run.frames = run.joined.analysis.frames;
    if (!whole.OpenProject(run.joined, moviePath)) {
        throw std::runtime_error("cannot open the joined project of " + moviePath);
    }
}

// Saves the session as the window's File > Save does, handing each frame to the test.
PipelineRun SaveAndWatch(Session& session, const PipelineOptions& options, PipelineRun& run) {
    run.tracker = session.View().Tracker();
    // The save itself, into a folder of its own that goes with it.
    const TemporaryFolder saved("veloram_pipeline_");
    FrameWatcher watcher(options);
    const std::string savedMovie = (saved.path() / "saved.mp4").string();
    session.Save(savedMovie, watcher);
    if (options.afterSave) {
        options.afterSave(savedMovie, run.tracker);
    }
    return std::move(run);
}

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

    if (!options.segmentStarts.empty()) {
        Session whole;
        AnalyseInSegments(whole, moviePath, detections, threadsPerNetwork, options.segmentStarts,
                          run);
        return SaveAndWatch(whole, options, run);
    }
    // Analysis, one step per frame as the window's loop takes them.
    Session session(HandOver(std::move(detections)), threadsPerNetwork);
    session.LoadDetector();
    if (!session.Open(moviePath)) {
        throw std::runtime_error("cannot open the movie " + moviePath);
    }
    for (StepResult step = session.Step(); !step.Ends(); step = session.Step()) {
        run.boxesPerFrame.push_back(static_cast<int>(session.View().Detections().size()));
        if (options.afterAnalysedFrame) {
            options.afterAnalysedFrame(run.frames, session);
        }
        ++run.frames;
    }
    return SaveAndWatch(session, options, run);
}
