// Taking up the work on a long movie, as Continue does after "Continue where you left
// off?": the analysis of a whole movie is saved, then Analysis::Resume timed until the
// work is there (tracks, the frame shown) and until every face's thumbnail is.
//
//   veloram_resume_bench [MOVIE]   (default: Megamind.avi looped to 5 min at 720p)
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "document/analysis.h"
#include "bench_common.h"
#include "bundled_networks.h"
#include "detect/detection_pipeline.h"
#include "frame_seeker.h"
#include "test_files.h"

namespace {

std::string MakeLongMovie(const std::string& folder) {
    const std::string path = folder + "/five minutes.mp4";
    const std::string command = "ffmpeg -v error -y -stream_loop 40 -i '" VELORAM_FIXTURES_DIR
                                "/Megamind.avi' -t 300 -an -vf scale=1280:720 -c:v libx264 "
                                "-preset veryfast -crf 23 -pix_fmt yuv420p '" +
                                path + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg failed");
    return path;
}

void SetUp(Analysis& analysis) {
    const DetectorSetting setting = ChooseDetectorSetting(std::thread::hardware_concurrency());
    std::vector<FaceDetection> detections;
    for (int n = 0; n < setting.networks; ++n) {
        detections.push_back(
            ChosenDetection(BuiltNetworks(), kDefaultDetector, DefaultThreshold(kDefaultDetector)));
    }
    analysis.SetDetections(std::move(detections), setting.threadsPerNetwork);
}

int Thumbnails(const Analysis& analysis) {
    int shown = 0;
    for (const auto& [id, summary] : analysis.Summaries())
        shown += summary.thumbnail.empty() ? 0 : 1;
    return shown;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        const TemporaryFolder folder("veloram-resume-bench-");
        const std::string movie = argc > 1 ? argv[1] : MakeLongMovie(folder.path().string());
        Analysis first;
        SetUp(first);
        if (!first.Open(movie)) throw std::runtime_error("cannot open " + movie);
        double start = Now();
        while (!first.Step().Ends()) {}
        first.Finish();
        const ProjectAnalysis saved = first.State();
        std::printf("%s: %d frames analysed in %.1f s, %zu tracks\n", movie.c_str(), saved.frames,
                    Now() - start, saved.tracks.size());

        Analysis again;
        SetUp(again);
        start = Now();
        if (!again.Resume(movie, saved)) throw std::runtime_error("cannot take the work up");
        const double takenUp = Now() - start;
        std::printf("taken up in %.2f s, %d of %zu thumbnails\n", takenUp, Thumbnails(again),
                    again.Tracks().size());
        // As the window makes them, a few frames an idle turn, through a reader of its own.
        FrameSeeker seeker;
        if (!seeker.Open(movie)) throw std::runtime_error("cannot read " + movie);
        start = Now();
        while (again.RestoreThumbnails(
            [&seeker](int index, cv::Mat& frame) { return seeker.Frame(index, frame); }, 4)) {}
        std::printf("every thumbnail %.2f s later: %d\n", Now() - start, Thumbnails(again));
        Summary("continue on a 5-min movie", takenUp, "s", "%.2f");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
