#include "blur_mask.h"

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "utilities.h"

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

cv::Mat MakeSoftDisc(cv::Size size, int channels) {
    const std::vector<cv::Mat> planes(static_cast<std::size_t>(channels), SoftDisc());
    cv::Mat merged;
    cv::merge(planes, merged);
    cv::Mat scaled;
    cv::resize(merged, scaled, size, 0, 0, cv::INTER_LINEAR);
    return scaled;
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

cv::Mat BlurWeights(cv::Size size) {
    return size.area() > 0 ? MakeSoftDisc(size, 1) : cv::Mat();
}

void DoBlur(cv::Mat& source, cv::Mat& target) {
    if (source.empty()) {
        return;
    }
    cv::Mat mask = MakeSoftDisc(source.size(), source.channels());
    BlendWithAlpha(MakeCoarse(source), source, mask, target, 0, 0);
}
