// The About screen's picture work: the credits with their opacity, and one animation frame.
#pragma once

#include <opencv2/core.hpp>

// Reads a picture with transparency: colour gets BGR 8-bit, alpha 3-channel float 0..1.
void ReadAlphaPNG(const char* path, cv::Mat& colour, cv::Mat& alpha);

// Row at which the credits start and column at which they stand.
constexpr int kCreditsStartRow = 500;
constexpr int kCreditsColumn = 40;
