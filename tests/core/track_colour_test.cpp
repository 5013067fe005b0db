// Track colours: neighbouring IDs, which open close together and often side by side,
// must be told apart at a glance.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <opencv2/imgproc.hpp>

#include "track_colour.h"

namespace {

// The colour's hue in degrees.
double Hue(const cv::Scalar& bgr) {
    cv::Mat pixel(1, 1, CV_8UC3, cv::Scalar(bgr[0], bgr[1], bgr[2]));
    cv::Mat hsv;
    cv::cvtColor(pixel, hsv, cv::COLOR_BGR2HSV_FULL);
    return hsv.at<cv::Vec3b>(0, 0)[0] * 360.0 / 256.0;
}

TEST(TrackColour, NeighbouringIdsAreFarApartAndEightInARowUseEveryColour) {
    for (int id = -20; id < 200; ++id) {
        const double apart = std::abs(Hue(TrackColour(id)) - Hue(TrackColour(id + 1)));
        EXPECT_GE(std::min(apart, 360.0 - apart), 85.0) << "IDs " << id << " and " << id + 1;
        std::set<const cv::Scalar*> used;
        for (int k = 0; k < 8; ++k) used.insert(&TrackColour(id + k));
        EXPECT_EQ(used.size(), 8u) << "from ID " << id;
        EXPECT_EQ(&TrackColour(id), &TrackColour(id + 8)) << "an ID's colour comes back every 8";
    }
}

}  // namespace
