// Random content the same on every run: pictures all detail, sensor grain, and bytes
// that are no file format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <opencv2/core.hpp>

// A BGR picture of uniformly random pixels from the seed.
cv::Mat NoisePicture(int rows, int cols, std::uint64_t seed);

// Adds grain of the given standard deviation (in the picture's own levels) from the
// seed, saturating at the picture's limits. Integer pictures get whole levels of grain.
void AddGrain(cv::Mat& picture, double deviation, std::uint64_t seed);

// bytes random bytes, always the same ones.
std::string NoiseBytes(std::size_t bytes);
