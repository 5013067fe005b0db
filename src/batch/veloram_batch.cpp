// veloram-batch: the window's analysis and export over a list of movies, without a
// window. See HelpText() and packaging/veloram-batch.1.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch_options.h"
#include "usable_cores.h"
#include "batch_plan.h"
#include "batch_run.h"
#include "batch_text.h"
#include "bundle.h"
#include "encryption_key.h"
#include "face_network.h"
#include "common/memory_use.h"
#include "document/project.h"
#include "movie_reader.h"
#include "signal_watch.h"
#include "split_run.h"
#include "tracks_file.h"

namespace {

// The model archive, checked by loading the network once: without the detector no
// face can be hidden, so nothing is worth starting. Empty when it cannot be used.
std::string UsableArchive() {
    const char* archive = GetBundleFilePath("rsrc", "dat");
    if (!archive) {
        Complain(
            _("the face detector's model archive rsrc.dat is missing; no movie can be blurred"));
        return {};
    }
    const std::string path = archive;
    try {
        LoadFaceNetwork(path.c_str(), GetEncryptionKey());
        LoadSmallFaceNetwork(path.c_str(), GetEncryptionKey());
    } catch (const std::exception& error) {
        Complain(Format(_("The face detector could not be loaded: %s"), error.what()));
        return {};
    }
    return path;
}

ProgressDisplay::Mode DisplayMode(const BatchOptions& options) {
    if (options.quiet) return ProgressDisplay::Mode::Quiet;
    return isatty(STDOUT_FILENO) ? ProgressDisplay::Mode::Terminal : ProgressDisplay::Mode::Lines;
}

// Whether a saved copy is all it should be: its report written when asked for, and
// its check, when asked for, run to the end without finding a face. Names what is not
// on the error stream.
bool Vouched(const PlannedMovie& movie, const BlurResult& result) {
    bool vouched = true;
    if (!result.reportFailure.empty()) {
        Complain(Format(_("%s: the report was not written: %s"), movie.source.c_str(),
                        result.reportFailure.c_str()));
        vouched = false;
    }
    if (result.check && (!result.check->findings.empty() || !result.check->failure.empty() ||
                         result.check->stopped)) {
        Complain(Format("%s: %s: %s", movie.source.c_str(), movie.output.c_str(),
                        CheckOutcome(*result.check).c_str()));
        vouched = false;
    }
    return vouched;
}

// Names every failure on the error stream, then the counts on the output.
int Summarise(const std::vector<PlannedMovie>& plan, const std::vector<BlurResult>& results,
              bool quiet, bool interrupted) {
    int done = 0, failed = 0, skipped = 0, stopped = 0, unchecked = 0;
    for (size_t i = 0; i < plan.size(); ++i) {
        if (plan[i].action == PlannedMovie::Action::Skip) {
            ++skipped;
        } else if (plan[i].action == PlannedMovie::Action::Fail) {
            ++failed;
            Complain(
                Format(_("%s: not blurred: %s"), plan[i].source.c_str(), plan[i].reason.c_str()));
        } else if (results[i].status == BlurResult::Status::Failed) {
            ++failed;
            Complain(Format(_("%s: not blurred: %s"), plan[i].source.c_str(),
                            results[i].failure.c_str()));
        } else if (results[i].status == BlurResult::Status::Stopped) {
            ++stopped;
        } else {
            ++done;
            if (!Vouched(plan[i], results[i])) ++unchecked;
        }
    }
    if (!quiet) {
        std::printf("%s\n",
                    Format(_("%d done, %d failed, %d skipped"), done, failed, skipped).c_str());
        if (stopped > 0) {
            std::printf("%s\n", Format(_("%d not done: interrupted"), stopped).c_str());
        }
    }
    if (interrupted) return kInterrupted;
    return failed > 0 || unchecked > 0 ? kSomeFailed : kAllDone;
}

// A project is read before its movie is planned: a damaged one is the run's failure,
// not a copy skipped because it exists.
bool UsableProject(const BatchOptions& options) {
    try {
        CheckWholeMovie(ReadProject(options.project), options.project);
        return true;
    } catch (const ProjectError& error) {
        Complain(
            Format(_("%s: not blurred: %s"), options.movies.front().c_str(),
                   Format(_(ProjectError::Text(error.kind())), error.detail().c_str()).c_str()));
        return false;
    }
}

// How each movie is blurred, its frames in flight sized for jobs movies at once.
BlurOptions BlurSettings(const BatchOptions& options, const std::string& archive, int jobs) {
    BlurOptions blur;
    blur.settings = options.settings;
    blur.detector =
        ChooseDetectorSetting(std::max(UsableCores() / static_cast<unsigned>(jobs), 1u));
    blur.networks = {
        [archive] { return LoadFaceNetwork(archive.c_str(), GetEncryptionKey()); },
        [archive] { return LoadSmallFaceNetwork(archive.c_str(), GetEncryptionKey()); }};
    blur.check = options.check;
    blur.checkAll = options.checkAll;
    blur.report = options.report;
    blur.project = options.project;
    return blur;
}

int Run(const BatchOptions& options, const SignalWatch& signals) {
    // The steps of a split analysis that need no network.
    if (options.planSegments > 0) return RunPlan(options);
    if (options.join) return RunJoin(options);
    const std::string archive = UsableArchive();
    if (archive.empty()) return kSomeFailed;
    if (options.frames) {
        ProgressDisplay display(DisplayMode(options), stdout);
        const int status =
            RunSegment(options, BlurSettings(options, archive, 1), display, signals.StopFlag());
        return signals.Signal() != 0 ? kInterrupted : status;
    }

    if (!options.project.empty() && !UsableProject(options)) return kSomeFailed;

    const std::vector<PlannedMovie> plan =
        PlanMovies(options.movies, options.outputFolder, options.force);
    ProgressDisplay display(DisplayMode(options), stdout);
    for (const PlannedMovie& movie : plan) {
        if (movie.action == PlannedMovie::Action::Skip) {
            display.Note(movie.source + ": " + Format(_("skipped: %s"), movie.reason.c_str()));
        } else if (movie.action == PlannedMovie::Action::Fail) {
            display.Note(movie.source + ": " + Format(_("failed: %s"), movie.reason.c_str()));
        }
    }

    const int jobs = options.jobs > 0 ? options.jobs : DefaultJobs(UsableCores());
    const std::vector<BlurResult> results =
        RunBatch(plan, jobs, BlurSettings(options, archive, jobs), display, signals.StopFlag());

    bool tracksWritten = true;
    if (!options.tracksFile.empty()) {
        try {
            WriteTracksFile(options.tracksFile, TracksJson(plan, results));
        } catch (const std::exception& error) {
            Complain(Format(_("the tracks file was not written: %s"), error.what()));
            tracksWritten = false;
        }
    }
    const int status = Summarise(plan, results, options.quiet, signals.Signal() != 0);
    return status == kAllDone && !tracksWritten ? kSomeFailed : status;
}

}  // namespace

int main(int argc, char** argv) {
    ReturnBigBuffersToTheSystem();
    ShowOnlyFfmpegErrors();
    UseCatalog(FindResourceLayout().catalogs);
    const ParsedCommandLine parsed =
        ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        Complain(parsed.error);
        std::fprintf(stderr, "%s\n", _("Try 'veloram-batch --help' for more information."));
        return kBadUsage;
    }
    if (parsed.options.help) {
        std::fputs(HelpText().c_str(), stdout);
        return kAllDone;
    }
    if (parsed.options.version) {
        std::printf("veloram-batch %s\n", VELORAM_VERSION);
        return kAllDone;
    }
    // Before any other thread exists, so that every thread leaves the signals to it.
    const SignalWatch signals(
        [](int) { Complain(_("interrupted: stopping; finished copies are kept")); });
    return Run(parsed.options, signals);
}
