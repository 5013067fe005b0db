#include "detect/face_box.h"

#include <algorithm>
#include <cmath>

#include "common/utilities.h"

namespace {

// A face box is about as tall as wide or taller, and less than three times as tall.
// Pictures stretched wide (a movie shown 1.3x wider than stored) give flatter boxes,
// 0.69 at the least and 99 % above 0.75 on the Megamind clip. So do false faces in
// texture (a pan over the astronaut's suit: 0.66 to 0.99), but those the network is
// unsure of (0.40 to 0.58) while it is sure of most real ones: only boxes it is sure
// of may be flatter than square. The same holds at the picture's border: a box that
// reaches it has lost its shape to the border (a face leaving through the top keeps its
// width but not its height), and the network was sure of every such face in the pan
// movies (0.74 to 1), so a sure box there is not judged by its shape at all.
constexpr double kFlattestFace = 1.0;
constexpr double kFlattestSureFace = 0.75;
constexpr double kTallestFace = 3.0;
constexpr float kSureFace = 0.65f;

bool ReachesBorder(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height,
                   cv::Size imageSize) {
    return left <= 0 || top <= 0 || left + width >= imageSize.width ||
           top + height >= imageSize.height;
}

// Far outside any picture, well inside an int.
constexpr double kFarAway = 1e6;

// A box that ends this share of its size short of the border is taken to it: a face
// cut there is hidden up to the border, not only as far as the network saw it.
constexpr double kBorderReach = 0.1;

cv::Rect ToBorder(const cv::Rect& box, cv::Size picture) {
    const int reachX = static_cast<int>(kBorderReach * box.width);
    const int reachY = static_cast<int>(kBorderReach * box.height);
    int left = box.x;
    int top = box.y;
    int right = box.x + box.width;
    int bottom = box.y + box.height;
    if (left <= reachX) left = 0;
    if (top <= reachY) top = 0;
    if (picture.width - right <= reachX) right = picture.width;
    if (picture.height - bottom <= reachY) bottom = picture.height;
    return {left, top, right - left, bottom - top};
}

// Whether a box (before clipping) has the shape of a face: its height / width lies in
// [1, 3), or in [0.75, 3) when the network is sure of it; a sure box that reaches the
// picture's border, which cut it, is not judged.
bool PlausibleFaceShape(std::int64_t left, std::int64_t top, std::int64_t width,
                        std::int64_t height, cv::Size imageSize, float confidence) {
    const bool sure = confidence >= kSureFace;
    if (sure && ReachesBorder(left, top, width, height, imageSize)) {
        return true;
    }
    const double shape = static_cast<double>(height) / static_cast<double>(width);
    return shape >= (sure ? kFlattestSureFace : kFlattestFace) && shape < kTallestFace;
}

}  // namespace

std::optional<Detection> AcceptFaceBox(const cv::Rect2d& whole, cv::Size picture, float confidence,
                                       double threshold, double cutThreshold, double sureScore) {
    if (!(static_cast<double>(confidence) > std::min(threshold, cutThreshold))) {
        return std::nullopt;
    }
    const double right = whole.x + whole.width;
    const double bottom = whole.y + whole.height;
    if (!(std::abs(whole.x) < kFarAway && std::abs(whole.y) < kFarAway &&
          std::abs(right) < kFarAway && std::abs(bottom) < kFarAway)) {
        return std::nullopt;
    }
    // Corners in either order: a network may give them swapped.
    const int left = cvRound(std::min(whole.x, right));
    const int top = cvRound(std::min(whole.y, bottom));
    const cv::Rect box(left, top, cvRound(std::max(whole.x, right)) - left,
                       cvRound(std::max(whole.y, bottom)) - top);
    if (box.width <= 0 || box.height <= 0) return std::nullopt;
    // Boxes are clipped rather than dropped, so a face cut by the border is still
    // hidden as long as enough of it is in the picture.
    const cv::Rect clipped = IntersectRect(box, cv::Rect(cv::Point(), picture));
    const double inside = static_cast<double>(clipped.width) * clipped.height;
    // Mirrored in both ways, a corner of the picture can look like a small face (an 11 x
    // 17 box at 0.62 in the astronaut's top left corner): a box the border cuts must
    // keep more of itself in the picture.
    const bool cut = box.x < 0 || box.y < 0 || box.x + box.width > picture.width ||
                     box.y + box.height > picture.height;
    if (!cut && !(static_cast<double>(confidence) > threshold)) return std::nullopt;
    if (inside < (cut ? kLeastCutFaceArea : kLeastFaceArea) ||
        inside < kLeastCoverage * box.area()) {
        return std::nullopt;
    }
    if (!PlausibleFaceShape(box.x, box.y, box.width, box.height, picture, confidence)) {
        return std::nullopt;
    }
    const bool weak = !(static_cast<double>(confidence) > threshold);
    const bool sure = static_cast<double>(confidence) > sureScore;
    return Detection{ToBorder(clipped, picture), confidence, weak, sure};
}
