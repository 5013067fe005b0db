// Which face network the analysis runs: the small-face network, the SSD with its tiled
// scale plan, or both, their boxes merged by one suppression.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <opencv2/dnn.hpp>

enum class Detector { SmallFace, Ssd, Both };

// The choice every front end starts with: on every ground-truth movie it leaves no
// face-frame visible, at a fraction of the SSD's price (bench/plan_bench.cpp).
constexpr Detector kDefaultDetector = Detector::SmallFace;

// The SSD's threshold in every front end: below it a detection is not a face.
constexpr double kConfidenceThreshold = 0.4;
// The small-face network's: on the ground-truth movies it leaves no face-frame visible
// from 0.3 to 0.6 (the small faces in 720p lose 41 of 300 at 0.7), while at 0.4 it
// followed hair and a dark corner of Megamind.avi for 13 to 33 frames at 0.41 to 0.58.
constexpr double kSmallFaceThreshold = 0.5;

// The threshold a choice runs at when the user set none: the SSD's for the SSD and for
// both (each network at its most searching), the small-face network's for it alone.
constexpr double DefaultThreshold(Detector detector) {
    return detector == Detector::SmallFace ? kSmallFaceThreshold : kConfidenceThreshold;
}

// The name used on the command line, in projects and in reports: "small-face", "ssd",
// "both".
const char* DetectorName(Detector detector);
std::optional<Detector> DetectorNamed(const std::string& name);

// Whether the choice runs each network.
bool UsesSsd(Detector detector);
bool UsesSmallFace(Detector detector);

// Makes each bundled network; a front end fills the ones its detectors may need.
struct NetworkLoaders {
    std::function<cv::dnn::Net()> ssd;
    std::function<cv::dnn::Net()> smallFace;
};
