#include "save/blur_mask.h"

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/utilities.h"

namespace {

// Fully opaque disc in the middle, Gaussian fall-off to the edge, so the mask has no
// visible border on the picture. The same for every face, so it is computed once.
const cv::Mat& SoftDisc() {
    static const cv::Mat disc = [] {
        constexpr int side = 100;
        constexpr float radius = 35.0f;
        cv::Mat made(side, side, CV_32F);
        for (int r = 0; r < side; ++r) {
            for (int c = 0; c < side; ++c) {
                const double dx = c - 50;
                const double dy = r - 50;
                const float d = static_cast<float>(std::sqrt(dx * dx + dy * dy));
                const float outside = (d - radius) * (d - radius);
                made.at<float>(r, c) =
                    d <= radius
                        ? 1.0f
                        : static_cast<float>(std::exp(-static_cast<double>(outside) / 200.0));
            }
        }
        return made;
    }();
    return disc;
}

// The disc stretched over size, its middle row drawn out to each open side's edge and
// then its middle column: towards an open side nothing fades.
cv::Mat OpenedDisc(cv::Size size, BorderSides open) {
    cv::Mat weights;
    cv::resize(SoftDisc(), weights, size, 0, 0, cv::INTER_LINEAR);
    const int middleRow = size.height / 2;
    const int middleColumn = size.width / 2;
    for (int r = 0; r < size.height; ++r) {
        if ((open.top && r < middleRow) || (open.bottom && r > middleRow)) {
            weights.row(middleRow).copyTo(weights.row(r));
        }
    }
    for (int c = 0; c < size.width; ++c) {
        if ((open.left && c < middleColumn) || (open.right && c > middleColumn)) {
            weights.col(middleColumn).copyTo(weights.col(c));
        }
    }
    return weights;
}

cv::Mat MakeSoftDisc(cv::Size size, int channels, BorderSides open) {
    const std::vector<cv::Mat> planes(static_cast<std::size_t>(channels), OpenedDisc(size, open));
    cv::Mat merged;
    cv::merge(planes, merged);
    return merged;
}

// A 10 x 10 mosaic, softened and stretched back, leaves no feature to recognise.
cv::Mat MakeCoarse(const cv::Mat& source) {
    cv::Mat small;
    cv::resize(source, small, cv::Size(10, 10), 0, 0, cv::INTER_AREA);
    cv::Mat softened;
    cv::boxFilter(small, softened, -1, cv::Size(4, 4), cv::Point(-1, -1), true,
                  cv::BORDER_REFLECT_101);
    cv::Mat coarse;
    cv::resize(softened, coarse, source.size(), 0, 0, cv::INTER_LINEAR);
    return coarse;
}

}  // namespace

BorderSides SidesOnBorder(const cv::Rect& region, cv::Size picture) {
    return {region.x <= 0, region.y <= 0, region.x + region.width >= picture.width,
            region.y + region.height >= picture.height};
}

cv::Mat BlurWeights(cv::Size size, BorderSides open) {
    return size.area() > 0 ? OpenedDisc(size, open) : cv::Mat();
}

void DoBlur(cv::Mat& source, cv::Mat& target, BorderSides open) {
    if (source.empty()) {
        return;
    }
    cv::Mat mask = MakeSoftDisc(source.size(), source.channels(), open);
    BlendWithAlpha(MakeCoarse(source), source, mask, target, 0, 0);
}
