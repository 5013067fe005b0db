// How fast and how well a drawn box is followed: frames followed a second at 720p and
// 4K, by CSRT and by KCF, at the movie's scale and at the working scale, on the
// follower's kinds of motion (drift, curve, growth). Frames are made beforehand, so
// the figures are the follower's own, without decoding.
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench_common.h"
#include "track/box_follower.h"

namespace {

using Path = std::function<cv::Rect(int index, cv::Size picture)>;

// Paths as fractions of the picture, so every size sees the same motion.
cv::Rect Scaled(double x, double y, double side, cv::Size picture) {
    // The side is a fraction of the height in both directions, so the box is square whatever the
    // picture's shape: 0.22 gives 158 pixels at 720p and 475 at 4K.
    const int s = static_cast<int>(side * picture.height);
    return {static_cast<int>(x * picture.width), static_cast<int>(y * picture.height), s, s};
}
// In the default 100 frames every path stays inside the picture; growth ends near 0.15 * 1.008^99,
// a third of the height. In longer runs drift crosses the right edge after about 180 frames, and
// MakeFrames then clips it.
const std::map<std::string, Path> kPaths = {
    {"drift",
     [](int i, cv::Size p) { return Scaled(0.15 + 0.004 * i, 0.25 + 0.0015 * i, 0.22, p); }},
    {"curve",
     [](int i, cv::Size p) {
         return Scaled(0.4 + 0.25 * std::sin(i / 15.0), 0.35 + 0.2 * std::cos(i / 12.0), 0.22, p);
     }},
    {"growth", [](int i, cv::Size p) { return Scaled(0.3, 0.2, 0.15 * std::pow(1.008, i), p); }},
};

std::vector<cv::Mat> MakeFrames(const Path& path, cv::Size picture, int count) {
    const cv::Mat match = cv::imread(VELORAM_FIXTURES_DIR "/messi5.jpg");
    const cv::Mat face =
        cv::imread(VELORAM_FIXTURES_DIR "/astronaut.png")(cv::Rect(180, 70, 100, 100));
    cv::Mat background;
    cv::resize(match, background, picture, 0, 0, cv::INTER_LINEAR);
    std::vector<cv::Mat> frames;
    for (int i = 0; i < count; ++i) {
        // A fresh copy for each frame: without it the faces would pile up on one shared
        // background.
        cv::Mat frame = background.clone();
        // These paths can only run over the right or bottom edge, so the part still visible starts
        // at the face's top-left corner, which is what the copy below takes.
        const cv::Rect place = path(i, picture) & cv::Rect(cv::Point(), picture);
        cv::Mat scaled;
        cv::resize(face, scaled, path(i, picture).size(), 0, 0, cv::INTER_LINEAR);
        scaled(cv::Rect(cv::Point(), place.size())).copyTo(frame(place));
        frames.push_back(frame);
    }
    return frames;
}

// Intersection over union: 1 for equal boxes, 0 for disjoint ones. A 100 x 100 box shifted by 50
// pixels gives 5000 / 15000, about 0.33. At least one box must have an area.
double Overlap(const cv::Rect& a, const cv::Rect& b) {
    const double common = (a & b).area();
    return common / (a.area() + b.area() - common);
}

struct Variant {
    const char* name;
    FollowLook look;
};

void Run(cv::Size picture, int count, const char* size) {
    const Variant variants[] = {
        {"CSRT, movie's scale", {FollowTracker::Csrt, 0}},
        {"CSRT, working scale", {FollowTracker::Csrt, kFollowSide}},
        {"KCF, movie's scale", {FollowTracker::Kcf, 0}},
        {"KCF, working scale", {FollowTracker::Kcf, kFollowSide}},
    };
    for (const auto& [pathName, path] : kPaths) {
        const std::vector<cv::Mat> frames = MakeFrames(path, picture, count);
        // Assigning a cv::Mat shares its pixels, so handing out a frame costs no copy in the timed
        // part. False marks an index outside the movie.
        const FrameAt frameAt = [&frames](int index, cv::Mat& frame) {
            if (index < 0 || index >= static_cast<int>(frames.size())) return false;
            frame = frames[index];
            return true;
        };
        for (const Variant& v : variants) {
            const double start = Now();
            const auto boxes = FollowBox(frameAt, 0, path(0, picture), FollowDirection::Forward,
                                         count - 1, {}, {}, v.look);
            const double seconds = Now() - start;
            double overlap = 0;
            for (const auto& [index, box] : boxes) overlap += Overlap(box, path(index, picture));
            // The starting box was given, not followed, so it does not count towards the speed.
            const int followed = static_cast<int>(boxes.size()) - 1;
            std::printf(
                "%-5s %-7s %-20s followed %3d/%d frames, %6.1f frames/s, mean overlap %.2f\n", size,
                pathName.c_str(), v.name, followed, count - 1, followed / seconds,
                boxes.empty() ? 0.0 : overlap / boxes.size());
            Summary(std::string("follow ") + size + " " + pathName + " " + v.name,
                    followed / seconds, "frames/s", "%.1f");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100;
    std::printf("load average %.2f\n", LoadAverage());
    Run(cv::Size(1280, 720), count, "720p");
    // MakeFrames holds a whole path's frames in memory: 100 at 720p take about 276 MB, while 33 at
    // 4K already take about 821 MB.
    Run(cv::Size(3840, 2160), count / 3, "4K");
    return 0;
}
