/*
 * Checks the helpers that intersect rectangles, thin out overlapping detections and blend one
 * picture over another. Most tests run a table of cases, with a trace naming the one that failed.
 * The suppression tests hand over a list that is changed in place and then compare what is left,
 * with and without growing. The blending tests place a foreground at an offset, often partly or
 * wholly outside the background, and compare the result with pixels worked out separately. They
 * also check rounding, rejected picture types and output into a view of a larger picture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include <opencv2/core.hpp>

#include "picture_checks.h"
#include "common/utilities.h"

// The corner is the larger of the two left edges and the larger of the two tops, even without
// overlap: {0, 5, 10, 10} and {20, 0, 5, 5} give {20, 5, 0, 0}. An empty result has both sides
// zero, so rectangles that only touch at the right edge give height 0, not the 10 rows they have
// in common.
TEST(IntersectRect, AgreesWithTheGuiToolkit) {
    // Expected values were read off wxRect::Intersect.
    const struct {
        cv::Rect a, b, expected;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {9, 0, 10, 10}, {9, 0, 1, 10}},   // one shared column
        {{0, 0, 10, 10}, {10, 0, 10, 10}, {10, 0, 0, 0}},  // touching right edge
        {{0, 0, 10, 10}, {0, 10, 10, 10}, {0, 10, 0, 0}},  // touching bottom edge
        {{0, 0, 10, 10}, {20, 30, 5, 5}, {20, 30, 0, 0}},  // disjoint
        {{0, 5, 10, 10}, {20, 0, 5, 5}, {20, 5, 0, 0}},    // empty keeps the larger corner
        {{0, 0, 10, 10}, {-20, 3, 5, 2}, {0, 3, 0, 0}},
        {{0, 0, 100, 100}, {10, 20, 30, 40}, {10, 20, 30, 40}},  // contained
        {{2, 2, 1, 1}, {0, 0, 10, 10}, {2, 2, 1, 1}},
        {{-10, -20, 30, 40}, {0, 0, 100, 100}, {0, 0, 20, 20}},  // negative origin
        {{-5, -5, 3, 3}, {0, 0, 10, 10}, {0, 0, 0, 0}},
        {{5, 5, 0, 0}, {0, 0, 10, 10}, {5, 5, 0, 0}},  // zero size
        {{5, 5, 0, 3}, {0, 0, 10, 10}, {5, 5, 0, 0}},
        {{3, 4, -2, 5}, {0, 0, 10, 10}, {3, 4, 0, 0}},  // negative width
        {{-1000000000, 0, 2000000000, 10}, {0, 0, 100, 100}, {0, 0, 100, 10}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IntersectRect(c.a, c.b), c.expected) << c.a << " & " << c.b;
        // Swapping the arguments must not change the result, the corner of an empty one included.
        EXPECT_EQ(IntersectRect(c.b, c.a), c.expected) << c.b << " & " << c.a;
    }
}

// The expected values fit an overlap taken as a share of the better box's area, which must exceed
// one half to suppress. A better 100x100 box keeps the 70x70 one inside it, as 4900 of 10000 is
// 0.49, while a better 20x20 box removes the 100x100 one around it, as all of its own area is
// covered. Boxes 5 columns apart share exactly 0.5 and both stay; 4 apart share 0.6 and the worse
// goes.
TEST(NonMaximaSuppress, KeepsBestOfOverlappingDetections) {
    const cv::Rect box(0, 0, 10, 10);
    const struct {
        const char* name;
        std::vector<cv::Rect> boxes;
        std::vector<float> scores;
        std::vector<cv::Rect> keptBoxes;
        std::vector<float> keptScores;
    } cases[] = {
        {"nothing", {}, {}, {}, {}},
        {"same box, worse second", {box, box}, {0.9f, 0.8f}, {box}, {0.9f}},
        {"same box, worse first", {box, box}, {0.8f, 0.9f}, {box}, {0.9f}},
        {"equal scores keep the earlier",
         {{0, 0, 10, 10}, {1, 0, 10, 10}},
         {0.5f, 0.5f},
         {{0, 0, 10, 10}},
         {0.5f}},
        {"small box inside a better big one survives",
         {{0, 0, 100, 100}, {10, 10, 70, 70}},
         {0.9f, 0.8f},
         {{0, 0, 100, 100}, {10, 10, 70, 70}},
         {0.9f, 0.8f}},
        {"big box around a better small one goes",
         {{0, 0, 100, 100}, {10, 10, 20, 20}},
         {0.8f, 0.9f},
         {{10, 10, 20, 20}},
         {0.9f}},
        {"exactly half does not suppress",
         {{0, 0, 10, 10}, {5, 0, 10, 10}},
         {0.9f, 0.8f},
         {{0, 0, 10, 10}, {5, 0, 10, 10}},
         {0.9f, 0.8f}},
        {"just over half suppresses",
         {{0, 0, 10, 10}, {4, 0, 10, 10}},
         {0.9f, 0.8f},
         {{0, 0, 10, 10}},
         {0.9f}},
        // The middle box is suppressed before it can suppress the third, which
        // overlaps it heavily but the best one only a little.
        {"suppressed box suppresses nothing",
         {{8, 0, 10, 10}, {0, 0, 10, 10}, {4, 0, 10, 10}},
         {0.7f, 0.9f, 0.8f},
         {{8, 0, 10, 10}, {0, 0, 10, 10}},
         {0.7f, 0.9f}},
        {"best box without area",
         {{5, 5, 0, 0}, {0, 0, 10, 10}},
         {0.9f, 0.8f},
         {{5, 5, 0, 0}, {0, 0, 10, 10}},
         {0.9f, 0.8f}},
        {"worse box without area",
         {{0, 0, 10, 10}, {5, 5, 0, 0}},
         {0.9f, 0.8f},
         {{0, 0, 10, 10}, {5, 5, 0, 0}},
         {0.9f, 0.8f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Detection> faces;
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            faces.push_back(Detection{c.boxes[i], c.scores[i]});
        }
        NonMaximaSuppress(faces);

        std::vector<cv::Rect> kept;
        std::vector<float> keptScores;
        for (const Detection& f : faces) {
            kept.push_back(f.box);
            keptScores.push_back(f.confidence);
        }
        // The comparison is ordered: survivors keep their input order, not the order of their
        // scores. In the case of the suppressed box, the 0.7 box comes before the 0.9 one.
        EXPECT_EQ(kept, c.keptBoxes);
        EXPECT_EQ(keptScores, c.keptScores);
    }
}

// The analysis's boxes are where the blur goes: a survivor grows to hold the boxes it
// suppressed, so two networks, or two scales, hide a face wherever either saw it.
TEST(NonMaximaSuppress, GrownSurvivorsHoldWhatTheySuppressed) {
    // A grown survivor becomes the smallest rectangle around itself and what it suppressed:
    // columns 0 to 9 and 4 to 13 give a width of 14. In the third case the best box shares only 2
    // of its 10 columns with the box at x 8, which therefore stays although the grown box reaches
    // further into it.
    const struct {
        const char* name;
        std::vector<cv::Rect> boxes;
        std::vector<float> scores;
        std::vector<cv::Rect> kept;
    } cases[] = {
        {"a better small box inside the other network's whole face",
         {{0, 0, 100, 100}, {10, 10, 20, 20}},
         {0.8f, 0.9f},
         {{0, 0, 100, 100}}},
        {"just over half", {{0, 0, 10, 10}, {4, 0, 10, 10}}, {0.9f, 0.8f}, {{0, 0, 14, 10}}},
        // Overlaps are judged by the survivor's own box, not the grown one.
        {"a box beside the grown one stays",
         {{8, 0, 10, 10}, {0, 0, 10, 10}, {4, 0, 10, 10}},
         {0.7f, 0.9f, 0.8f},
         {{8, 0, 10, 10}, {0, 0, 14, 10}}},
        {"apart, nothing grows",
         {{0, 0, 10, 10}, {50, 0, 10, 10}},
         {0.9f, 0.8f},
         {{0, 0, 10, 10}, {50, 0, 10, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Detection> faces;
        for (std::size_t i = 0; i < c.boxes.size(); ++i) faces.push_back({c.boxes[i], c.scores[i]});
        NonMaximaSuppress(faces, /*grow=*/true);
        std::vector<cv::Rect> kept;
        for (const Detection& f : faces) kept.push_back(f.box);
        EXPECT_EQ(kept, c.kept);
    }
}

// Grown, a survivor is sure when a box it took in is: the SSD's sure box under the
// small-face network's doubtful one is a face to show. Without growing, nothing is
// taken in.
TEST(NonMaximaSuppress, GrownSurvivorIsSureWhenABoxItHoldsIs) {
    for (const bool grow : {true, false}) {
        SCOPED_TRACE(grow ? "grown" : "not grown");
        // The last field is the sure flag. The sure box covers 8100 of this box's 10000 pixels, so
        // it is suppressed whether or not the survivor grows.
        Detection doubtful{{0, 0, 100, 100}, 0.65f, false, false};
        const Detection sure{{10, 10, 90, 90}, 0.5f, false, true};
        const Detection apart{{300, 0, 100, 100}, 0.6f, false, false};
        std::vector<Detection> faces = {doubtful, sure, apart};
        NonMaximaSuppress(faces, grow);
        ASSERT_EQ(faces.size(), 2u);
        // The doubtful box survives on its higher score. The sure one starts at x 10 and lies
        // wholly inside it, so growing leaves the box as it was and only the flag can change.
        EXPECT_EQ(faces[0].box.x, 0);
        EXPECT_EQ(faces[0].sure, grow);
        // The flag must not spread to a survivor that took nothing in.
        EXPECT_FALSE(faces[1].sure);
    }
}

namespace {

// Every pixel different, so a misplaced copy shows.
cv::Mat Numbered(int rows, int cols, int base) {
    cv::Mat m(rows, cols, CV_8UC3);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            // One step right adds 1 and one step down adds 10, so pixels differ for certain only
            // up to 10 columns. With base 0 the 6x8 background stays below 60, so it cannot be
            // mistaken for a foreground that starts at 100.
            const int v = base + 10 * r + c;
            m.at<cv::Vec3b>(r, c) =
                cv::Vec3b(cv::saturate_cast<uchar>(v), cv::saturate_cast<uchar>(v + 1),
                          cv::saturate_cast<uchar>(v + 2));
        }
    }
    return m;
}

}  // namespace

// x and y place the foreground's top left corner in the background and may be negative. With 3
// rows at y -2, only the foreground's last row lands, on the picture's row 0; at y -3 nothing
// does, and the output must still be the whole background.
TEST(BlendWithAlpha, OpaqueForegroundLandsWhereItOverlaps) {
    const cv::Mat background = Numbered(6, 8, 0);
    const struct {
        const char* name;
        int fgRows, fgCols, x, y;
    } cases[] = {
        {"inside", 3, 4, 1, 1},
        {"above the top", 3, 4, 2, -2},
        {"past the bottom", 3, 4, 2, 4},
        {"taller than the picture", 10, 4, 2, -2},
        {"left of the picture", 3, 4, -3, 1},
        {"past the right edge", 3, 4, 6, 1},
        {"wider than the picture", 3, 12, -2, 1},
        {"right of the picture", 3, 4, 8, 1},
        {"wholly above", 3, 4, 1, -3},
        {"wholly left", 3, 4, -4, 1},
        {"below", 3, 4, 1, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat foreground = Numbered(c.fgRows, c.fgCols, 100);
        // A const cv::Mat does not protect its pixels and a plain copy shares them, so only a
        // clone can show that an input was written to.
        const cv::Mat fgBefore = foreground.clone();
        const cv::Mat bgBefore = background.clone();
        cv::Mat alpha(foreground.size(), CV_32FC3, cv::Scalar::all(1.0));
        cv::Mat output;
        BlendWithAlpha(foreground, background, alpha, output, c.x, c.y);

        cv::Mat expected = background.clone();
        for (int r = 0; r < expected.rows; ++r) {
            for (int col = 0; col < expected.cols; ++col) {
                // Maps a background position back into the foreground: at y -2, row 0 takes
                // foreground row 2. Positions that fall outside keep the background.
                const int fr = r - c.y;
                const int fc = col - c.x;
                if (fr >= 0 && fr < foreground.rows && fc >= 0 && fc < foreground.cols) {
                    expected.at<cv::Vec3b>(r, col) = foreground.at<cv::Vec3b>(fr, fc);
                }
            }
        }
        EXPECT_TRUE(SamePicture(output, expected));
        EXPECT_TRUE(SamePicture(foreground, fgBefore));
        EXPECT_TRUE(SamePicture(background, bgBefore));
    }
}

TEST(BlendWithAlpha, TransparentForegroundLeavesBackground) {
    const cv::Mat background = Numbered(6, 8, 0);
    const cv::Mat foreground = Numbered(3, 4, 100);
    cv::Mat alpha(foreground.size(), CV_32FC3, cv::Scalar::all(0.0));
    cv::Mat output;
    // At (2, 2) the foreground lies wholly inside the picture, so only the zero alpha can keep the
    // background unchanged.
    BlendWithAlpha(foreground, background, alpha, output, 2, 2);
    EXPECT_TRUE(SamePicture(output, background));
}

TEST(BlendWithAlpha, MixesEachChannelByItsOwnAlpha) {
    const cv::Mat background(2, 2, CV_8UC3, cv::Scalar(100, 100, 100));
    const cv::Mat foreground(2, 2, CV_8UC3, cv::Scalar(200, 200, 200));
    cv::Mat alpha(2, 2, CV_32FC3, cv::Scalar(0.0, 0.25, 1.0));
    cv::Mat output;
    BlendWithAlpha(foreground, background, alpha, output, 0, 0);
    // The channels get 0, 0.25 and 1 of the foreground: the middle one is 0.75 * 100 + 0.25 * 200
    // = 125.
    EXPECT_EQ(output.at<cv::Vec3b>(1, 1), cv::Vec3b(100, 125, 200));
}

// The table tells the rounding modes apart: rounding halves up would fail at 0.5, 2.5 and 126.5,
// and cutting them off would fail at 1.5 and 127.5. It also covers pictures of one channel, with
// an alpha of one channel.
TEST(BlendWithAlpha, RoundsHalvesToEven) {
    const struct {
        int fg, bg;
        int expected;
    } cases[] = {
        {1, 0, 0},      // 0.5
        {3, 0, 2},      // 1.5
        {5, 0, 2},      // 2.5
        {0, 255, 128},  // 127.5
        {0, 253, 126},  // 126.5
    };
    for (const auto& c : cases) {
        const cv::Mat foreground(1, 1, CV_8UC1, cv::Scalar(c.fg));
        const cv::Mat background(1, 1, CV_8UC1, cv::Scalar(c.bg));
        cv::Mat alpha(1, 1, CV_32FC1, cv::Scalar(0.5));
        cv::Mat output;
        BlendWithAlpha(foreground, background, alpha, output, 0, 0);
        EXPECT_EQ(output.at<uchar>(0, 0), c.expected) << c.fg << " over " << c.bg;
    }
}

TEST(BlendWithAlpha, EveryValueOfAWideRowFollowsTheFormula) {
    // Rows are blended 16 values at a time with a scalar tail: every position, halves
    // included, must come out as (1 - a) * b + a * f in float rounded half to even.
    for (const int width : {5, 16, 37}) {
        // At three values a pixel the rows hold 15, 48 and 111 values: only a tail, three full
        // blocks without a tail, and six blocks with a tail of 15.
        SCOPED_TRACE(width);
        // The background is one row taller and two columns wider, so a foreground at (1, 1) fits
        // whole and leaves row 0 and a column on each side uncovered.
        cv::Mat foreground(2, width, CV_8UC3), background(3, width + 2, CV_8UC3);
        cv::Mat alpha(foreground.size(), CV_32FC3);
        // Seeding with the width gives the same values on each run, so a failure can be repeated.
        cv::RNG random(width);
        random.fill(foreground, cv::RNG::UNIFORM, 0, 256);
        random.fill(background, cv::RNG::UNIFORM, 0, 256);
        random.fill(alpha, cv::RNG::UNIFORM, 0.0, 1.0);
        alpha.row(1).setTo(cv::Scalar::all(0.5));  // halves, where rounding shows
        cv::Mat output;
        BlendWithAlpha(foreground, background, alpha, output, 1, 1);
        for (int row = 0; row < foreground.rows; ++row) {
            for (int i = 0; i < width * 3; ++i) {
                const float a = alpha.ptr<float>(row)[i];
                // The foreground starts one row down and one pixel in, hence row + 1 and an offset
                // of 3 values.
                const float b = static_cast<float>(background.ptr<uchar>(row + 1)[3 + i]);
                const float f = static_cast<float>(foreground.ptr<uchar>(row)[i]);
                // Kept in float and in this order, because another precision or an equivalent form
                // could fall on the other side of a half.
                const float mixed = (1.0f - a) * b + a * f;
                // In the default rounding mode std::nearbyint takes halves to the even neighbour.
                ASSERT_EQ(output.ptr<uchar>(row + 1)[3 + i], std::nearbyint(mixed))
                    << "row " << row << " value " << i;
            }
        }
        EXPECT_TRUE(SamePicture(output.row(0), background.row(0)));
    }
}

TEST(BlendWithAlpha, RejectsPicturesThatAreNotEightBit) {
    const cv::Mat picture(2, 2, CV_16UC3, cv::Scalar::all(1000));
    cv::Mat alpha(2, 2, CV_32FC3, cv::Scalar::all(0.5));
    cv::Mat output;
    EXPECT_THROW(BlendWithAlpha(picture, picture, alpha, output, 0, 0), std::invalid_argument);
    const cv::Mat eightBit(2, 2, CV_8UC3, cv::Scalar::all(10));
    cv::Mat grey(2, 2, CV_32FC1, cv::Scalar(0.5));
    // The pictures are eight-bit here; what is refused is an alpha of one channel for pictures of
    // three.
    EXPECT_THROW(BlendWithAlpha(eightBit, eightBit, grey, output, 0, 0), std::invalid_argument);
}

// A view that already has the right size and type must be filled in place. A newly allocated
// output would leave the large picture unchanged, even though the view itself looked right.
TEST(BlendWithAlpha, WritesThroughAViewIntoItsPicture) {
    const struct {
        const char* name;
        int x;
    } cases[] = {
        {"overlapping", 1},
        {"outside", 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat picture = Numbered(20, 20, 0);
        const cv::Mat before = picture.clone();
        const cv::Rect window(5, 5, 8, 6);
        cv::Mat view = picture(window);
        const uchar* const pixels = view.data;
        // The background is a copy, so that it does not share pixels with the view being written.
        const cv::Mat background = view.clone();
        const cv::Mat foreground(3, 4, CV_8UC3, cv::Scalar(250, 250, 250));
        cv::Mat alpha(foreground.size(), CV_32FC3, cv::Scalar::all(1.0));
        BlendWithAlpha(foreground, background, alpha, view, c.x, 1);

        EXPECT_EQ(view.data, pixels);
        cv::Mat expected = before.clone();
        // At x 20 the foreground lies beyond the 8 columns of the window, so nothing may change.
        // At x 1 it covers 4x3 pixels from (6, 6) of the large picture.
        if (c.x < window.width) {
            expected(cv::Rect(window.x + c.x, window.y + 1, 4, 3)).setTo(cv::Scalar(250, 250, 250));
        }
        // Comparing the whole picture also catches pixels written outside the window.
        EXPECT_TRUE(SamePicture(picture, expected));
    }
}
