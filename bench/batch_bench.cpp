// veloram-batch against the window's best on one movie, in turns: (1) the window's
// analysis as fast as it gets it (Analysis::Step to the movie's end with the detector
// setting chosen for this machine, the correction included), then its save
// (ExportMovie: re-read, blur, encode, remux), unpaced, each timed; (2) the
// veloram-batch program on the same movie, timed from its start to its exit, network
// loading included. Prints both in frames/s, their ratio, and the load average
// beside every round, since the machine may be shared.
//
//   veloram_batch_bench VELORAM_BATCH MOVIE [ROUNDS=2]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "document/analysis.h"
#include "bench_common.h"
#include "detect/detection_pipeline.h"
#include "save/movie_export.h"
#include "document/session.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

struct WindowTimes {
    int frames = 0;
    double analysis = 0;  // seconds
    double exported = 0;
};

// The save without a preview to pace it: each frame is taken as soon as it is written.
class Unpaced : public ExportObserver {
public:
    bool FrameWritten(const ExportedFrame&) override { return true; }
};

// The window's analysis and save, with networks loaded beforehand as the window loads
// them when it starts.
WindowTimes WindowWay(const std::string& movie, const fs::path& output) {
    const DetectorSetting setting = ChooseDetectorSetting(std::thread::hardware_concurrency());
    std::vector<FaceDetection> detections = NetworkDetectors(ArchiveNetworks(), setting)(
        0, kDefaultDetector, DefaultThreshold(kDefaultDetector));
    Analysis analysis;
    analysis.SetDetections(std::move(detections), setting.threadsPerNetwork);

    WindowTimes times;
    double start = Now();
    if (!analysis.Open(movie)) throw std::runtime_error("the analysis cannot open " + movie);
    for (StepResult step = analysis.Step(); !step.Ends(); step = analysis.Step()) continue;
    times.frames = analysis.FrameIndex();
    times.analysis = Now() - start;

    start = Now();
    Unpaced observer;
    ExportMovie(movie, output.string(), analysis.Tracks(), BlurMargin::Normal, times.frames,
                observer);
    times.exported = Now() - start;
    return times;
}

// Seconds veloram-batch takes for the movie, start to exit.
double BatchWay(const std::string& batch, const std::string& movie, const fs::path& folder) {
    const double start = Now();
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("cannot start veloram-batch");
    if (child == 0) {
        execl(batch.c_str(), batch.c_str(), "--quiet", "--force", "--output", folder.c_str(), "--",
              movie.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("veloram-batch failed");
    }
    return Now() - start;
}

void Run(const std::string& batch, const std::string& movie, int rounds, const fs::path& folder) {
    std::vector<double> ratios;
    WindowTimes best;
    double bestBatch = 0;
    for (int round = 1; round <= rounds; ++round) {
        const double loadBefore = LoadAverage();
        const WindowTimes window = WindowWay(movie, folder / "window.mp4");
        const double loadBetween = LoadAverage();
        const double seconds = BatchWay(batch, movie, folder);
        const double ratio = (window.analysis + window.exported) / seconds;
        ratios.push_back(ratio);
        std::printf(
            "round %d: window %.1f s analysis + %.1f s export (load %.2f), veloram-batch "
            "%.1f s (load %.2f, at end %.2f), %d frames, ratio %.3f\n",
            round, window.analysis, window.exported, loadBefore, seconds, loadBetween,
            LoadAverage(), window.frames, ratio);
        std::fflush(stdout);
        if (round == 1 || window.analysis + window.exported < best.analysis + best.exported) {
            best = window;
        }
        bestBatch = round == 1 ? seconds : std::min(bestBatch, seconds);
    }
    std::sort(ratios.begin(), ratios.end());
    const double frames = best.frames;
    Summary("window analysis (c)", frames / best.analysis, "frames/s");
    Summary("window export, unpaced", frames / best.exported, "frames/s");
    Summary("window analysis + export", frames / (best.analysis + best.exported), "frames/s");
    Summary("veloram-batch", frames / bestBatch, "frames/s");
    Summary("veloram-batch / (analysis + export), best of each",
            (best.analysis + best.exported) / bestBatch, "(target >= 0.95)", "%.3f");
    Summary("veloram-batch / (analysis + export), median round", ratios[ratios.size() / 2], "",
            "%.3f");
    Summary("load average at end", LoadAverage(), "", "%.2f");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s VELORAM_BATCH MOVIE [ROUNDS=2]\n", argv[0]);
        return 2;
    }
    const std::string batch = argv[1], movie = argv[2];
    const int rounds = argc > 3 ? std::max(std::atoi(argv[3]), 1) : 2;
    std::printf("movie: %s, %u cores, load average at start %.2f\n", movie.c_str(),
                std::thread::hardware_concurrency(), LoadAverage());
    try {
        const TemporaryFolder folder("veloram-batch-bench-");
        Run(batch, movie, rounds, folder.path());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
