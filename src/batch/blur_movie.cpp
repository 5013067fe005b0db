#include "blur_movie.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "analysis.h"
#include "batch_text.h"
#include "centroid_tracker.h"
#include "movie_export.h"
#include "partial_file.h"

namespace {

// A failure whose text is already meant for the user.
struct MovieFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The user pressed Ctrl+C (or the job was cancelled).
struct Stopped {};

void CheckStop(const std::atomic<bool>& stop) {
    if (stop.load()) throw Stopped{};
}

// The tracks after the whole movie.
struct AnalysedMovie {
    std::map<int, Centroid> tracks;
    int frames = 0;
    cv::Size picture;
    double fps = 0;
};

// The window's analysis, frames in flight, run to the movie's end; every track stays
// masked, as nobody is there to unmask one.
AnalysedMovie Analyse(const std::string& source, const BlurOptions& options,
                      const ProgressReport& progress, const std::atomic<bool>& stop) {
    Analysis analysis;
    std::vector<FaceDetection> detections;
    for (int i = 0; i < std::max(options.detector.networks, 1); ++i) {
        detections.push_back(
            NetworkDetection(options.loadNetwork(), options.threshold, options.smallestFace));
    }
    analysis.SetDetections(std::move(detections), options.detector.threadsPerNetwork);
    if (!analysis.Open(source)) throw MovieFailure(_("it cannot be read as a movie"));
    AnalysedMovie movie;
    movie.fps = analysis.Fps();
    for (;;) {
        CheckStop(stop);
        const StepResult step = analysis.Step();
        switch (step.kind) {
        case StepResult::Kind::Unreadable:
        case StepResult::Kind::NoDetector:  // not reached: the detections were given
            throw MovieFailure(_("it has no picture that can be read"));
        case StepResult::Kind::DetectorFailed:
            // A frame without its detections could show a face: the movie fails.
            throw MovieFailure(Format(_("the face detector failed on frame %d: %s"),
                                      analysis.FrameIndex() - 1, step.error.c_str()));
        case StepResult::Kind::Finished:
            movie.tracks = analysis.Tracks();
            movie.frames = analysis.FrameIndex();
            return movie;
        case StepResult::Kind::Analysed:
        case StepResult::Kind::NewTrack:
            movie.picture = analysis.Frame().size();
            if (progress) {
                progress(
                    {BlurProgress::Phase::Analysis, analysis.FrameIndex(), analysis.FrameCount()});
            }
            break;
        }
    }
}

// Reports the export's frames and stops it when asked.
class ExportProgress : public ExportObserver {
public:
    ExportProgress(const ProgressReport& progress, const std::atomic<bool>& stop)
        : m_progress(progress), m_stop(stop) {}
    bool FrameWritten(const ExportedFrame& frame) override {
        if (m_progress) m_progress({BlurProgress::Phase::Export, frame.index + 1, frame.total});
        return !m_stop.load();
    }
    bool PictureComplete() override { return !m_stop.load(); }

private:
    const ProgressReport& m_progress;
    const std::atomic<bool>& m_stop;
};

// The window's save: re-read, blur every track, write, and put the source's sound
// around it into output.
std::vector<LostStream> Export(const std::string& source, const std::string& output,
                               const AnalysedMovie& movie, const BlurOptions& options,
                               const ProgressReport& progress, const std::atomic<bool>& stop) {
    ExportProgress observer(progress, stop);
    const ExportOutcome outcome =
        ExportMovie(source, output, movie.tracks, options.margin, movie.frames, observer);
    if (outcome.stopped) throw Stopped{};
    return outcome.lost;
}

std::vector<TrackRecord> Records(const AnalysedMovie& movie) {
    std::vector<TrackRecord> records;
    for (const auto& [id, track] : movie.tracks) {
        TrackRecord record;
        record.id = id;
        for (const auto& [frame, face] : track.Faces()) {
            record.frames.push_back(
                {frame, face.rect,
                 face.added ? std::nullopt : std::optional<float>(face.confidence)});
        }
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace

BlurResult BlurMovie(const std::string& source, const std::string& output,
                     const BlurOptions& options, const ProgressReport& progress,
                     const std::atomic<bool>& stop) {
    BlurResult result;
    try {
        // Hours of analysis are not spent on a movie whose copy cannot be written.
        { const PartialFile probe(output); }
        const AnalysedMovie movie = Analyse(source, options, progress, stop);
        result.frames = movie.frames;
        result.picture = movie.picture;
        result.fps = movie.fps;
        result.tracks = Records(movie);
        result.lost = Export(source, output, movie, options, progress, stop);
        result.status = BlurResult::Status::Done;
    } catch (const Stopped&) {
        result.status = BlurResult::Status::Stopped;
    } catch (const std::exception& error) {
        result.status = BlurResult::Status::Failed;
        result.failure = error.what();
    }
    return result;
}
