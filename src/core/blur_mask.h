// The soft-edged coarse blur that hides a face.
#pragma once

#include <opencv2/core.hpp>

// Writes the masked version of source into target's existing pixels (same size).
void DoBlur(cv::Mat& source, cv::Mat& target);
