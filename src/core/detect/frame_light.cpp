#include "detect/frame_light.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// A frame whose mean grey is below this is dim; one whose middle 98 % of greys spans
// less than kFlatSpread is flat.
constexpr double kDimMean = 70.0;
constexpr int kFlatSpread = 64;
// The mean grey the curve brings the frame to.
constexpr double kTargetMean = 110.0;
// Every kSampleStep-th pixel of every kSampleStep-th row: enough for the histogram,
// cheap at 4K.
constexpr int kSampleStep = 8;

std::array<int, 256> GreyHistogram(const cv::Mat& frame, int& samples) {
    std::array<int, 256> histogram{};
    samples = 0;
    const int channels = frame.channels();
    for (int y = kSampleStep / 2; y < frame.rows; y += kSampleStep) {
        const unsigned char* row = frame.ptr<unsigned char>(y);
        for (int x = kSampleStep / 2; x < frame.cols; x += kSampleStep) {
            const unsigned char* pixel = row + x * channels;
            // BGR to grey with the usual weights, in integers.
            const int grey =
                channels >= 3 ? (pixel[0] * 29 + pixel[1] * 150 + pixel[2] * 77) >> 8 : pixel[0];
            ++histogram[grey];
            ++samples;
        }
    }
    return histogram;
}

int Percentile(const std::array<int, 256>& histogram, int samples, double share) {
    const double wanted = share * samples;
    double seen = 0;
    for (int grey = 0; grey < 256; ++grey) {
        seen += histogram[grey];
        if (seen >= wanted) return grey;
    }
    return 255;
}

}  // namespace

cv::Mat LightCurve(const cv::Mat& frame) {
    if (frame.empty() || frame.depth() != CV_8U) {
        return {};
    }
    int samples = 0;
    const std::array<int, 256> histogram = GreyHistogram(frame, samples);
    if (samples == 0) {
        return {};
    }
    double sum = 0;
    for (int grey = 0; grey < 256; ++grey) sum += static_cast<double>(grey) * histogram[grey];
    const double mean = sum / samples;
    const int low = Percentile(histogram, samples, 0.01);
    const int high = std::max(Percentile(histogram, samples, 0.99), low + 1);
    if (mean >= kDimMean && high - low >= kFlatSpread) {
        return {};
    }

    // Stretch the middle of the histogram over the whole range, then a gamma that puts
    // the stretched mean at kTargetMean.
    const double spread = high - low;
    const double stretchedMean = std::clamp((mean - low) / spread, 0.02, 0.98);
    const double gamma = std::log(kTargetMean / 255.0) / std::log(stretchedMean);
    cv::Mat curve(1, 256, CV_8U);
    for (int grey = 0; grey < 256; ++grey) {
        const double stretched = std::clamp((grey - low) / spread, 0.0, 1.0);
        curve.at<unsigned char>(grey) =
            cv::saturate_cast<unsigned char>(255.0 * std::pow(stretched, gamma));
    }
    return curve;
}

void ApplyLightCurve(const cv::Mat& curve, cv::Mat& picture) {
    if (!curve.empty()) {
        cv::LUT(picture, curve, picture);
    }
}
