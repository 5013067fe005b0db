#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "common/picture_fit.h"

TEST(FitPicture, ShrinksOnlyWhatDoesNotFitAndKeepsTheAspect) {
    const struct {
        cv::Size picture, room, shown;
    } cases[] = {
        {{640, 480}, {1900, 1000}, {640, 480}},      // fits: its own size
        {{1900, 1000}, {1900, 1000}, {1900, 1000}},  // exactly the room
        {{1920, 1080}, {1910, 990}, {1760, 990}},    // 1080p under a menu and status bar
        {{3840, 2160}, {1910, 990}, {1760, 990}},    // 4K: the same shape
        {{3840, 2160}, {1000, 2000}, {1000, 562}},   // width decides, rounded down
        {{1080, 1920}, {1910, 990}, {556, 990}},     // an upright phone movie
        {{4000, 10}, {100, 100}, {100, 1}},          // a sliver keeps a pixel
        {{640, 480}, {0, 0}, {1, 1}},                // no room at all
        {{0, 480}, {100, 100}, {0, 0}},              // no picture
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitPicture(c.picture, c.room), c.shown) << c.picture << " in " << c.room;
    }
}

TEST(PictureMapping, PointsGoBothWaysAtAnyScale) {
    const struct {
        cv::Size picture, shown;
        cv::Point onScreen, inPicture;
    } cases[] = {
        {{640, 480}, {640, 480}, {100, 200}, {100, 200}},       // 1:1
        {{3840, 2160}, {1760, 990}, {880, 495}, {1920, 1080}},  // the middle
        {{3840, 2160}, {1760, 990}, {0, 0}, {0, 0}},
        {{3840, 2160}, {1760, 990}, {1759, 989}, {3837, 2157}},  // last shown pixel
        {{3840, 2160}, {1760, 990}, {-1, -1}, {-3, -3}},         // off the picture stays off
        {{1080, 1920}, {556, 990}, {278, 495}, {540, 960}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShownToPicture(c.onScreen, c.picture, c.shown), c.inPicture) << c.onScreen;
        // Back on screen within a pixel of where it was.
        const cv::Point back = PictureToShown(c.inPicture, c.picture, c.shown);
        EXPECT_LE(std::abs(back.x - c.onScreen.x), 1) << c.onScreen;
        EXPECT_LE(std::abs(back.y - c.onScreen.y), 1) << c.onScreen;
    }
    // A face's box shown at half size.
    EXPECT_EQ(PictureToShown(cv::Rect(100, 60, 40, 50), {800, 600}, {400, 300}),
              cv::Rect(50, 30, 20, 25));
}

TEST(PlaceLabel, BesideTheBoxAndInsideThePicture) {
    const cv::Size picture(400, 300);
    const cv::Size label(80, 16);
    const struct {
        const char* what;
        cv::Rect box;
        cv::Point at;
    } cases[] = {
        {"above the box", {100, 100, 60, 60}, {100, 84}},
        {"below a box at the top", {100, 5, 60, 60}, {100, 65}},
        {"pushed in from the right edge", {370, 100, 60, 60}, {320, 84}},
        {"pushed in from the left edge", {-30, 100, 60, 60}, {0, 84}},
        {"a box filling the height", {100, 0, 60, 300}, {100, 284}},
        {"a box below the picture", {100, 320, 60, 60}, {100, 284}},
    };
    for (const auto& c : cases) {
        const cv::Rect placed = PlaceLabel(label, c.box, picture);
        EXPECT_EQ(placed.tl(), c.at) << c.what;
        EXPECT_EQ(placed.size(), label) << c.what;
    }
    // Wider than the picture: starts at its left edge.
    EXPECT_EQ(PlaceLabel({500, 16}, {100, 100, 60, 60}, picture).tl(), cv::Point(0, 84));
}
