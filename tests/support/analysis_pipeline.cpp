#include "analysis_pipeline.h"

#include <stdexcept>

#include "analysis_step.h"
#include "export_pass.h"
#include "face_detector.h"
#include "movie_reader.h"
#include "shot_change.h"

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

    // Export: a fresh open, so frame indices start at the first frame.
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
