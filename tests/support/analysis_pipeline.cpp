#include "analysis_pipeline.h"

#include <stdexcept>

#include "analysis_step.h"
#include "export_pass.h"
#include "face_detector.h"
#include "movie_export.h"
#include "movie_reader.h"
#include "shot_change.h"
#include "test_files.h"

namespace {

// The window's detector threshold (ImagePanel::m_confidenceThreshold) and its default
// blur margin.
constexpr double kConfidenceThreshold = 0.4;
constexpr BlurMargin kMargin = BlurMargin::Normal;

void OpenMovie(MovieReader& reader, const std::string& moviePath)
{
    if (!reader.Open(moviePath)) {
        throw std::runtime_error("cannot open the movie " + moviePath);
    }
}

// Hands each frame the export writes to the test.
class FrameWatcher : public ExportObserver {
public:
    explicit FrameWatcher(const PipelineOptions& options) : m_options(options) {}
    bool FrameWritten(const ExportedFrame& frame) override
    {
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
                        const PipelineOptions& options)
{
    PipelineRun run;
    run.tracker._init();

    // Analysis, one frame per step of the window's loop.
    MovieReader reader;
    OpenMovie(reader, moviePath);
    ShotChangeDetector shots;
    cv::Size picture;
    for (cv::Mat frame; reader.Read(frame);) {
        std::vector<Face> faces;
        std::vector<float> scores;
        DetectFacesInFrame(net, frame, run.frames, kConfidenceThreshold, faces, scores);
        FollowFaces(run.frames, frame, faces, scores, shots, run.tracker);
        run.boxesPerFrame.push_back(static_cast<int>(faces.size()));
        if (options.afterAnalysedFrame) {
            options.afterAnalysedFrame(run.frames, run.tracker);
        }
        picture = frame.size();
        ++run.frames;
    }
    run.tracker.Correction(picture);

    // The save itself, into a folder of its own that goes with it.
    const TemporaryFolder saved("veloram_pipeline_");
    FrameWatcher watcher(options);
    ExportMovie(moviePath, (saved.path() / "saved.mp4").string(), run.tracker.m_objects, kMargin,
                run.frames, watcher);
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
