#include "blur_movie.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "document/analysis.h"
#include "batch_text.h"
#include "common/face_records.h"
#include "partial_file.h"
#include "project_save.h"
#include "document/save_job.h"
#include "document/session.h"

namespace {

// A failure whose text is already meant for the user.
struct MovieFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The user pressed Ctrl+C (or the job was cancelled).
struct Stopped {};

// Stopped is not a std::exception, so the handlers for failures do not take it for one; each entry
// point catches it by its own clause.
void CheckStop(const std::atomic<bool>& stop) {
    if (stop.load()) throw Stopped{};
}

// The window's analysis, frames in flight, run to the movie's end (or its stretch's)
// from where the session's analysis is.
void RunAnalysis(Session& session, const ProgressReport& progress, const std::atomic<bool>& stop) {
    // Held by reference and read again after each step, so FrameIndex() below follows the session
    // as it advances.
    const Analysis& analysis = session.View();
    const std::optional<ProjectSegment>& stretch = analysis.Segment();
    const int from = stretch ? stretch->readFromIndex : 0;
    // The total counts from the first frame read, which is where progress starts. Reading from
    // index 100 to a last index of 199 gives 100 frames. A negative last index means the movie's
    // end: with 150 frames counted, 50 remain. When the count does not reach past the start, the
    // total is 0, which the progress takes as unknown.
    const int total = !stretch                       ? analysis.FrameCount()
                      : stretch->lastIndex >= 0      ? stretch->lastIndex + 1 - from
                      : analysis.FrameCount() > from ? analysis.FrameCount() - from
                                                     : 0;
    for (;;) {
        // Asked before each step, so a stop waits for one step at most and also works when no
        // progress function was given.
        CheckStop(stop);
        const StepResult step = session.Step();
        switch (step.kind) {
        case StepResult::Kind::Unreadable:
        case StepResult::Kind::NoDetector:  // not reached: the detector was made before
            throw MovieFailure(_("it has no picture that can be read"));
        case StepResult::Kind::DetectorFailed:
            // A frame without its detections could show a face: the movie fails. The
            // frame failed was the last counted, FrameIndex() as people count it.
            throw MovieFailure(Format(_("the face detector failed on frame %d: %s"),
                                      analysis.FrameIndex(), step.error.c_str()));
        case StepResult::Kind::Finished:
            return;
        case StepResult::Kind::Analysed:
        case StepResult::Kind::NewTrack:
            if (progress) {
                // An analysis taken up again from a project reports from where it was, not from 1.
                progress({BlurProgress::Phase::Analysis, analysis.FrameIndex() - from, total});
            }
            break;
        }
    }
}

// A fresh analysis with the command line's settings, where every track stays masked,
// as nobody is there to unmask one.
void Analyse(Session& session, const std::string& source, const BlurOptions& options,
             const ProgressReport& progress, const std::atomic<bool>& stop,
             const std::optional<Stretch>& stretch = std::nullopt) {
    session.ApplySettings(options.settings);
    session.LoadDetector();
    const bool opened = stretch
                            ? session.OpenStretch(source, stretch->firstIndex, stretch->lastIndex)
                            : session.Open(source);
    if (!opened) throw MovieFailure(_("it cannot be read as a movie"));
    RunAnalysis(session, progress, stop);
}

// The project's analysis and choices, its analysis finished first when it was not.
void TakeUpProject(Session& session, const std::string& source, const BlurOptions& options,
                   const ProgressReport& progress, const std::atomic<bool>& stop) {
    // The options' threshold, margin and face settings are not applied to the session on this
    // path.
    OpenProjectIn(session, options.project, source);
    if (!session.View().Complete()) RunAnalysis(session, progress, stop);
}

// Reports the job's frames and stops it when asked.
class JobProgress : public SaveJobObserver {
public:
    // Keeps references, not copies: the progress function and the stop flag must outlive the
    // observer. BlurMovie's own parameters do.
    JobProgress(const ProgressReport& progress, const std::atomic<bool>& stop)
        : m_progress(progress), m_stop(stop) {}
    // The index counts from 0, so the first frame reports 1 done. Returning false asks the job to
    // stop.
    bool FrameWritten(const ExportedFrame& frame) override {
        if (m_progress) m_progress({BlurProgress::Phase::Export, frame.index + 1, frame.total});
        return !m_stop.load();
    }
    bool PictureComplete() override { return !m_stop.load(); }
    bool Checked(int done, int total) override {
        if (m_progress) m_progress({BlurProgress::Phase::Check, done, total});
        return !m_stop.load();
    }

private:
    const ProgressReport& m_progress;
    const std::atomic<bool>& m_stop;
};

// Copies out the tracks the saved movie blurs, ordered by id as the map keeps them; a track that
// was unmasked is left out.
std::vector<TrackRecord> Records(const std::map<int, Centroid>& tracks) {
    std::vector<TrackRecord> records;
    for (const auto& [id, track] : tracks) {
        if (!track.Blurred()) continue;
        TrackRecord record;
        record.id = id;
        record.drawn = track.Drawn();
        for (const auto& [frame, face] : track.Faces()) {
            // Only a face the detector found has a confidence to report. Frames of a drawn track
            // get none, and neither do added ones.
            const bool detected = !face.added && !track.Drawn();
            record.frames.push_back(
                {frame, face.rect,
                 detected ? std::optional<float>(face.confidence) : std::nullopt});
        }
        records.push_back(std::move(record));
    }
    return records;
}

SaveJobSettings JobSettings(const BlurOptions& options) {
    SaveJobSettings settings;
    // checkAll only widens a check that was asked for; without check it has no effect.
    settings.check = !options.check     ? CheckScope::Off
                     : options.checkAll ? CheckScope::EveryFrame
                                        : CheckScope::Sampled;
    settings.report = options.report;
    settings.networks = options.networks;
    settings.detector = options.detector;
    return settings;
}

}  // namespace

// The result starts as Failed and becomes Done only after the save job has returned without a
// stopped export.
BlurResult BlurMovie(const std::string& source, const std::string& output,
                     const BlurOptions& options, const ProgressReport& progress,
                     const std::atomic<bool>& stop) {
    BlurResult result;
    try {
        // Hours of analysis are not spent on a movie whose copy cannot be written.
        { const PartialFile probe(output); }
        // Made inside the try block, so an exception while setting up the session also ends as a
        // failed result.
        Session session(NetworkDetectors(options.networks, options.detector),
                        options.detector.threadsPerNetwork);
        if (options.project.empty()) {
            Analyse(session, source, options, progress, stop);
        } else {
            TakeUpProject(session, source, options, progress, stop);
        }
        // Filled in before the save, so a result whose export then fails or is stopped still tells
        // the picture size, frame count and tracks.
        result.picture = session.Picture();
        result.frames = session.View().FrameIndex();
        result.fps = session.View().Fps();
        result.tracks = Records(session.View().Tracks());
        // The window's save job: export, check, report.
        JobProgress observer(progress, stop);
        const SaveJobResult job = RunSaveJob(session, output, JobSettings(options), observer);
        // The job reports a stopped export as a flag; throwing here gives it the same ending as a
        // stop during the analysis. A stop during the check does not count: the copy is there, the
        // status becomes Done and the check itself tells it was interrupted.
        if (job.exported.stopped) throw Stopped{};
        result.lost = job.exported.lost;
        result.status = BlurResult::Status::Done;
        result.check = job.check;
        result.report = job.report;
        result.reportFailure = job.reportFailure;
    } catch (const Stopped&) {
        result.status = BlurResult::Status::Stopped;
    } catch (const std::exception& error) {
        result.status = BlurResult::Status::Failed;
        // The texts of MovieFailure arrive here too, already translated.
        result.failure = error.what();
    }
    return result;
}

// Shares Analyse with BlurMovie, but passes the stretch and never starts a save job, so the
// result's tracks, check and report stay empty.
BlurResult AnalyseSegment(const std::string& source, const Stretch& stretch,
                          const std::string& projectOut, const BlurOptions& options,
                          const ProgressReport& progress, const std::atomic<bool>& stop) {
    BlurResult result;
    try {
        // Hours of analysis are not spent on a project that cannot be written.
        { const PartialFile probe(projectOut); }
        Session session(NetworkDetectors(options.networks, options.detector),
                        options.detector.threadsPerNetwork);
        Analyse(session, source, options, progress, stop, stretch);
        // Taken only after the analysis has run through; a stop or failure before this leaves by
        // exception and no project is written.
        const Project segment = session.ToProject();
        WriteProject(projectOut, segment);
        result.picture = session.Picture();
        // FrameIndex() counts from the movie's start, so the frames before the stretch's first
        // read are taken off: 200 with a start at 100 gives 100 frames.
        result.frames = session.View().FrameIndex() - segment.segment->readFromIndex;
        result.fps = session.View().Fps();
        result.status = BlurResult::Status::Done;
    } catch (const Stopped&) {
        result.status = BlurResult::Status::Stopped;
    } catch (const ProjectError& error) {
        result.status = BlurResult::Status::Failed;
        // A ProjectError carries a kind and a detail, not a finished sentence, so the translated
        // text for its kind is used as the format for the detail.
        result.failure = Format(_(ProjectError::Text(error.kind())), error.detail().c_str());
    } catch (const std::exception& error) {
        result.status = BlurResult::Status::Failed;
        result.failure = error.what();
    }
    return result;
}
