// What the scale plan costs, per picture size and smallest-face choice, in one run:
// network passes per frame, the network alone on the plan's tiles (as many networks
// side by side as the analysis runs), and the window's Analysis on a movie of that
// size, with their ratio. Then one 720p level cut in several ways, one batch per
// level against one forward call per tile.
//
//   veloram_plan_bench [FRAMES=24]
//
// The movies are made from the shared fixtures in a temporary folder, removed at the end.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/videoio.hpp>

#include "analysis.h"
#include "bench_common.h"
#include "detection_pipeline.h"
#include "face_detector.h"
#include "scale_plan.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// The astronaut drifting over the football photograph, filling a picture of this size.
void MakeMovie(const fs::path& movie, cv::Size size, int frames) {
    const std::string fixtures = VELORAM_FIXTURES_DIR;
    const std::string w = std::to_string(size.width);
    const std::string h = std::to_string(size.height);
    const std::string face = std::to_string(size.height / 4);
    const std::string command =
        "ffmpeg -nostdin -v error -y -loop 1 -framerate 25 -i " + Quote(fixtures + "/messi5.jpg") +
        " -loop 1 -framerate 25 -i " + Quote(fixtures + "/astronaut.png") +
        " -filter_complex \"[0:v]scale=" + w + ":" + h + "[bg];[1:v]scale=" + face + ":" + face +
        "[a];[bg][a]overlay=x='W/3+20*t':y=H/4[v]\"" + " -map '[v]' -frames:v " +
        std::to_string(frames) + " -c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p " +
        Quote(movie.string());
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("ffmpeg could not make the movie");
}

std::vector<cv::Mat> ReadFrames(const fs::path& movie) {
    cv::VideoCapture capture(movie.string(), cv::CAP_FFMPEG);
    std::vector<cv::Mat> frames;
    for (cv::Mat frame; capture.read(frame) && !frame.empty(); frame = cv::Mat())
        frames.push_back(frame);
    return frames;
}

// The network alone on decoded frames, in the analysis's setting: frames per second.
double NetworkOnly(std::vector<cv::dnn::Net>& nets, const std::vector<cv::Mat>& frames,
                   const ScalePlan& plan, int threadsPerNetwork) {
    const int previous = cv::getNumThreads();
    cv::setNumThreads(threadsPerNetwork);
    std::atomic<int> next{0};
    const int count = static_cast<int>(frames.size());
    std::vector<std::thread> workers;
    const double start = Now();
    for (cv::dnn::Net& net : nets) {
        workers.emplace_back([&] {
            for (int k; (k = next++) < count;) {
                std::vector<Detection> found;
                DetectFacesInFrame(net, frames[k], plan, k, kConfidenceThreshold, found);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    cv::setNumThreads(previous);
    return count / (Now() - start);
}

// The window's analysis from the first frame to the last: frames per second.
double AnalysisSpeed(const fs::path& movie, std::vector<cv::dnn::Net>& nets, int smallestFace,
                     int threadsPerNetwork, int* faces) {
    std::vector<FaceDetection> detections;
    for (cv::dnn::Net& net : nets) {
        detections.push_back(NetworkDetection(net, kConfidenceThreshold, smallestFace));
    }
    Analysis analysis;
    analysis.SetDetections(std::move(detections), threadsPerNetwork);
    const double start = Now();
    if (!analysis.Open(movie.string())) throw std::runtime_error("cannot open " + movie.string());
    int frames = 0;
    while (!analysis.Step().Ends()) ++frames;
    *faces = static_cast<int>(analysis.Tracks().size());
    return frames / (Now() - start);
}

// One 720p frame's finest default level cut into tiles of at most side network pixels:
// one batch against a forward call per tile, one network on one thread.
void TileShapes(cv::dnn::Net& net, const cv::Mat& frame) {
    std::printf(
        "\n720p at 1:1, one network on one thread | tiles | input Mpx | batch ms | "
        "per-tile ms | peak RSS MiB\n");
    for (const int side : {400, 512, 640, 720, 1280}) {
        PlanLevel level;
        const int columns = (frame.cols + side - 1) / side;
        const int rows = (frame.rows + side - 1) / side;
        const int overlap = 92;
        level.input =
            cv::Size(std::min(frame.cols, (frame.cols + (columns - 1) * overlap) / columns),
                     std::min(frame.rows, (frame.rows + (rows - 1) * overlap) / rows));
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const int x =
                    columns == 1 ? 0 : c * (frame.cols - level.input.width) / (columns - 1);
                const int y = rows == 1 ? 0 : r * (frame.rows - level.input.height) / (rows - 1);
                level.tiles.emplace_back(x, y, level.input.width, level.input.height);
            }
        }
        std::vector<Detection> found;
        DetectFacesInLevel(net, frame, level, cv::Mat(), 0.4, found);
        constexpr int kRounds = 4;
        double start = Now();
        for (int k = 0; k < kRounds; ++k)
            DetectFacesInLevel(net, frame, level, cv::Mat(), 0.4, found);
        const double batch = (Now() - start) / kRounds * 1000;
        start = Now();
        for (int k = 0; k < kRounds; ++k) {
            for (const cv::Rect& tile : level.tiles) {
                PlanLevel one = level;
                one.tiles = {tile};
                DetectFacesInLevel(net, frame, one, cv::Mat(), 0.4, found);
            }
        }
        const double single = (Now() - start) / kRounds * 1000;
        std::printf("%4d | %zu x %dx%d | %.2f | %.0f | %.0f | %ld\n", side, level.tiles.size(),
                    level.input.width, level.input.height,
                    level.input.area() * level.tiles.size() / 1e6, batch, single, RssKb() / 1024);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 24;
    const TemporaryFolder folder("veloram_plan_bench_");
    const DetectorSetting setting = ChooseDetectorSetting(std::thread::hardware_concurrency());
    std::vector<cv::dnn::Net> nets;
    for (int n = 0; n < setting.networks; ++n) nets.push_back(LoadBundledNetwork());
    std::printf("%d networks x %d threads, %d frames per row, load %.2f\n", setting.networks,
                setting.threadsPerNetwork, frames, LoadAverage());

    const struct {
        const char* name;
        cv::Size size;
        std::vector<int> choices;  // smallest face; 0 is the default, 10000 the whole picture only
    } sizes[] = {{"720p", {1280, 720}, {10000, 48, 32, 0, 16}},
                 {"1080p", {1920, 1080}, {10000, 48, 0, 16}},
                 {"4K", {3840, 2160}, {10000, 0}}};
    std::printf(
        "\nsize | smallest face | passes/frame | input Mpx/frame | network alone f/s | "
        "analysis f/s | analysis / network | tracks\n");
    cv::Mat frame720;
    for (const auto& size : sizes) {
        const fs::path movie = folder.path() / (std::string(size.name) + ".mp4");
        MakeMovie(movie, size.size, frames);
        const std::vector<cv::Mat> decoded = ReadFrames(movie);
        if (size.size.width == 1280) frame720 = decoded.at(0);
        for (const int choice : size.choices) {
            const ScalePlan plan = PlanScales(size.size, choice);
            double passes = 0;
            for (int k = 0; k < kCoarseEvery; ++k) passes += plan.PassesOn(k);
            const double network = NetworkOnly(nets, decoded, plan, setting.threadsPerNetwork);
            int tracks = 0;
            const double analysis =
                AnalysisSpeed(movie, nets, choice, setting.threadsPerNetwork, &tracks);
            const std::string face =
                choice == 10000 ? "whole picture"
                : choice == 0   ? std::to_string(DefaultSmallestFace(size.size)) + " px (default)"
                                : std::to_string(choice) + " px";
            std::printf("%s | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %d\n", size.name,
                        face.c_str(), passes / kCoarseEvery, plan.InputPixelsPerFrame() / 1e6,
                        network, analysis, analysis / network, tracks);
            std::fflush(stdout);
        }
    }
    cv::setNumThreads(1);
    TileShapes(nets[0], frame720);
    return 0;
}
