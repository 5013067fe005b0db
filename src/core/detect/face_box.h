// The one rule by which a network's box becomes a detection, whichever network drew it,
// and where a network's input lies in the picture.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include <opencv2/core.hpp>

#include "common/face_records.h"

// A box must keep this share of itself inside the picture: most of a box in the band
// around the picture (mirrored, or padding) is no face of it.
constexpr double kLeastCoverage = 0.3;
// Boxes with fewer picture pixels inside are too small to be a face worth hiding or to
// be told from noise.
constexpr int kLeastFaceArea = 64;
// The same for a box that reaches past the picture's border.
constexpr int kLeastCutFaceArea = 256;
// A face the border cuts shows the small-face network less of itself, and it is less
// sure of it (a dim face cut by the top border: 0.37 to 0.44 where the threshold is
// 0.5): a box of it that reaches past the border is taken from this share of the
// threshold. The SSD finds such faces above its own threshold, and eased it takes
// texture at the border (12 false boxes where there were 4 on a faceless movie).
constexpr double kCutFaceEase = 0.7;

inline double LeastCutFaceScore(double threshold) {
    return threshold * kCutFaceEase;
}

// The score above which a box of the small-face network is sure (Detection::sure;
// every box of the SSD above its threshold is: it sees dim faces at rest at 0.4 to 0.6,
// one frame in two, as `TopExit`'s diner, and takes little texture for a face):
// kSureMargin above the threshold, at most kSureFaceScore, but never below the
// threshold itself. Measured by bench/findings_bench.cpp: of 31 to 40 false tracks on
// 3.6 minutes of faceless footage, two are ever surer than 0.7.
constexpr double kSureMargin = 0.2;
constexpr double kSureFaceScore = 0.7;
inline double SureFaceScore(double threshold) {
    return std::min(threshold + kSureMargin, std::max(threshold, kSureFaceScore));
}

// A network's box whole, in picture pixels, as the network drew it: it may reach past
// the picture into the band the network was given around it. Accepted when the network
// is surer than threshold (cutThreshold for a box that reaches past the border, then
// marked weak; sure above sureScore), the box has a
// face's shape, and kLeastCoverage of it and kLeastFaceArea pixels lie inside the picture; the
// detection holds the part inside, taken to the border when it ends a tenth of its size or less
// short of it. Garbage (not a number, far outside any picture, no area) is no box.
std::optional<Detection> AcceptFaceBox(const cv::Rect2d& whole, cv::Size picture, float confidence,
                                       double threshold, double cutThreshold, double sureScore);

// Where a network's input lies in the picture: input pixel (x, y) is picture point
// origin + (x * scale.x, y * scale.y).
struct InputPlace {
    cv::Point2d origin;
    cv::Point2d scale{1.0, 1.0};

    cv::Rect2d ToPicture(const cv::Rect2d& input) const {
        return {origin.x + input.x * scale.x, origin.y + input.y * scale.y, input.width * scale.x,
                input.height * scale.y};
    }
};
