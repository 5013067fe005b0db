#include "blur_movie.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "analysis.h"
#include "batch_text.h"
#include "centroid_tracker.h"
#include "partial_file.h"
#include "project_save.h"
#include "redaction_report.h"
#include "save_check.h"
#include "scale_plan.h"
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

// The window's analysis, frames in flight, run to the movie's end from where the
// session's analysis is. Returns the picture's size, upright (empty when no frame was
// left to analyse).
cv::Size RunAnalysis(Session& session, const ProgressReport& progress,
                     const std::atomic<bool>& stop) {
    const Analysis& analysis = session.View();
    cv::Size picture;
    for (;;) {
        CheckStop(stop);
        const StepResult step = session.Step();
        switch (step.kind) {
        case StepResult::Kind::Unreadable:
        case StepResult::Kind::NoDetector:  // not reached: the detector was made before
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

// The settings the copy is made with, and the picture's size.
struct Made {
    RedactionSettings settings;
    cv::Size picture;
};

// A fresh analysis with the command line's settings, where every track stays masked,
// as nobody is there to unmask one.
Made Analyse(Session& session, const std::string& source, const BlurOptions& options,
             const ProgressReport& progress, const std::atomic<bool>& stop) {
    session.SetSmallestFace(options.smallestFace);
    session.SetDetector(options.faceDetector);
    session.SetBlurMargin(options.margin);
    session.LoadDetector();
    if (!session.Open(source)) throw MovieFailure(_("it cannot be read as a movie"));
    return {{options.threshold, options.margin, options.smallestFace, options.faceDetector},
            RunAnalysis(session, progress, stop)};
}

// The project's analysis and choices, its analysis finished first when it was not.
Made TakeUpProject(Session& session, const std::string& source, const BlurOptions& options,
                   const ProgressReport& progress, const std::atomic<bool>& stop) {
    const OpenedProject project =
        OpenProjectIn(session, options.project, source, [&options](double threshold) {
            return NetworkDetectors(options.networks, options.detector, threshold);
        });
    Made made{{project.settings.threshold, project.settings.margin, project.settings.smallestFace,
               project.settings.detector},
              project.picture};
    if (!session.View().Complete()) {
        const cv::Size analysed = RunAnalysis(session, progress, stop);
        if (!analysed.empty()) made.picture = analysed;
    }
    return made;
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
        if (!track.Blurred()) continue;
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

// The check of the saved copy, with the detectors the analysis had, and its report.
void CheckAndReport(const Session& session, const std::string& source, const std::string& output,
                    const BlurOptions& options, const Made& made, const ProgressReport& progress,
                    const std::atomic<bool>& stop, BlurResult& result) {
    const std::map<int, Centroid>& tracks = session.View().Tracks();
    if (options.check) {
        CheckSettings settings;
        settings.networks = options.networks;
        settings.detector = options.detector;
        if (!options.checkAll) {
            settings.sample = DefaultCheckSample(tracks, session.View().FrameIndex(), made.picture);
        }
        result.check = CheckSavedMovie(
            output, source, tracks, settings,
            [&progress](int done, int total) {
                if (progress) progress({BlurProgress::Phase::Check, done, total});
            },
            stop);
    }
    if (!options.report) return;
    RedactionReport report{source,        output, session.View().Fps(),
                           made.settings, tracks, result.check};
    if (report.settings.smallestFace <= 0) {
        report.settings.smallestFace = DefaultSmallestFace(made.picture);
    }
    const std::string path = ReportPathFor(output);
    try {
        WriteReport(path, ReportCsv(report));
        result.report = path;
    } catch (const std::exception& error) {
        result.reportFailure = error.what();
    }
}

}  // namespace

BlurResult BlurMovie(const std::string& source, const std::string& output,
                     const BlurOptions& options, const ProgressReport& progress,
                     const std::atomic<bool>& stop) {
    BlurResult result;
    try {
        // Hours of analysis are not spent on a movie whose copy cannot be written.
        { const PartialFile probe(output); }
        Session session(NetworkDetectors(options.networks, options.detector, options.threshold),
                        options.detector.threadsPerNetwork);
        const Made made = options.project.empty()
                              ? Analyse(session, source, options, progress, stop)
                              : TakeUpProject(session, source, options, progress, stop);
        result.picture = made.picture;
        result.frames = session.View().FrameIndex();
        result.fps = session.View().Fps();
        result.tracks = Records(session.View().Tracks());
        // The window's save: re-read, blur every track chosen, write, and put the
        // source's sound around it into output.
        ExportProgress observer(progress, stop);
        const ExportOutcome outcome = session.Save(output, observer);
        if (outcome.stopped) throw Stopped{};
        result.lost = outcome.lost;
        result.status = BlurResult::Status::Done;
        CheckAndReport(session, source, output, options, made, progress, stop, result);
    } catch (const Stopped&) {
        result.status = BlurResult::Status::Stopped;
    } catch (const std::exception& error) {
        result.status = BlurResult::Status::Failed;
        result.failure = error.what();
    }
    return result;
}
