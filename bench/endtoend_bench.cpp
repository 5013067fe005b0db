// The whole job on one movie at the sizes phones film, beside a plain re-encode of the
// same movie in the same run: frames/s end to end (veloram-batch at its defaults on the
// movie) and for each stage alone, and the peak memory of the
// whole job. The movies are Megamind.avi (several people, cuts, close-ups) scaled to
// 1280 x 720, 1920 x 1080 and 3840 x 2160 with a tone, made in a temporary folder.
//
//   veloram_endtoend_bench [SECONDS=6]
//
// Stages, each timed alone on the whole movie: decode (reading every frame), detect
// (the analysis's networks in their pipeline, less the decode), track (the analysis's
// tracker and correction, less the detect), blur (the save with the tracks less the
// save without them) and encode (the save without tracks, less the decode). The plain
// re-encode is ffmpeg with x264 at veryfast, crf 18, the sound copied.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "document/analysis.h"
#include "bench_common.h"
#include "detect/detection_pipeline.h"
#include "save/movie_export.h"
#include "movie_reader.h"
#include "document/session.h"
#include "test_files.h"
#include "usable_cores.h"

namespace fs = std::filesystem;

namespace {

// Runs a shell command; throws when it fails.
void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::string MakeMovie(const fs::path& folder, cv::Size size, int seconds) {
    const std::string path = (folder / (std::to_string(size.height) + "p.mp4")).string();
    Shell("ffmpeg -v error -y -i '" VELORAM_FIXTURES_DIR
          "/Megamind.avi' -f lavfi -i "
          "sine=frequency=440:sample_rate=48000 -filter_complex '[0]scale=" +
          std::to_string(size.width) + ":" + std::to_string(size.height) +
          ",setsar=1[v]' -map '[v]' -map 1:a -t " + std::to_string(seconds) +
          " -c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p -c:a aac '" + path + "'");
    return path;
}

class Unpaced : public ExportObserver {
public:
    bool FrameWritten(const ExportedFrame&) override { return true; }
};

std::vector<FaceDetection> DefaultDetections(const DetectorSetting& setting) {
    return NetworkDetectors(ArchiveNetworks(), setting)(0, kDefaultDetector,
                                                        DefaultThreshold(kDefaultDetector));
}

double DecodeSeconds(const std::string& movie, int& frames) {
    MovieReader reader;
    if (!reader.Open(movie)) throw std::runtime_error("cannot open " + movie);
    const double start = Now();
    cv::Mat frame;
    frames = 0;
    while (reader.Read(frame)) ++frames;
    return Now() - start;
}

double DetectSeconds(const std::string& movie, const DetectorSetting& setting) {
    MovieReader reader;
    if (!reader.Open(movie)) throw std::runtime_error("cannot open " + movie);
    std::vector<FaceDetection> detections = DefaultDetections(setting);
    const double start = Now();
    DetectionPipeline pipeline([&reader](cv::Mat& frame) { return reader.Read(frame); },
                               std::move(detections), setting.threadsPerNetwork, 0);
    while (pipeline.Next()) continue;
    return Now() - start;
}

double AnalysisSeconds(const std::string& movie, const DetectorSetting& setting,
                       std::map<int, Centroid>& tracks) {
    Analysis analysis;
    analysis.SetDetections(DefaultDetections(setting), setting.threadsPerNetwork);
    const double start = Now();
    if (!analysis.Open(movie)) throw std::runtime_error("the analysis cannot open " + movie);
    for (StepResult step = analysis.Step(); !step.Ends(); step = analysis.Step()) continue;
    tracks = analysis.Tracks();
    return Now() - start;
}

double SaveSeconds(const std::string& movie, const fs::path& output,
                   const std::map<int, Centroid>& tracks, int frames) {
    Unpaced observer;
    const double start = Now();
    ExportMovie(movie, output.string(), tracks, kDefaultMargin, frames, observer);
    return Now() - start;
}

struct Whole {
    double seconds = 0;
    long peakKb = 0;
};

// veloram-batch at its defaults on the one movie, as a user runs it: a process of its
// own, so that its peak memory is the job's alone (a forked child would count the
// pages of this one's earlier stages as its own).
Whole EndToEnd(const std::string& movie, const fs::path& folder) {
    const double start = Now();
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("cannot fork");
    if (child == 0) {
        const std::string output = folder.string();
        execl(VELORAM_BATCH_PROGRAM, "veloram-batch", "-q", "-f", "-o", output.c_str(), "--",
              movie.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("veloram-batch failed");
    return {Now() - start, usage.ru_maxrss};
}

double PlainSeconds(const std::string& movie, const fs::path& output) {
    const double start = Now();
    Shell("ffmpeg -v error -y -i '" + movie +
          "' -map 0 -c:v libx264 -preset veryfast -crf 18 -c:a copy '" + output.string() + "'");
    return Now() - start;
}

void Run(const std::string& movie, const fs::path& folder) {
    const DetectorSetting setting = ChooseDetectorSetting(UsableCores());
    int frames = 0;
    const double decode = DecodeSeconds(movie, frames);
    const double detect = DetectSeconds(movie, setting);
    std::map<int, Centroid> tracks;
    const double analysis = AnalysisSeconds(movie, setting, tracks);
    const double save = SaveSeconds(movie, folder / "saved.mp4", tracks, frames);
    const double bare = SaveSeconds(movie, folder / "bare.mp4", {}, frames);
    const Whole whole = EndToEnd(movie, folder);
    const double plain = PlainSeconds(movie, folder / "plain.mp4");

    const auto rate = [frames](double seconds) { return seconds > 0 ? frames / seconds : 0.0; };
    // A stage's own frames/s from the difference of two runs; "-" where it is lost in
    // their noise.
    const auto stage = [&](double with, double without) {
        char text[32];
        if (with - without <= 0.02 * with) return std::string("-");
        std::snprintf(text, sizeof text, "%.0f", rate(with - without));
        return std::string(text);
    };
    std::printf("%s | %d | %.1f | %.1f | %.2f | %ld | %.0f | %s | %s | %s | %s\n",
                fs::path(movie).stem().c_str(), frames, rate(whole.seconds), rate(plain),
                whole.seconds > 0 ? plain / whole.seconds : 0.0, whole.peakKb / 1024, rate(decode),
                stage(detect, decode).c_str(), stage(analysis, detect).c_str(),
                stage(save, bare).c_str(), stage(bare, decode).c_str());
    std::fflush(stdout);
    const std::string size = fs::path(movie).stem().string();
    Summary(size + " end to end", rate(whole.seconds), "frames/s");
    Summary(size + " end to end / plain re-encode", plain / whole.seconds,
            size == "2160p" ? "(target >= 0.4)" : "(target >= 0.35)", "%.2f");
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(std::atoi(argv[1]), 1) : 6;
    ShowOnlyFfmpegErrors();
    std::printf("%u cores, load average at start %.2f\n", UsableCores(), LoadAverage());
    std::printf(
        "movie | frames | end to end, frames/s | plain re-encode | ratio | peak MB | decode | "
        "detect | track | blur | encode\n");
    try {
        const TemporaryFolder folder("veloram-endtoend-bench-");
        for (const cv::Size size :
             {cv::Size(1280, 720), cv::Size(1920, 1080), cv::Size(3840, 2160)}) {
            Run(MakeMovie(folder.path(), size, seconds), folder.path());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::printf("load average at end %.2f\n", LoadAverage());
    return 0;
}
