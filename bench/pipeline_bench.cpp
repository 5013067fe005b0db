// Frames in flight on one 720p movie, in one run: decoding alone; the detector alone
// on decoded frames (the fine pass, and the coarse one every fourth frame, as the
// analysis runs it) for 1-4 networks x 1-2 threads; then, in turns, the detector alone
// in the best of these over the movie's length (b') and the real analysis (c): the
// window's Analysis, one Step per frame with the shot change test and the tracker,
// in the setting chosen for this machine. Prints c / b'.
//
//   veloram_pipeline_bench [MOVIE|-] [FRAMES_PER_SETTING=80] [ROUNDS=3] [PIPELINE_SETTING]
//
// PIPELINE_SETTING (networks x threads, e.g. 3x1) replaces the one chosen for this
// machine's cores.
// Without MOVIE (or with -), a 300-frame 1280x720 movie is made from the shared fixtures in a
// temporary folder, removed at the end. No window is needed.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/videoio.hpp>

#include "document/analysis.h"
#include "bench_common.h"
#include "detect/detection_pipeline.h"
#include "detect/face_detector.h"
#include "shell_command.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

const double kThreshold = 0.4;

// The astronaut drifting and Messi still on a plain 1280x720 background, 30 fps.
void MakeMovie(const fs::path& movie, int frames) {
    const std::string fixtures = VELORAM_FIXTURES_DIR;
    const std::string command =
        "ffmpeg -nostdin -v error -y -loop 1 -framerate 30 -i " +
        Quote(fixtures + "/astronaut.png") + " -loop 1 -framerate 30 -i " +
        Quote(fixtures + "/messi5.jpg") +
        " -filter_complex \"color=c=0x30405a:s=1280x720:r=30[bg];[0:v]scale=300:300[a];"
        "[bg][a]overlay=x='80+400*t/10':y='80+100*sin(t)':shortest=1[b];"
        "[b][1:v]overlay=x=700:y=340[v]\" -map '[v]' -frames:v " +
        std::to_string(frames) + " -c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p " +
        Quote(movie.string());
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("ffmpeg could not make the movie");
}

double DecodeOnly(const std::string& movie, int* frames) {
    cv::VideoCapture capture(movie, cv::CAP_FFMPEG);
    cv::Mat image;
    int count = 0;
    const double start = Now();
    while (capture.read(image) && !image.empty()) ++count;
    *frames = count;
    return count / (Now() - start);
}

std::vector<cv::Mat> FirstFrames(const std::string& movie, int count) {
    cv::VideoCapture capture(movie, cv::CAP_FFMPEG);
    std::vector<cv::Mat> frames;
    for (cv::Mat image;
         static_cast<int>(frames.size()) < count && capture.read(image) && !image.empty();
         image = cv::Mat()) {
        frames.push_back(image);
    }
    return frames;
}

struct Speed {
    double fps = 0;
    double cpuMsPerFrame = 0;
};

// The network alone: `networks` threads each with its own network take the decoded
// frames in turn until `count` detections are done.
Speed NetworkAlone(std::vector<cv::dnn::Net>& nets, int networks, int threads,
                   const std::vector<cv::Mat>& frames, int count) {
    const int previous = cv::getNumThreads();
    cv::setNumThreads(threads);
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    const double start = Now();
    const double startCpu = CpuNow();
    for (int n = 0; n < networks; ++n) {
        workers.emplace_back([&, n] {
            for (int k; (k = next++) < count;) {
                std::vector<Detection> found;
                const cv::Mat& frame = frames[k % frames.size()];
                DetectFacesInFrame(nets[n], frame, PlanScales(frame.size(), 0), k, kThreshold,
                                   found);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    const double seconds = Now() - start;
    const double cpuSeconds = CpuNow() - startCpu;
    cv::setNumThreads(previous);
    return {count / seconds, 1000 * cpuSeconds / count};
}

struct AnalysisRun {
    int frames = 0;
    double fps = 0;
    double cpuMsPerFrame = 0;
    double longestWaitMs = 0;  // the longest Step(): what the GUI thread would wait
    double meanWaitMs = 0;
    int failures = 0;
    int tracks = 0;
};

// The analysis as the window drives it: Analysis::Step until the movie ends, each
// frame's faces suppressed and given to the tracker in order, then the correction.
AnalysisRun RunAnalysis(const std::string& movie, std::vector<cv::dnn::Net>& nets,
                        const DetectorSetting& setting) {
    std::vector<FaceDetection> detections;
    for (int n = 0; n < setting.networks; ++n) {
        detections.push_back(NetworkDetection(nets[n], kConfidenceThreshold));
    }
    AnalysisRun run;
    double waited = 0;
    const double start = Now();
    const double startCpu = CpuNow();
    {
        Analysis analysis;
        analysis.SetDetections(std::move(detections), setting.threadsPerNetwork);
        if (!analysis.Open(movie)) throw std::runtime_error("the analysis cannot open " + movie);
        for (;;) {
            const double before = Now();
            const StepResult step = analysis.Step();
            const double wait = Now() - before;
            if (step.Ends()) break;
            waited += wait;
            run.longestWaitMs = std::max(run.longestWaitMs, 1000 * wait);
            run.failures += step.kind == StepResult::Kind::DetectorFailed;
            ++run.frames;
        }
        run.tracks = static_cast<int>(analysis.Tracks().size());
    }
    run.fps = run.frames / (Now() - start);
    run.cpuMsPerFrame = run.frames ? 1000 * (CpuNow() - startCpu) / run.frames : 0;
    run.meanWaitMs = run.frames ? 1000 * waited / run.frames : 0;
    return run;
}

// Loads the four networks and runs each once untimed: the first pass allocates the
// layers' memory. Returns the resident memory each network added, in kB.
long LoadNetworks(std::vector<cv::dnn::Net>& nets, const cv::Mat& frame) {
    const long before = RssKb();
    for (int n = 0; n < 4; ++n) nets.push_back(LoadArchiveNetwork());
    for (cv::dnn::Net& net : nets) {
        std::vector<Detection> found;
        DetectFacesInFrame(net, frame, PlanScales(frame.size(), 0), 0, kThreshold, found);
    }
    return (RssKb() - before) / 4;
}

std::string Name(const DetectorSetting& setting) {
    return std::to_string(setting.networks) + " x " + std::to_string(setting.threadsPerNetwork);
}

// The network alone in every setting, each the best of its rounds; the rounds
// interleave the settings, so a burst of other work on the machine lowers one round
// rather than one setting. [networks][threads]: the best frames/s, the least CPU.
using SettingTable = std::array<std::array<Speed, 3>, 5>;

SettingTable Survey(std::vector<cv::dnn::Net>& nets, const std::vector<cv::Mat>& decoded,
                    int perSetting, int rounds) {
    SettingTable table{};
    for (int round = 1; round <= rounds; ++round) {
        std::printf("survey round %d:", round);
        for (int networks = 1; networks <= 4; ++networks) {
            for (int threads = 1; threads <= 2; ++threads) {
                const Speed speed = NetworkAlone(nets, networks, threads, decoded, perSetting);
                std::printf(" %dx%d %.2f", networks, threads, speed.fps);
                std::fflush(stdout);
                Speed& kept = table[networks][threads];
                kept.fps = std::max(kept.fps, speed.fps);
                kept.cpuMsPerFrame = round == 1 ? speed.cpuMsPerFrame
                                                : std::min(kept.cpuMsPerFrame, speed.cpuMsPerFrame);
            }
        }
        std::printf(" (load %.2f)\n", LoadAverage());
    }
    return table;
}

DetectorSetting BestSetting(const SettingTable& table) {
    DetectorSetting best;
    for (int networks = 1; networks <= 4; ++networks) {
        for (int threads = 1; threads <= 2; ++threads) {
            if (table[networks][threads].fps > table[best.networks][best.threadsPerNetwork].fps) {
                best = {networks, threads};
            }
        }
    }
    return best;
}

void PrintTable(const SettingTable& table, int perSetting, int rounds) {
    std::printf(
        "\n(b) The detector alone on decoded frames, %d frames each, best of %d: "
        "frames/s (CPU ms per frame)\n  %-10s %18s %18s\n",
        perSetting, rounds, "networks", "1 thread", "2 threads");
    for (int networks = 1; networks <= 4; ++networks) {
        std::printf("  %-10d", networks);
        for (int threads = 1; threads <= 2; ++threads) {
            const Speed& speed = table[networks][threads];
            std::printf(" %10.2f (%5.1f)", speed.fps, speed.cpuMsPerFrame);
        }
        std::printf("\n");
    }
}

// c against b': the analysis over the whole movie, and the detector alone in the best
// setting over as many frames, taken in turns so both see the same machine.
struct Comparison {
    Speed network;  // the best of the rounds
    AnalysisRun pipeline;
    double leastPipelineCpu = 0;
    std::vector<double> ratios;  // c / b' of each round
};

bool Compare(const std::string& movie, int frames, std::vector<cv::dnn::Net>& nets,
             const std::vector<cv::Mat>& decoded, const DetectorSetting& best,
             const DetectorSetting& chosen, int rounds, Comparison& result) {
    for (int round = 1; round <= rounds; ++round) {
        Speed network;
        AnalysisRun run;
        // Alternating which goes first cancels a load that rises or falls steadily.
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (round % 2 == 1)) {
                network =
                    NetworkAlone(nets, best.networks, best.threadsPerNetwork, decoded, frames);
            } else {
                run = RunAnalysis(movie, nets, chosen);
            }
        }
        if (run.frames != frames) {
            std::fprintf(stderr, "the analysis gave %d frames of %d\n", run.frames, frames);
            return false;
        }
        std::printf(
            "compare round %d: detector alone %.2f, analysis %.2f, c / b' %.3f (load %.2f)\n",
            round, network.fps, run.fps, run.fps / network.fps, LoadAverage());
        result.ratios.push_back(run.fps / network.fps);
        result.network.fps = std::max(result.network.fps, network.fps);
        if (run.fps > result.pipeline.fps) result.pipeline = run;
        result.leastPipelineCpu =
            round == 1 ? run.cpuMsPerFrame : std::min(result.leastPipelineCpu, run.cpuMsPerFrame);
    }
    return true;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Run(const std::string& movie, int perSetting, int rounds, const DetectorSetting& chosen) {
    std::printf("Machine: %u cores, OpenCV %s, load average %.2f at the start\n",
                std::thread::hardware_concurrency(), CV_VERSION, LoadAverage());
    int frames = 0;
    const double decodeFps = DecodeOnly(movie, &frames);
    std::printf("Movie: %s, %d frames\n", movie.c_str(), frames);
    if (frames == 0) {
        std::fprintf(stderr, "the movie gave no frame\n");
        return 1;
    }
    const std::vector<cv::Mat> decoded = FirstFrames(movie, 60);
    std::vector<cv::dnn::Net> nets;
    const long rssPerNetwork = LoadNetworks(nets, decoded[0]);

    const SettingTable table = Survey(nets, decoded, perSetting, rounds);
    const DetectorSetting best = BestSetting(table);
    Comparison compared;
    if (!Compare(movie, frames, nets, decoded, best, chosen, rounds, compared)) return 1;

    PrintTable(table, perSetting, rounds);
    const AnalysisRun& run = compared.pipeline;
    const double bPrime = compared.network.fps;
    std::printf("\n(b') The network alone, %s, over %d frames, best of %d: %.2f frames/s\n",
                Name(best).c_str(), frames, rounds, bPrime);
    std::printf("(c) The analysis (Analysis::Step), %s, best of %d: %.2f frames/s\n",
                Name(chosen).c_str(), rounds, run.fps);
    std::printf(
        "    GUI thread's wait in Step(): mean %.1f ms, longest %.1f ms; %d tracks, "
        "%d detector failures\n",
        run.meanWaitMs, run.longestWaitMs, run.tracks, run.failures);
    // Decoding, the shot change test, suppression and tracking are the work the analysis
    // adds to the detector's.
    std::printf("    CPU per frame: %.1f ms, the network alone in the same setting %.1f ms\n",
                compared.leastPipelineCpu,
                table[chosen.networks][chosen.threadsPerNetwork].cpuMsPerFrame);
    std::printf("    memory per loaded network: about %.0f MB\n", rssPerNetwork / 1024.0);
    std::printf("Load average %.2f at the end\n\n", LoadAverage());

    Summary("(a) decoding alone", decodeFps, "fps", "%.1f");
    Summary("(b') network alone, best (" + Name(best) + ")", bPrime, "fps", "%.2f");
    Summary("(c) analysis (" + Name(chosen) + ")", run.fps, "fps", "%.2f");
    Summary("c / b'", run.fps / bPrime, "", "%.3f");
    Summary("c / b', median of the rounds", Median(compared.ratios), "", "%.3f");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string movie = argc > 1 ? argv[1] : "-";
        const int perSetting = argc > 2 ? std::max(std::atoi(argv[2]), 1) : 80;
        const int rounds = argc > 3 ? std::max(std::atoi(argv[3]), 1) : 3;
        DetectorSetting chosen = ChooseDetectorSetting(std::thread::hardware_concurrency());
        if (argc > 4 &&
            (std::sscanf(argv[4], "%dx%d", &chosen.networks, &chosen.threadsPerNetwork) != 2 ||
             chosen.networks < 1 || chosen.networks > 4 || chosen.threadsPerNetwork < 1 ||
             chosen.threadsPerNetwork > 2)) {
            std::fprintf(stderr, "the pipeline's setting is networks x threads, 1-4 x 1-2: 2x1\n");
            return 2;
        }
        if (movie != "-") return Run(movie, perSetting, rounds, chosen);
        const TemporaryFolder folder("veloram-pipeline-");
        const fs::path made = folder.path() / "faces-720p-300.mp4";
        MakeMovie(made, 300);
        return Run(made.string(), perSetting, rounds, chosen);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
