// What the network sees of a dim or flat frame: its brightness spread over the whole
// range and lifted toward mid-grey (the detector smooths its sensor noise first). Only
// the network's copy is changed; the blur and the saved picture are of the untouched
// frame.
#pragma once

#include <opencv2/core.hpp>

// The 256-entry curve that brings this frame to a light the network finds faces in, or
// an empty matrix when the frame is neither dim nor flat (it is then used as it is).
cv::Mat LightCurve(const cv::Mat& frame);

// Applies a curve from LightCurve to a picture in place; an empty curve does nothing.
void ApplyLightCurve(const cv::Mat& curve, cv::Mat& picture);
