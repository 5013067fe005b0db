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
