/*
 * Splits an 8-bit picture with four channels into its colour and a matching float opacity, or
 * throws.
 */
#include "about_credits.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

void ReadAlphaPNG(const char* path, cv::Mat& colour, cv::Mat& alpha) {
    // Without the unchanged flag imread would drop the alpha channel.
    const cv::Mat picture = cv::imread(path ? path : "", cv::IMREAD_UNCHANGED);
    if (picture.empty() || picture.depth() != CV_8U || picture.channels() != 4) {
        throw std::runtime_error(std::string("the credits picture '") + (path ? path : "") +
                                 "' is missing or has no transparency");
    }
    std::vector<cv::Mat> channels;
    cv::split(picture, channels);

    cv::Mat opacity;
    channels[3].convertTo(opacity, CV_32F, 1.0 / 255.0);
    // Repeated three times, so that it matches colour channel by channel; 255 has become 1.0.
    cv::merge(std::vector<cv::Mat>{opacity, opacity, opacity}, alpha);
    cv::merge(std::vector<cv::Mat>{channels[0], channels[1], channels[2]}, colour);
}
