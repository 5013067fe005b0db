/*
 * Runs DoBlur on synthetic regions and looks at the pixels it leaves in the target. Flat pictures
 * show that no tint or edge is added, while checkerboards and seeded noise show that detail goes
 * in the middle and stays at the corners. The last tests pin down how it treats its arguments: a
 * view is blurred in place without touching the picture around it, and an empty source changes
 * nothing.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "save/blur_mask.h"
#include "noise.h"
#include "picture_checks.h"

namespace {

// One-pixel black and white squares: all detail, mean grey 127.5.
cv::Mat Checkerboard(int rows, int cols) {
    cv::Mat m(rows, cols, CV_8UC3);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            m.at<cv::Vec3b>(r, c) = cv::Vec3b::all((r + c) % 2 ? 255 : 0);
        }
    }
    return m;
}

}  // namespace

TEST(DoBlur, UniformRegionIsUnchanged) {
    const cv::Size sizes[] = {{1, 1}, {37, 53}, {100, 100}, {250, 180}};
    for (const cv::Size size : sizes) {
        SCOPED_TRACE(size);
        cv::Mat source(size, CV_8UC3, cv::Scalar(10, 128, 250));
        // Black at first, so a pixel DoBlur failed to write would differ from the source.
        cv::Mat target(size, CV_8UC3, cv::Scalar::all(0));
        DoBlur(source, target);
        EXPECT_TRUE(SamePicture(target, source));
    }
}

TEST(DoBlur, CentreShowsOnlyTheCoarsePicture) {
    const cv::Size sizes[] = {{100, 100}, {120, 80}, {200, 300}};
    for (const cv::Size size : sizes) {
        SCOPED_TRACE(size);
        cv::Mat source = Checkerboard(size.height, size.width);
        cv::Mat target = source.clone();
        DoBlur(source, target);
        // Every coarse cell averages to 127.5, stored as 128.
        EXPECT_EQ(target.at<cv::Vec3b>(size.height / 2, size.width / 2), cv::Vec3b::all(128));
    }
}

TEST(DoBlur, CornersKeepTheSourceInLargeRegions) {
    const cv::Size sizes[] = {{100, 100}, {160, 120}, {300, 300}};
    for (const cv::Size size : sizes) {
        SCOPED_TRACE(size);
        cv::Mat source = NoisePicture(size.height, size.width, 12345);
        cv::Mat target = source.clone();
        DoBlur(source, target);
        const cv::Point corners[] = {
            {0, 0}, {size.width - 1, 0}, {0, size.height - 1}, {size.width - 1, size.height - 1}};
        for (const cv::Point corner : corners) {
            const cv::Vec3b before = source.at<cv::Vec3b>(corner);
            const cv::Vec3b after = target.at<cv::Vec3b>(corner);
            // The uchar values are promoted to int before subtracting, so a darker result gives a
            // true negative. One grey level is allowed for rounding.
            for (int ch = 0; ch < 3; ++ch) {
                EXPECT_LE(std::abs(before[ch] - after[ch]), 1) << corner;
            }
        }
    }
}

TEST(DoBlur, RemovesFineDetail) {
    cv::Mat source = NoisePicture(200, 200, 12345);
    cv::Mat target = source.clone();
    DoBlur(source, target);

    // The middle half each way. The whole picture includes the corners, which keep their detail,
    // hence its much looser bound.
    const cv::Rect centre(50, 50, 100, 100);
    EXPECT_LT(Detail(target), 0.5 * Detail(source));
    EXPECT_LT(Detail(target(centre)), 0.02 * Detail(source(centre)));
}

TEST(DoBlur, WritesOnlyInsideAView) {
    cv::Mat picture = NoisePicture(200, 200, 12345);
    const cv::Mat before = picture.clone();
    const cv::Rect window(50, 60, 80, 70);
    cv::Mat view = picture(window);
    const uchar* const pixels = view.data;

    // Taken from the untouched clone, so this blur shares no memory with the one in place.
    cv::Mat copy = before(window).clone();
    cv::Mat separate(window.size(), CV_8UC3);
    DoBlur(copy, separate);
    DoBlur(view, view);

    // Had the view been reallocated, the result would have gone elsewhere and the picture stayed
    // as it was.
    EXPECT_EQ(view.data, pixels);
    // In place gives the same as into a separate picture.
    EXPECT_TRUE(SamePicture(picture(window), separate));
    // Without this, a DoBlur that did nothing in either call could pass.
    EXPECT_FALSE(SamePicture(picture(window), before(window)));
    cv::Mat outside = picture.clone();
    cv::Mat outsideBefore = before.clone();
    // Blackening the window in both copies leaves only the surroundings to compare.
    outside(window).setTo(cv::Scalar::all(0));
    outsideBefore(window).setTo(cv::Scalar::all(0));
    EXPECT_TRUE(SamePicture(outside, outsideBefore));
}

TEST(DoBlur, EmptySourceLeavesTargetAlone) {
    cv::Mat source;
    cv::Mat target(4, 4, CV_8UC3, cv::Scalar::all(7));
    DoBlur(source, target);
    EXPECT_TRUE(SamePicture(target, cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(7))));
}
