// What tests ask of a picture: is it exactly another one, and how much fine detail
// does it hold.
#pragma once

#include <opencv2/core.hpp>

// Same size, type and every value.
bool SamePicture(const cv::Mat& a, const cv::Mat& b);

// Mean absolute Laplacian of a BGR picture: large for fine texture, near zero for
// smooth or blurred pictures.
double Detail(const cv::Mat& image);
