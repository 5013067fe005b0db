#include "noise.h"

#include <random>

cv::Mat NoisePicture(int rows, int cols, std::uint64_t seed) {
    cv::Mat picture(rows, cols, CV_8UC3);
    cv::RNG(seed).fill(picture, cv::RNG::UNIFORM, 0, 256);
    return picture;
}

void AddGrain(cv::Mat& picture, double deviation, std::uint64_t seed) {
    // A signed sum, so dark pixels can go down and bright ones saturate once at the end.
    const int depth =
        picture.depth() == CV_32F || picture.depth() == CV_64F ? picture.depth() : CV_16S;
    cv::Mat grain(picture.size(), CV_MAKETYPE(depth, picture.channels()));
    cv::RNG(seed).fill(grain, cv::RNG::NORMAL, 0.0, deviation);
    cv::Mat sum;
    picture.convertTo(sum, grain.type());
    sum += grain;
    sum.convertTo(picture, picture.type());
}

std::string NoiseBytes(std::size_t bytes) {
    std::mt19937 random(7);
    std::string noise(bytes, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    return noise;
}
