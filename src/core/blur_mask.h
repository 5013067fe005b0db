// The soft-edged coarse blur that hides a face.
#pragma once

#include <opencv2/core.hpp>

// Writes the masked version of source into target's existing pixels (same size).
void DoBlur(cv::Mat& source, cv::Mat& target);

// How much of the blur each pixel of a region of this size takes (CV_32F, 1 in the
// middle, fading to the region's edge): the feather DoBlur applies.
cv::Mat BlurWeights(cv::Size size);
