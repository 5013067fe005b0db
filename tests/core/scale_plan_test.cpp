#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "detect/frame_light.h"
#include "detect/scale_plan.h"

namespace {

struct PlanCase {
    const char* name;
    cv::Size picture;
    int smallestFace;  // 0: the default
    int finerLevels;   // tiled levels beyond the whole picture
};

const PlanCase kPlans[] = {
    {"small picture, default", {480, 360}, 0, 0},
    {"portrait phone, default (1:1 is one tile)", {360, 640}, 0, 1},
    {"720p, today's whole picture", {1280, 720}, 64, 0},
    {"720p, default", {1280, 720}, 0, 1},
    {"720p, 16 px", {1280, 720}, 16, 1},
    {"1080p, default", {1920, 1080}, 0, 1},
    {"4K, default", {3840, 2160}, 0, 1},
    {"4K, 24 px", {3840, 2160}, 24, 2},
    {"8K, default", {7680, 4320}, 0, 1},
};

class ScalePlanTest : public ::testing::TestWithParam<PlanCase> {};

// Every tiled level: tiles of one size inside the picture that cover it, at a scale
// that brings the smallest face to kReliableFace, and with an overlap that holds
// every face the level is meant for (up to the overlap wide in network pixels) whole
// in some tile.
TEST_P(ScalePlanTest, LevelsCoverThePictureAtTheScaleFacesNeed) {
    const PlanCase& c = GetParam();
    const ScalePlan plan = PlanScales(c.picture, c.smallestFace);
    ASSERT_EQ(plan.levels.size(), 2u + c.finerLevels);
    const cv::Rect picture(cv::Point(), c.picture);
    const int smallest = c.smallestFace > 0 ? c.smallestFace : DefaultSmallestFace(c.picture);

    // The two whole-picture passes keep the picture's aspect.
    for (int k = 0; k < 2; ++k) {
        const PlanLevel& whole = plan.levels[k];
        ASSERT_EQ(whole.tiles.size(), 1u);
        EXPECT_EQ(whole.tiles[0], picture);
        EXPECT_NEAR(static_cast<double>(whole.input.width) / whole.input.height,
                    static_cast<double>(c.picture.width) / c.picture.height,
                    0.02 * c.picture.width / c.picture.height + 1.0 / whole.input.height);
    }
    EXPECT_EQ(plan.levels[0].every, kCoarseEvery);
    EXPECT_EQ(std::max(plan.levels[1].input.width, plan.levels[1].input.height), kWholeSide);

    for (std::size_t k = 2; k < plan.levels.size(); ++k) {
        const PlanLevel& level = plan.levels[k];
        SCOPED_TRACE("level " + std::to_string(k));
        EXPECT_EQ(level.every, 1);
        EXPECT_LE(level.input.width, kTileSide);
        EXPECT_LE(level.input.height, kTileSide);
        cv::Mat covered(c.picture, CV_8U, cv::Scalar(0));
        for (const cv::Rect& tile : level.tiles) {
            EXPECT_EQ(tile.size(), level.tiles[0].size());
            EXPECT_EQ(tile & picture, tile) << "a tile reaches outside the picture";
            covered(tile).setTo(1);
        }
        EXPECT_EQ(cv::countNonZero(covered), picture.area()) << "the tiles leave a gap";

        const double scale = static_cast<double>(level.input.width) / level.tiles[0].width;
        if (k + 1 == plan.levels.size()) {
            EXPECT_GE(smallest * scale, kReliableFace - 0.5) << "the smallest face is too small";
        }
        // Faces as wide as the overlap, at every place in steps: each lies whole in a tile.
        const int face =
            std::min({static_cast<int>(level.overlap / scale), c.picture.width, c.picture.height});
        for (int y = 0; y + face <= c.picture.height; y += std::max(1, face / 3)) {
            for (int x = 0; x + face <= c.picture.width; x += std::max(1, face / 3)) {
                const cv::Rect box(x, y, face, face);
                const bool whole =
                    std::any_of(level.tiles.begin(), level.tiles.end(), [&](const cv::Rect& tile) {
                        return (box & tile) == box && !CutByTile(box, tile, c.picture);
                    });
                ASSERT_TRUE(whole) << "no tile holds the face at " << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, ScalePlanTest, ::testing::ValuesIn(kPlans),
                         [](const ::testing::TestParamInfo<PlanCase>& info) {
                             std::string name = info.param.name;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char ch) {
                                     return !std::isalnum(static_cast<unsigned char>(ch));
                                 },
                                 '_');
                             return name;
                         });

TEST(ScalePlan, DefaultSmallestFaceFollowsThePictureAbove1080p) {
    EXPECT_EQ(DefaultSmallestFace({1280, 720}), 24);
    EXPECT_EQ(DefaultSmallestFace({1920, 1080}), 24);
    EXPECT_EQ(DefaultSmallestFace({3840, 2160}), 54);
    EXPECT_EQ(DefaultSmallestFace({2560, 1440}), 36);
    EXPECT_EQ(DefaultSmallestFace({1080, 1920}), 24) << "a portrait 1080p movie";
    EXPECT_EQ(DefaultSmallestFace({2160, 3840}), 54);
}

TEST(ScalePlan, AnEmptyPictureHasNoPassesALineOfPixelsIsCovered) {
    EXPECT_TRUE(PlanScales({0, 0}, 0).levels.empty());
    EXPECT_EQ(PlanScales({0, 0}, 0).PassesOn(0), 0);
    const ScalePlan line = PlanScales({4000, 2}, 0);
    for (const PlanLevel& level : line.levels) {
        EXPECT_GE(level.input.height, 1);
        for (const cv::Rect& tile : level.tiles) {
            EXPECT_EQ(tile & cv::Rect(0, 0, 4000, 2), tile);
        }
    }
}

TEST(ScalePlan, FinerFacesCostMorePassesAndPixels) {
    const cv::Size picture(1280, 720);
    const ScalePlan whole = PlanScales(picture, 1000);
    const ScalePlan standard = PlanScales(picture, 0);
    const ScalePlan fine = PlanScales(picture, 16);
    EXPECT_EQ(whole.PassesOn(1), 1);
    EXPECT_EQ(whole.PassesOn(0), 2) << "the coarse pass runs on every fourth frame";
    EXPECT_LT(whole.InputPixelsPerFrame(), standard.InputPixelsPerFrame());
    EXPECT_LT(standard.InputPixelsPerFrame(), fine.InputPixelsPerFrame());
}

TEST(ScalePlan, OnlySidesInsideThePictureCutABox) {
    const cv::Size picture(1000, 600);
    const cv::Rect tile(400, 0, 300, 300);
    struct {
        cv::Rect box;
        bool cut;
    } const cases[] = {
        {{450, 50, 40, 40}, false},  // well inside
        {{400, 50, 40, 40}, true},   // on the left side, which is inside the picture
        {{660, 50, 40, 40}, true},   // reaches the right side
        {{450, 0, 40, 40}, false},   // on the top side, the picture's own border
        {{450, 260, 40, 40}, true},  // reaches the bottom side
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CutByTile(c.box, tile, picture), c.cut) << c.box;
    }
}

// The light curve: brightened where the picture is dim or flat, untouched otherwise.
TEST(FrameLight, DimAndFlatFramesAreBroughtToMidGreyOthersAreLeft) {
    cv::Mat gradient(90, 256, CV_8UC3);
    for (int x = 0; x < 256; ++x) gradient.col(x).setTo(cv::Scalar::all(x));
    cv::Mat dim;
    gradient.convertTo(dim, -1, 0.25);  // 0..64
    cv::Mat flat;
    gradient.convertTo(flat, -1, 0.2, 100);  // 100..151

    EXPECT_TRUE(LightCurve(gradient).empty()) << "a well-lit frame was changed";
    EXPECT_TRUE(LightCurve(cv::Mat()).empty());
    for (const cv::Mat* frame : {&dim, &flat}) {
        const cv::Mat curve = LightCurve(*frame);
        ASSERT_FALSE(curve.empty());
        cv::Mat seen = frame->clone();
        ApplyLightCurve(curve, seen);
        EXPECT_GT(cv::mean(seen)[0], 90.0);
        double low = 0, high = 0;
        cv::minMaxLoc(seen.reshape(1), &low, &high);
        EXPECT_GT(high - low, 200.0) << "the frame's greys were not spread";
        // The curve keeps the order of greys, so the picture is not turned inside out.
        for (int grey = 1; grey < 256; ++grey) {
            ASSERT_GE(curve.at<unsigned char>(grey), curve.at<unsigned char>(grey - 1));
        }
    }
}

}  // namespace

// Every level gives the network a band around the picture, so a face cut by the border
// looks whole; the small-face network's band fills the padding to its stride, so it
// costs no more than that padding beyond kBorderBand.
TEST(ScalePlanBand, EveryLevelHasABandAndTheSmallFacePaddingHoldsIt) {
    for (const cv::Size picture : {cv::Size(640, 360), cv::Size(1280, 720), cv::Size(1920, 1080),
                                   cv::Size(1080, 1920), cv::Size(3840, 2160)}) {
        SCOPED_TRACE(::testing::Message() << picture);
        for (const PlanLevel& level : PlanScales(picture, 0).levels) {
            EXPECT_EQ(level.band, cv::Size(kBorderBand, kBorderBand));
        }
        for (const PlanLevel& level : PlanSmallFaceScales(picture, 0).levels) {
            EXPECT_GE(level.band.width, kBorderBand);
            EXPECT_GE(level.band.height, kBorderBand);
            const auto padded = [](int side) { return (side + 31) / 32 * 32; };
            EXPECT_EQ(padded(level.input.width + 2 * level.band.width),
                      padded(level.input.width + 2 * kBorderBand));
            EXPECT_EQ(padded(level.input.height + 2 * level.band.height),
                      padded(level.input.height + 2 * kBorderBand));
        }
    }
}
