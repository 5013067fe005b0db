// Speed of the analysis on one movie, without a window: decoding alone, decoding plus
// the detector on one network frame after frame (what the window did before frames
// were in flight), and the real analysis, Analysis::Step in the setting chosen for
// this machine, with what each step made the caller wait.
//
//   veloram_analysis_bench MOVIE [FRAMES=0 (all)]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/videoio.hpp>

#include "document/analysis.h"
#include "bench_common.h"
#include "detect/detection_pipeline.h"
#include "detect/face_detector.h"

namespace {

// The capture is opened before the clock starts, so the rate covers reading alone. A movie that
// cannot be opened fails its first read and leaves the count at 0, which main takes as its sign to
// stop. Otherwise the count is the frame total the analysis is later held to.
double DecodeOnly(const std::string& movie, int limit, int* frames) {
    cv::VideoCapture capture(movie, cv::CAP_FFMPEG);
    cv::Mat image;
    int count = 0;
    const double start = Now();
    while (count < limit && capture.read(image) && !image.empty()) {
        ++count;
    }
    *frames = count;
    return count / (Now() - start);
}

// One network on the caller's thread, frame after frame: read, detect.
double DetectorInTurn(const std::string& movie, int limit, cv::dnn::Net& net) {
    cv::VideoCapture capture(movie, cv::CAP_FFMPEG);
    cv::Mat image;
    int count = 0;
    const double start = Now();
    while (count < limit && capture.read(image) && !image.empty()) {
        std::vector<Detection> found;
        // The scales are planned again from each picture's size and found starts empty each time,
        // so no frame inherits boxes from the one before. count still holds the 0-based number of
        // this frame here.
        DetectFacesInFrame(net, image, PlanScales(image.size(), 0), count, kConfidenceThreshold,
                           found);
        ++count;
    }
    return count / (Now() - start);
}

// Takes its own copy because it sorts, leaving the caller's waits in step order. The rank is cut
// down, not interpolated: of 10 values, 0.9 gives 0.9 * 9 = 8.1, so index 8, and 1.0 gives index
// 9, the longest.
double Percentile(std::vector<double> values, double fraction) {
    // Without this, size() - 1 would wrap round to a huge unsigned number and index far outside
    // the vector.
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * (values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MOVIE [FRAMES]\n", argv[0]);
        return 2;
    }
    // Line buffering lets each result show as soon as it is printed, even into a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string movie = argv[1];
    // atoi gives 0 for text that is no number, so that, zero and negative counts all mean the
    // whole movie, with 1 << 30 frames as the bound.
    const int limit = argc > 2 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 1 << 30;
    const DetectorSetting setting = ChooseDetectorSetting(std::thread::hardware_concurrency());
    std::printf("movie: %s\nload average at start: %.2f on %u cores\n", movie.c_str(),
                LoadAverage(), std::thread::hardware_concurrency());

    int total = 0;
    const double decodeFps = DecodeOnly(movie, limit, &total);
    std::printf("(a) decoding alone: %d frames, %.1f fps\n", total, decodeFps);
    if (total < 1) {
        std::fprintf(stderr, "the movie gave no frame\n");
        return 1;
    }
    std::vector<cv::dnn::Net> nets;
    for (int n = 0; n < setting.networks; ++n) {
        nets.push_back(LoadArchiveNetwork());
    }
    // Uses the first network, so the setting must name at least one; the same network serves again
    // in (c).
    const double inTurnFps = DetectorInTurn(movie, limit, nets[0]);
    std::printf("(b) decoding + detector, one network in turn: %.2f fps\n", inTurnFps);

    std::vector<FaceDetection> detections;
    for (cv::dnn::Net& net : nets) {
        detections.push_back(NetworkDetection(net, kConfidenceThreshold));
    }
    Analysis analysis;
    analysis.SetDetections(std::move(detections), setting.threadsPerNetwork);
    if (!analysis.Open(movie)) {
        std::fprintf(stderr, "the analysis cannot open the movie\n");
        return 1;
    }
    std::vector<double> waits;
    const double start = Now();
    // CPU time adds up over threads, so the figure per frame can exceed the wall time: 4 threads
    // busy for 50 ms count as 200 ms.
    const double cpuStart = CpuNow();
    while (analysis.FrameIndex() < limit) {
        const double before = Now();
        const StepResult step = analysis.Step();
        // The step that reports the end is left out of the waits, though its time still counts in
        // seconds.
        if (step.Ends()) {
            break;
        }
        waits.push_back(1000 * (Now() - before));
    }
    const double seconds = Now() - start;
    const double cpuSeconds = CpuNow() - cpuStart;
    // Called after both clocks are read, so its time does not lower the rate.
    analysis.Finish();
    const int frames = analysis.FrameIndex();
    const double stepFps = frames / seconds;
    std::printf(
        "(c) Analysis::Step, %d networks x %d threads: %d frames, %.2f fps, "
        "CPU %.1f ms per frame\n",
        setting.networks, setting.threadsPerNetwork, frames, stepFps,
        1000 * cpuSeconds / std::max(frames, 1));
    std::printf("    a step's wait: median %.1f ms, 90th percentile %.1f ms, longest %.1f ms\n",
                Percentile(waits, 0.5), Percentile(waits, 0.9), Percentile(waits, 1.0));
    std::printf("c / b = %.3f; tracks: %zu; load average at end: %.2f\n", stepFps / inTurnFps,
                analysis.Tracks().size(), LoadAverage());
    Summary("(a) decoding alone", decodeFps, "fps", "%.1f");
    Summary("(b) decoding + detector in turn", inTurnFps, "fps");
    Summary("(c) Analysis::Step", stepFps, "fps");
    Summary("c / b", stepFps / inTurnFps, "", "%.3f");
    // Both counts were taken under the same limit, so a shortened run can still match. The
    // summaries are already printed when a mismatch turns the exit status to 1.
    if (frames != total) {
        std::fprintf(stderr, "the analysis did not cover the movie (%d of %d frames)\n", frames,
                     total);
        return 1;
    }
    return 0;
}
