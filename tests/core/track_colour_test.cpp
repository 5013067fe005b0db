// Track colours: neighbouring IDs, which open close together and often side by side,
// must be told apart at a glance.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include <opencv2/imgproc.hpp>

#include "review/track_colour.h"

namespace {

// The colour's hue in degrees.
double Hue(const cv::Scalar& bgr) {
    cv::Mat pixel(1, 1, CV_8UC3, cv::Scalar(bgr[0], bgr[1], bgr[2]));
    cv::Mat hsv;
    cv::cvtColor(pixel, hsv, cv::COLOR_BGR2HSV_FULL);
    return hsv.at<cv::Vec3b>(0, 0)[0] * 360.0 / 256.0;
}

TEST(TrackColour, NeighbouringIdsAreFarApartAndTwentyFourInARowAreAllDifferent) {
    for (int id = -30; id < 300; ++id) {
        const double apart = std::abs(Hue(TrackColour(id)) - Hue(TrackColour(id + 1)));
        EXPECT_GE(std::min(apart, 360.0 - apart), 85.0) << "IDs " << id << " and " << id + 1;
        std::set<std::tuple<double, double, double>> used;
        for (int k = 0; k < 24; ++k) {
            const cv::Scalar& c = TrackColour(id + k);
            used.insert({c[0], c[1], c[2]});
        }
        EXPECT_EQ(used.size(), 24u) << "from ID " << id;
        EXPECT_NE(TrackColour(id), TrackColour(id + 8)) << "IDs 8 apart share a colour";
        EXPECT_EQ(&TrackColour(id), &TrackColour(id + 24)) << "an ID's colour comes back every 24";
    }
}

}  // namespace
