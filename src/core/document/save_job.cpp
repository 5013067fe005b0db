/*
 * Finishes a save: exports the session's blurred copy, marks the session saved, then checks the
 * copy and writes its report as the settings ask. RunSaveJob drives these steps in that order and
 * gathers their outcomes, while the observer is shown the progress. The report comes last because
 * it includes the check's result.
 */
#include "document/save_job.h"

#include <atomic>
#include <exception>

#include "detect/scale_plan.h"

namespace {

SaveCheck CheckCopy(const Session& session, const std::string& output,
                    const SaveJobSettings& settings, SaveJobObserver& observer) {
    const Analysis& analysis = session.View();
    CheckSettings check;
    check.networks = settings.networks;
    check.detector = settings.detector;
    check.margin = session.Margin();
    if (settings.check == CheckScope::Sampled) {
        check.sample =
            DefaultCheckSample(analysis.Tracks(), analysis.FrameIndex(), session.Picture());
    }
    // An atomic cannot be copied, so CheckSavedMovie sees this very flag; it is set when the
    // observer answers false and not cleared again.
    std::atomic<bool> stop{false};
    return CheckSavedMovie(
        output, session.MoviePath(), analysis.Tracks(), check,
        [&](int done, int total) {
            if (!observer.Checked(done, total)) stop = true;
        },
        stop);
}

}  // namespace

RedactionReport SessionReport(const Session& session, const std::string& output,
                              const std::optional<SaveCheck>& check) {
    // What the tracks were found with, not a choice made since for the next analysis.
    const FaceSettings settings = session.FoundWith();
    RedactionReport report;
    report.movie = session.MoviePath();
    report.output = output;
    report.fps = session.View().Fps();
    report.settings = settings;
    // The report names the size the plan used.
    if (report.settings.smallestFace <= 0) {
        report.settings.smallestFace = DefaultSmallestFace(session.Picture());
    }
    report.tracks = session.View().Tracks();
    report.check = check;
    return report;
}

SaveJobResult RunSaveJob(Session& session, const std::string& output,
                         const SaveJobSettings& settings, SaveJobObserver& observer) {
    SaveJobResult result;
    result.exported = session.Save(output, observer);
    // A stopped export must not mark the session saved, nor lead to a check or report of a copy
    // that was not written.
    if (result.exported.stopped) return result;
    session.MarkSaved(output);
    if (settings.check != CheckScope::Off) {
        result.check = CheckCopy(session, output, settings, observer);
    }
    if (!settings.report) return result;
    const std::string path = ReportPathFor(output);
    try {
        WriteReport(path, ReportCsv(SessionReport(session, output, result.check)));
        // Set once WriteReport has returned, so a result holds a report path or a failure, not
        // both.
        result.report = path;
    } catch (const std::exception& error) {
        result.reportFailure = error.what();
    }
    return result;
}
