/*
 * Plans the stretches of a long movie, analyses one stretch into a project file, or joins such
 * files into one project, and turns each outcome into an exit status. The three entry points share
 * no state: what one leaves for the next is the printed stretches or the project files. Analysis
 * is left to AnalyseSegment and joining to JoinSegments, while failures are explained on the error
 * stream.
 */
#include "split_run.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "batch_text.h"
#include "frame_seeker.h"
#include "movie_reader.h"
#include "document/project.h"
#include "document/segment_join.h"

namespace {

// The frames the movie claims, else those its packets count; -1 when it cannot be read.
int MovieFrames(const std::string& path) {
    MovieReader reader;
    if (!reader.Open(path)) return -1;
    // A claimed count is taken as it is; the seeker is opened only when the claim is zero or less.
    if (reader.FrameCount() > 0) return reader.FrameCount();
    FrameSeeker seeker;
    return seeker.Open(path) ? seeker.FrameCount() : -1;
}

// Indexes count from 0 and include the last, so 0 and 99 read "frames 1 to 100"; a negative last
// index means an open end.
std::string FramesText(const Stretch& stretch) {
    return stretch.lastIndex < 0
               ? Format(_("frames %d to the end"), stretch.firstIndex + 1)
               : Format(_("frames %d to %d"), stretch.firstIndex + 1, stretch.lastIndex + 1);
}

}  // namespace

int RunPlan(const BatchOptions& options) {
    const std::string& movie = options.movies.front();
    const int frames = MovieFrames(movie);
    if (frames < 0) {
        Complain(
            Format(_("%s: not planned: %s"), movie.c_str(), _("it cannot be read as a movie")));
        return kSomeFailed;
    }
    // Standard output gets the stretches alone, so a script can read it line by line.
    for (const Stretch& stretch : PlanStretches(frames, options.planSegments)) {
        std::printf("%s\n", StretchText(stretch).c_str());
    }
    return kAllDone;
}

int RunSegment(const BatchOptions& options, const BlurOptions& blur, ProgressDisplay& display,
               const std::atomic<bool>& stop) {
    // options.frames must hold a stretch and options.movies a movie, as neither is checked here.
    const std::string& movie = options.movies.front();
    const int line = display.Add(std::filesystem::u8path(movie).filename().u8string() + ", " +
                                 FramesText(*options.frames));
    const auto start = std::chrono::steady_clock::now();
    const BlurResult result = AnalyseSegment(
        movie, *options.frames, options.projectOut, blur,
        [&display, line](const BlurProgress& progress) { display.Update(line, progress); }, stop);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    switch (result.status) {
    case BlurResult::Status::Done:
        display.Finish(line, Format(_("done, %d frames in %s, analysed into %s"), result.frames,
                                    Duration(seconds).c_str(), options.projectOut.c_str()));
        return kAllDone;
    case BlurResult::Status::Stopped:
        display.Finish(line, _("stopped, nothing saved"));
        return kInterrupted;
    case BlurResult::Status::Failed:
        break;
    }
    display.Finish(line, Format(_("failed: %s"), result.failure.c_str()));
    // Said here as well because a quiet display drops the line above, and the reason would be
    // lost.
    Complain(Format(_("%s: %s not analysed: %s"), movie.c_str(),
                    FramesText(*options.frames).c_str(), result.failure.c_str()));
    return kSomeFailed;
}

int RunJoin(const BatchOptions& options) {
    std::vector<SegmentFile> segments;
    try {
        for (const std::string& path : options.movies) {
            // The first project that cannot be read ends the join before anything is written.
            segments.push_back({path, ReadProject(path)});
        }
    } catch (const ProjectError& error) {
        Complain(
            Format(_("not joined: %s"),
                   Format(_(ProjectError::Text(error.kind())), error.detail().c_str()).c_str()));
        return kBadUsage;
    }
    // Counted now, since the move below gives the segments away and the summary still needs their
    // number.
    const size_t count = segments.size();
    Project whole;
    try {
        whole = JoinSegments(std::move(segments));
    } catch (const JoinError& error) {
        Complain(Format(_("not joined: %s"),
                        Format(_(JoinError::Text(error.kind())), error.detail().c_str()).c_str()));
        return kBadUsage;
    }
    try {
        WriteProject(options.projectOut, whole);
    } catch (const ProjectError& error) {
        Complain(Format(_(ProjectError::Text(error.kind())), error.detail().c_str()));
        // Unlike the two failures above, which lie in the projects given, this one is in the
        // writing, hence the other status.
        return kSomeFailed;
    }
    if (!options.quiet) {
        std::printf("%s\n", Format(_("%d segments joined: %d frames, %d tracks, into %s"),
                                   static_cast<int>(count), whole.analysis.frames,
                                   static_cast<int>(whole.analysis.tracks.size()),
                                   options.projectOut.c_str())
                                .c_str());
    }
    return kAllDone;
}
