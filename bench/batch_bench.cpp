// veloram-batch against the window's best: on one movie, in turns, (1) the analysis
// as fast as the window gets it (frames in flight with the setting chosen for this
// machine, the window's detections: the fine pass on every frame, the coarse one on
// every fourth, handed to the tracker in order), then the export (re-read, blur,
// encode, remux), timed apart and together; (2) the veloram-batch program on the same
// movie, timed from its start to its exit. Prints both in frames/s and their ratio.
//
//   veloram_batch_bench VELORAM_BATCH MOVIE [ROUNDS=2]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "analysis_step.h"
#include "bundle.h"
#include "detection_pipeline.h"
#include "encryption_key.h"
#include "export_pass.h"
#include "face_detector.h"
#include "face_network.h"
#include "movie_reader.h"
#include "multiplex.h"
#include "picture_timing.h"
#include "picture_writer.h"
#include "scratch_file.h"
#include "shot_change.h"

namespace fs = std::filesystem;

namespace {

constexpr double kThreshold = 0.4;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Timed {
    int frames = 0;
    double analysis = 0;  // seconds
    double exported = 0;
};

cv::dnn::Net Network(const std::string& archive) {
    return LoadFaceNetwork(archive.c_str(), GetEncryptionKey());
}

// The window's analysis at its best, then its export, each timed.
Timed WindowWay(const std::string& movie, const std::string& archive, const fs::path& output) {
    Timed timed;
    CentroidTracker tracker;
    tracker._init();
    cv::Size picture;
    const DetectorSetting setting = ChooseDetectorSetting(std::thread::hardware_concurrency());
    std::vector<FaceDetection> detections;
    for (int i = 0; i < setting.networks; ++i) {
        detections.push_back(NetworkDetection(Network(archive), kThreshold, kFineInput));
    }
    cv::dnn::Net coarse = Network(archive);
    double start = Now();
    {
        MovieReader reader;
        if (!reader.Open(movie)) throw std::runtime_error("cannot open " + movie);
        ShotChangeDetector shots;
        DetectionPipeline pipeline([&reader](cv::Mat& frame) { return reader.Read(frame); },
                                   std::move(detections), setting.threadsPerNetwork);
        while (std::optional<DetectedFrame> frame = pipeline.Next()) {
            if (frame->index % kCoarseEvery == 0) {
                DetectFacesWith(coarse, frame->image, kCoarseInput, kThreshold, frame->faces,
                                frame->scores);
            }
            FollowFaces(frame->index, frame->image, frame->faces, frame->scores, shots, tracker);
            picture = frame->image.size();
            timed.frames = frame->index + 1;
        }
        tracker.Correction(picture);
    }
    timed.analysis = Now() - start;

    start = Now();
    MovieReader reader;
    reader.Open(movie);
    const PictureTiming timing = ReadPictureTiming(movie);
    const ScratchFile scratch;
    {
        PictureWriter writer(scratch.Path(), timing);
        cv::Mat frame;
        for (int i = 0; i < timed.frames; ++i) {
            if (!reader.Read(frame)) continue;
            BlurTracksInFrame(frame, i, tracker.m_objects, BlurMargin::Normal);
            writer.Write(frame, timing.Frame(i));
        }
        writer.Finish();
    }
    AVMultiplex(movie.c_str(), scratch.Path().c_str(), output.c_str());
    timed.exported = Now() - start;
    return timed;
}

// Seconds veloram-batch takes for the movie, start to exit.
double BatchWay(const std::string& batch, const std::string& movie, const fs::path& folder) {
    const double start = Now();
    const pid_t child = fork();
    if (child == 0) {
        execl(batch.c_str(), batch.c_str(), "--quiet", "--force", "--output", folder.c_str(), "--",
              movie.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("veloram-batch failed");
    return Now() - start;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s VELORAM_BATCH MOVIE [ROUNDS=2]\n", argv[0]);
        return 2;
    }
    const std::string batch = argv[1], movie = argv[2];
    const int rounds = argc > 3 ? std::max(std::atoi(argv[3]), 1) : 2;
    const char* found = GetBundleFilePath("rsrc", "dat");
    const std::string archive = found ? found : VELORAM_RESOURCE_DIR "/rsrc.dat";
    char pattern[] = "/tmp/veloram-batch-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path folder = pattern;
    try {
        Timed best;
        double bestBatch = 1e30;
        for (int round = 1; round <= rounds; ++round) {
            const Timed window = WindowWay(movie, archive, folder / "window.mp4");
            const double seconds = BatchWay(batch, movie, folder);
            std::printf(
                "round %d: window %.1f s analysis + %.1f s export, veloram-batch %.1f s (%d "
                "frames)\n",
                round, window.analysis, window.exported, seconds, window.frames);
            if (round == 1 || window.analysis + window.exported < best.analysis + best.exported)
                best = window;
            bestBatch = std::min(bestBatch, seconds);
        }
        const double analysis = best.frames / best.analysis;
        const double exported = best.frames / best.exported;
        const double window = best.frames / (best.analysis + best.exported);
        const double program = best.frames / bestBatch;
        std::printf("summary: window analysis (c) = %.2f frames/s\n", analysis);
        std::printf("summary: window export = %.2f frames/s\n", exported);
        std::printf("summary: window analysis + export = %.2f frames/s\n", window);
        std::printf("summary: veloram-batch = %.2f frames/s\n", program);
        std::printf("summary: veloram-batch / (analysis + export) = %.3f (target >= 0.95)\n",
                    program / window);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        fs::remove_all(folder);
        return 1;
    }
    fs::remove_all(folder);
    return 0;
}
