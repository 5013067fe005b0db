// Small image and rectangle helpers shared by the analysis, the export and the About screen.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "common/face_records.h"

// Rectangle intersection with inclusive pixel edges; an empty result is (x, y, 0, 0)
// with width and height 0, as the GUI toolkit's rectangle intersection gives it.
cv::Rect IntersectRect(const cv::Rect& a, const cv::Rect& b);

// Drops every detection that covers more than half of a better-scored survivor. With
// grow, that survivor grows to hold the boxes it dropped: the analysis's boxes are
// where the blur goes, and one face seen by two networks or at two scales is hidden
// wherever either saw it. The survivors keep their order.
void NonMaximaSuppress(std::vector<Detection>& detections, bool grow = false);

// Places foreground at (x, y) on background and blends it in by alpha (float, the
// foreground's size and channels). Output is the whole background. Both pictures are
// 8-bit with the same channels; throws std::invalid_argument otherwise.
void BlendWithAlpha(const cv::Mat& foreground, const cv::Mat& background, const cv::Mat& alpha,
                    cv::Mat& output, int x, int y);
