#include "blur_movie.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "analysis.h"
#include "batch_text.h"
#include "centroid_tracker.h"
#include "partial_file.h"
#include "session.h"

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

// The window's analysis, frames in flight, run to the movie's end; every track stays
// masked, as nobody is there to unmask one. Returns the picture's size, upright.
cv::Size Analyse(Session& session, const std::string& source, const ProgressReport& progress,
                 const std::atomic<bool>& stop) {
    session.LoadDetector();
    if (!session.Open(source)) throw MovieFailure(_("it cannot be read as a movie"));
    const Analysis& analysis = session.View();
    cv::Size picture;
    for (;;) {
        CheckStop(stop);
        const StepResult step = session.Step();
        switch (step.kind) {
        case StepResult::Kind::Unreadable:
        case StepResult::Kind::NoDetector:  // not reached: the detector was made above
            throw MovieFailure(_("it has no picture that can be read"));
        case StepResult::Kind::DetectorFailed:
            // A frame without its detections could show a face: the movie fails.
            throw MovieFailure(Format(_("the face detector failed on frame %d: %s"),
                                      analysis.FrameIndex() - 1, step.error.c_str()));
        case StepResult::Kind::Finished:
            return picture;
        case StepResult::Kind::Analysed:
        case StepResult::Kind::NewTrack:
            picture = analysis.Frame().size();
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

std::vector<TrackRecord> Records(const std::map<int, Centroid>& tracks) {
    std::vector<TrackRecord> records;
    for (const auto& [id, track] : tracks) {
        TrackRecord record;
        record.id = id;
        record.drawn = track.Drawn();
        for (const auto& [frame, face] : track.Faces()) {
            const bool detected = !face.added && !track.Drawn();
            record.frames.push_back(
                {frame, face.rect,
                 detected ? std::optional<float>(face.confidence) : std::nullopt});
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
        Session session(NetworkDetectors(options.loadNetwork, options.detector, options.threshold),
                        options.detector.threadsPerNetwork);
        session.SetSmallestFace(options.smallestFace);
        session.SetBlurMargin(options.margin);
        result.picture = Analyse(session, source, progress, stop);
        result.frames = session.View().FrameIndex();
        result.fps = session.View().Fps();
        result.tracks = Records(session.View().Tracks());
        // The window's save: re-read, blur every track, write, and put the source's
        // sound around it into output.
        ExportProgress observer(progress, stop);
        const ExportOutcome outcome = session.Save(output, observer);
        if (outcome.stopped) throw Stopped{};
        result.lost = outcome.lost;
        result.status = BlurResult::Status::Done;
    } catch (const Stopped&) {
        result.status = BlurResult::Status::Stopped;
    } catch (const std::exception& error) {
        result.status = BlurResult::Status::Failed;
        result.failure = error.what();
    }
    return result;
}
