// A movie of something that is not a face (a patch of a photograph) crossing a still
// picture, with its true box in every frame: what a drawn box must follow and hide.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

struct MovingObjectMovie {
    std::string path;
    std::vector<cv::Rect> truth;  // the object's box, frame by frame
};

// Writes it (H.264, 25 fps, 320x240) to path.
MovingObjectMovie MakeMovingObjectMovie(const std::string& path, int frames = 100);

// The variance of the grey picture's Laplacian over area: its fine detail.
double Sharpness(const cv::Mat& picture, const cv::Rect& area);

// Whether the saved frame hides what the source frame shows in box: the middle of the
// box keeps less than 60 % of its fine detail (the privacy measure's rule for faces).
bool HiddenIn(const cv::Mat& source, const cv::Mat& saved, const cv::Rect& box);

// Overlap of two boxes over their union.
double BoxOverlap(const cv::Rect& a, const cv::Rect& b);

// Every frame of a movie as Veloram reads it (upright BGR); none when it cannot be read.
std::vector<cv::Mat> ReadAllFrames(const std::string& path);

// Video's usual measure of likeness: PSNR of the brightness pictures, where the eye sees
// detail; a saved movie keeps colour at a quarter of the pixels.
double LumaPsnr(const cv::Mat& a, const cv::Mat& b);

// The astronaut's picture drifting across a plain one (320x240, 25 fps, 20 frames,
// H.264): one face, one track. Returns the path written.
std::string MakeAstronautMovie(const std::filesystem::path& path);
