// The soft-edged coarse blur that hides a face.
#pragma once

#include <opencv2/core.hpp>

// The sides of a blurred region that lie on the picture's border. The face there is
// cut by the border, so the blur is not feathered towards that side: from the middle
// of the region to the border it is as strong as in the middle, and hides what of the
// face is left inside (eyebrows under the top border, an eye at the side).
struct BorderSides {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
};

// The sides of region (inside the picture) that reach the picture's border.
BorderSides SidesOnBorder(const cv::Rect& region, cv::Size picture);

// Writes the masked version of source into target's existing pixels (same size).
void DoBlur(cv::Mat& source, cv::Mat& target, BorderSides open = {});

// How much of the blur each pixel of a region of this size takes (CV_32F, 1 in the
// middle, fading to the region's edge but for its open sides): the feather DoBlur
// applies.
cv::Mat BlurWeights(cv::Size size, BorderSides open = {});
