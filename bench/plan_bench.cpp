// What finding every face costs, in one run and on the same frames: the window's
// analysis (the small-face network at each Smallest Face choice, and the SSD's tiled
// plan) against the SSD's large-faces-only pass (the whole picture, longer side 500),
// at 720p, 1080p and 4K, with their ratio; then the default analysis with its finest level
// on every frame, every second and every third (the look rate); then the default
// analysis in 720p with its networks and threads laid out in several ways on this
// machine's cores.
//
//   veloram_plan_bench [FRAMES=24]
//
// The movies are made from the shared fixtures in a temporary folder, removed at the end.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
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
#include "detect/face_networks.h"
#include "detect/scale_plan.h"
#include "shell_command.h"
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

// The window's analysis from the first frame to the last with these detections, one
// worker each, on threadsPerNetwork threads each: frames per second.
double TimedAnalysis(const fs::path& movie, std::vector<FaceDetection> detections,
                     int threadsPerNetwork, int* faces = nullptr) {
    Analysis analysis;
    analysis.SetDetections(std::move(detections), threadsPerNetwork);
    const double start = Now();
    if (!analysis.Open(movie.string())) throw std::runtime_error("cannot open " + movie.string());
    int frames = 0;
    while (!analysis.Step().Ends()) ++frames;
    if (faces) *faces = static_cast<int>(analysis.Tracks().size());
    return frames / (Now() - start);
}

// The analysis with networks detections side by side in the setting given.
double AnalysisSpeed(const fs::path& movie, Detector detector, int smallestFace,
                     DetectorSetting setting, int* faces) {
    std::vector<FaceDetection> detections;
    for (int n = 0; n < setting.networks; ++n) {
        detections.push_back(
            ChosenDetection(ArchiveNetworks(), detector, DefaultThreshold(detector), smallestFace));
    }
    return TimedAnalysis(movie, std::move(detections), setting.threadsPerNetwork, faces);
}

// The small-face network with its finest level on every n-th frame only, the coarser
// ones on every frame: the look rate the analysis could take.
class SparseFinest : public FaceNetwork {
public:
    SparseFinest(std::unique_ptr<FaceNetwork> network, int every)
        : m_network(std::move(network)), m_every(every) {}
    ScalePlan Plan(cv::Size picture, int smallestFace) const override {
        ScalePlan plan = m_network->Plan(picture, smallestFace);
        if (!plan.levels.empty()) plan.levels.back().every = m_every;  // the finest is last
        return plan;
    }
    void DetectLevel(std::size_t k, const cv::Mat& image, const PlanLevel& level,
                     const cv::Mat& curve, double threshold,
                     std::vector<Detection>& found) override {
        m_network->DetectLevel(k, image, level, curve, threshold, found);
    }

private:
    std::unique_ptr<FaceNetwork> m_network;
    int m_every;
};

// The window's analysis at the default plan with the finest level on every n-th frame.
double LookRateSpeed(const fs::path& movie, int every, DetectorSetting setting) {
    std::vector<FaceDetection> detections;
    for (int n = 0; n < setting.networks; ++n) {
        std::shared_ptr<FaceNetwork> network =
            std::make_shared<SparseFinest>(SmallFaceNetwork(ArchiveNetworks().smallFace), every);
        detections.push_back(
            PlannedDetection({network}, DefaultThreshold(Detector::SmallFace), 0, true));
    }
    return TimedAnalysis(movie, std::move(detections), setting.threadsPerNetwork);
}

std::string FaceName(int choice, cv::Size size) {
    return choice == kLargeFacesOnly ? "large only"
           : choice == 0             ? std::to_string(DefaultSmallestFace(size)) + " px (default)"
                                     : std::to_string(choice) + " px";
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 24;
    const TemporaryFolder folder("veloram_plan_bench_");
    const DetectorSetting setting = ChooseDetectorSetting(std::thread::hardware_concurrency());
    std::vector<cv::dnn::Net> nets;
    for (int n = 0; n < setting.networks; ++n) nets.push_back(LoadArchiveNetwork());
    std::printf("%d networks x %d threads, %d frames per row, load %.2f\n", setting.networks,
                setting.threadsPerNetwork, frames, LoadAverage());

    const struct {
        const char* name;
        cv::Size size;
        std::vector<int> choices;  // Smallest Face: 0 is the default
        bool ssdPlan;              // the SSD's default plan measured too
    } sizes[] = {{"720p", {1280, 720}, {kLargeFacesOnly, 48, 32, 0, 20, 16}, true},
                 {"1080p", {1920, 1080}, {kLargeFacesOnly, 0, 20, 16}, true},
                 {"4K", {3840, 2160}, {kLargeFacesOnly, 0}, true}};
    std::printf(
        "\nsize | detector | smallest face | analysis f/s | SSD large-faces pass f/s | "
        "ratio | tracks\n");
    fs::path movie720;
    for (const auto& size : sizes) {
        const fs::path movie = folder.path() / (std::string(size.name) + ".mp4");
        MakeMovie(movie, size.size, frames);
        if (size.size.width == 1280) movie720 = movie;
        const std::vector<cv::Mat> decoded = ReadFrames(movie);
        // The SSD on the whole picture alone, longer side 500, every frame.
        ScalePlan large;
        large.levels = {PlanScales(size.size, kLargeFacesOnly).levels.at(1)};
        const double ssdLarge = NetworkOnly(nets, decoded, large, setting.threadsPerNetwork);
        std::vector<std::pair<Detector, int>> rows;
        for (const int choice : size.choices) rows.emplace_back(Detector::SmallFace, choice);
        if (size.ssdPlan) rows.emplace_back(Detector::Ssd, 0);
        for (const auto& [detector, choice] : rows) {
            int tracks = 0;
            const double analysis = AnalysisSpeed(movie, detector, choice, setting, &tracks);
            std::printf("%s | %s | %s | %.2f | %.2f | %.2f | %d\n", size.name,
                        DetectorName(detector), FaceName(choice, size.size).c_str(), analysis,
                        ssdLarge, analysis / ssdLarge, tracks);
            std::fflush(stdout);
        }
    }

    // The look rate is a measured choice, not a privacy trade: the finest level on every
    // second frame left 33 face-frames visible on the ground-truth movie of faces that
    // drift in and out at the borders (docs/privacy.md), so the analysis looks at every
    // frame with every level.
    std::printf("\nsize | finest level on every n-th frame | analysis f/s\n");
    for (const auto& size : sizes) {
        const fs::path movie = folder.path() / (std::string(size.name) + ".mp4");
        for (const int every : {1, 2, 3}) {
            std::printf("%s | %d%s | %.2f\n", size.name, every, every == 1 ? " (the analysis)" : "",
                        LookRateSpeed(movie, every, setting));
            std::fflush(stdout);
        }
    }

    std::printf("\n720p, default analysis | networks x threads | f/s\n");
    const DetectorSetting layouts[] = {{1, 1}, {1, 2}, {2, 1}, {3, 1}, {4, 1}};
    for (const DetectorSetting& layout : layouts) {
        int tracks = 0;
        const double speed = AnalysisSpeed(movie720, kDefaultDetector, 0, layout, &tracks);
        std::printf("%d x %d | %.2f\n", layout.networks, layout.threadsPerNetwork, speed);
        std::fflush(stdout);
    }
    return 0;
}
