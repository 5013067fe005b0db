/*
 * Blurs the planned movies on several threads and words each outcome. RunBatch hands out the
 * plan's entries through one shared counter, BlurOne runs a single movie and reports it to the
 * display, and Outcome turns the result into the line shown. The workers share the display and the
 * stop flag, so the display is called from several threads when more than one job runs.
 */
#include "batch_run.h"
#include "usable_cores.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "batch_text.h"
#include "review/finding_places.h"

namespace {

BlurResult BlurOne(const PlannedMovie& movie, const BlurOptions& options, ProgressDisplay& display,
                   const std::atomic<bool>& stop) {
    const int line = display.Add(std::filesystem::path(movie.source).filename().string());
    const auto start = std::chrono::steady_clock::now();
    BlurResult result = BlurMovie(
        movie.source, movie.output, options,
        [&display, line](const BlurProgress& progress) { display.Update(line, progress); }, stop);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    display.Finish(line, Outcome(movie, result, seconds));
    return result;
}

// Frame numbers as runs, counted from 1 as people read them: "12-40, 77, 90-95".
std::string FrameRuns(const std::vector<CheckFinding>& findings) {
    std::string text;
    for (size_t i = 0; i < findings.size();) {
        // A run goes on over the same frame, which may hold several findings, as well as over the
        // next one: frames 11, 11, 12 and 76 give "12-13, 77". This expects the findings in frame
        // order.
        size_t end = i + 1;
        while (end < findings.size() && findings[end].frame - findings[end - 1].frame <= 1) ++end;
        if (!text.empty()) text += ", ";
        text += std::to_string(findings[i].frame + 1);
        if (findings[end - 1].frame != findings[i].frame) {
            text += "-" + std::to_string(findings[end - 1].frame + 1);
        }
        i = end;
    }
    return text;
}

}  // namespace

std::string CheckOutcome(const SaveCheck& check) {
    // The order of these tests matters: an empty list means that no face was found only once a
    // failed or stopped check is ruled out.
    if (!check.failure.empty()) return Format(_("not checked: %s"), check.failure.c_str());
    if (check.stopped) return _("not checked: interrupted");
    if (check.findings.empty()) {
        return Format(_("checked %d frames: no face found"), check.framesChecked);
    }
    // A face is a place over time, as the window's findings count it, not one for each
    // frame it was found in.
    const std::vector<FindingPlace> places = FindingPlaces(check.findings);
    return Format(
        _("checked %d frames: %d faces found outside the blur (%d likely faces), in frames %s"),
        check.framesChecked, static_cast<int>(places.size()), LikelyFaces(places),
        FrameRuns(check.findings).c_str());
}

int DefaultJobs(unsigned cores) {
    // About one job for four cores, halves rounded up: 5 cores give 1, 6 give 2, 16 give 4. For 0
    // cores the division gives 0, which max raises to 1.
    return std::max(1, static_cast<int>((cores + 2) / 4));
}

std::string Outcome(const PlannedMovie& movie, const BlurResult& result, double seconds) {
    switch (result.status) {
    case BlurResult::Status::Failed:
        return Format(_("failed: %s"), result.failure.c_str());
    case BlurResult::Status::Stopped:
        return _("stopped, nothing saved");
    case BlurResult::Status::Done:
        break;
    }
    std::string text = Format(_("done, %d frames in %s, saved as %s"), result.frames,
                              Duration(seconds).c_str(), movie.output.c_str());
    for (const LostStream& lost : result.lost) {
        text += "; " + Format(_("stream %d (%s, %s) could not be kept"), lost.index,
                              _(LostStreamKindName(lost.kind)), lost.codec.c_str());
    }
    if (result.check) text += "; " + CheckOutcome(*result.check);
    return text;
}

std::vector<BlurResult> RunBatch(const std::vector<PlannedMovie>& plan, int jobs,
                                 const BlurOptions& options, ProgressDisplay& display,
                                 const std::atomic<bool>& stop) {
    // One slot for each entry of the plan, in its order. The counter gives an index to one thread
    // only, so the slots are written without a lock; entries not to be blurred keep a default
    // result.
    std::vector<BlurResult> results(plan.size());
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < plan.size(); i = next++) {
            if (plan[i].action != PlannedMovie::Action::Blur) continue;
            // After a stop the remaining movies are still walked through, so that they are marked
            // as stopped and not left with a default result.
            if (stop) {
                results[i].status = BlurResult::Status::Stopped;
                continue;
            }
            results[i] = BlurOne(plan[i], options, display, stop);
        }
    };
    std::vector<std::thread> workers;
    // Counts from 1 because the calling thread does a share itself; with one job no thread is
    // started.
    for (int j = 1; j < jobs; ++j) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    return results;
}
