/*
 * Compares pictures by their largest difference and scores texture by the mean strength of the
 * Laplacian.
 */
#include "picture_checks.h"

#include <opencv2/imgproc.hpp>

bool SamePicture(const cv::Mat& a, const cv::Mat& b) {
    // Size and type come first, because cv::norm throws on pictures that do not match.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

double Detail(const cv::Mat& image) {
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    cv::Mat laplacian;
    cv::Laplacian(grey, laplacian, CV_32F);
    return cv::mean(cv::abs(laplacian))[0];
}
