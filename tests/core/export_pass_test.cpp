/*
 * Checks the arithmetic around saving a movie (preview size, frame rate, preview pacing, time
 * left) and the blur laid over tracked faces. The arithmetic tests compare plain function results
 * with worked cases. The blur tests start from a noise picture, blur a clone of it in place and
 * compare regions with the untouched source, so a change shows where the blur reached. The box
 * growth and the blend weights are also tested by themselves, apart from the tracks that use them.
 */
#include <gtest/gtest.h>

#include <limits>

#include <opencv2/imgproc.hpp>

#include "save/blur_mask.h"
#include "save/export_pass.h"
#include "moving_object.h"
#include "noise.h"

namespace {

// The largest difference over the region decides, so one channel of one pixel off by one level
// counts as changed. The region must lie inside both pictures, or taking the view throws.
bool Changed(const cv::Mat& a, const cv::Mat& b, const cv::Rect& region) {
    return cv::norm(a(region), b(region), cv::NORM_INF) > 0;
}

// Builds a track from pairs of frame number and box. Frame numbers left out get no entry, which is
// how a test makes a gap. The mask and aside flags keep their defaults.
Centroid TrackAt(std::initializer_list<std::pair<int, cv::Rect>> history) {
    Centroid track;
    for (const auto& [frame, rect] : history) {
        track.SetExist(frame, Face{rect});
    }
    return track;
}

}  // namespace

// The height is 640 * height / width, cut down rather than rounded: 1366x768 gives 359.8, so 359.
// For 1281x1 that is 0.4996, which would cut to no row. For 1x4000000 it is 2,560,000,000, past
// the largest int, so it must be limited before the conversion.
TEST(PreviewSize, IsSixHundredFortyWideWithTruncatedHeight) {
    const struct {
        cv::Size movie;
        cv::Size preview;
    } cases[] = {
        {{1920, 1080}, {640, 360}},
        {{1366, 768}, {640, 359}},
        {{640, 480}, {640, 480}},
        {{320, 240}, {640, 480}},
        {{720, 528}, {640, 469}},
        // Wider than 640 times its height: one row rather than none, which the
        // preview's resize would refuse, stopping the save.
        {{1281, 1}, {640, 1}},
        {{2000, 2}, {640, 1}},
        // Taller than any picture could be previewed: no overflow.
        {{1, 4000000}, {640, std::numeric_limits<int>::max()}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PreviewSize(c.movie.width, c.movie.height), c.preview) << c.movie;
    }
}

// The cases leave the lower cutoff open between 0.001 and 0.1 and put the upper one above 999 and
// no higher than 1000. NaN needs its own case because comparisons with it are false, so a test
// that merely looks for rates out of range would let it through.
TEST(ExportFrameRate, IsTheMovieRateOr25WhenItIsNoUsableRate) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double tiniest = std::numeric_limits<double>::denorm_min();
    const struct {
        double reported;
        double rate;
    } cases[] = {
        {29.97, 29.97},
        {0.5, 0.5},
        {999.0, 999.0},
        {0.1, 0.1},
        {0.0, 25.0},
        {-1.0, 25.0},
        {1000.0, 25.0},
        {-inf, 25.0},
        {inf, 25.0},
        {nan, 25.0},
        // A damaged or odd container: a frame every quarter hour, or never.
        {1e-3, 25.0},
        {1e-7, 25.0},
        {tiniest, 25.0},
    };
    for (const auto& c : cases) {
        // Compared exactly: a usable rate must come back unchanged, not rounded.
        EXPECT_EQ(ExportFrameRate(c.reported), c.rate) << c.reported;
    }
}

TEST(DueWaitMs, WaitsUntilTheFrameIsDueAndNeverForLateOrDamagedTimes) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        // Both in seconds, while the wait is in milliseconds. In doubles 1.0 - 0.96 comes out a
        // hair above 0.04, so simply rounding up would give 41, not 40. Infinite values have to be
        // limited before they become an int, as that conversion is undefined.
        double due, elapsed;
        int waitMs;
    } cases[] = {
        {1.0, 0.96, 40},                       // ahead: waits the rest
        {1.0, 0.9995, 1},                      // part of a millisecond still counts
        {1.0, 1.0, 0},                         // on time
        {1.0, 1.5, 0},                         // late: shown at once, the next frames catch up
        {0.0, 0.0, 0},     {1e9, 0.0, 60000},  // a damaged time holds the preview a minute at most
        {inf, 0.0, 60000}, {nan, 0.0, 0},     {-inf, 0.0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DueWaitMs(c.due, c.elapsed), c.waitMs) << c.due << " at " << c.elapsed;
    }
}

TEST(FastPreviewShows, AboutFifteenPicturesASecondAndAlwaysTheFirstAndLast) {
    struct Case {
        // Seconds. A lastShown of -1 lies a full second before the start, so the gap at time 0 is
        // already long enough for a picture.
        double elapsed, lastShown;
        bool lastFrame, shows;
    } const cases[] = {
        {0.0, -1.0, false, true},    // the first frame
        {0.02, 0.0, false, false},   // too soon after the one shown
        {0.0667, 0.0, false, true},  // a fifteenth of a second on
        {0.02, 0.0, true, true},     // the last frame is always shown
        {5.0, 1.0, false, true},     // a slow frame
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FastPreviewShows(c.elapsed, c.lastShown, c.lastFrame), c.shows)
            << c.elapsed << " after " << c.lastShown;
    }
}

TEST(SecondsLeft, FollowsThePaceSoFar) {
    // 50 frames in 2 s is 0.04 s a frame, and the 150 still to come take 6 s. With no frame done
    // the same sum would divide by zero.
    EXPECT_DOUBLE_EQ(SecondsLeft(2.0, 50, 200), 6.0);
    EXPECT_DOUBLE_EQ(SecondsLeft(2.0, 200, 200), 0.0);
    EXPECT_DOUBLE_EQ(SecondsLeft(0.0, 0, 200), 0.0);  // nothing to go by yet
}

TEST(BlurTracksInFrame, BlursOnlyMaskedVisibleTracksInTheirHistory) {
    const cv::Mat source = NoisePicture(200, 300, 7);
    const cv::Rect a(10, 10, 60, 60);
    const cv::Rect b(100, 10, 60, 60);
    const cv::Rect c(200, 10, 60, 60);
    std::map<int, Centroid> tracks;
    // Frame 1 is missing between two equal boxes, so the gap check below also shows that boxes are
    // not filled in between entries.
    tracks[0] = TrackAt({{0, a}, {2, a}});
    tracks[1] = TrackAt({{0, b}});
    tracks[1].SetMasked(false);
    // Still masked, so being set aside is the sole reason this face stays sharp.
    tracks[2] = TrackAt({{0, c}});
    tracks[2].SetAside(true);

    // A plain cv::Mat copy would share its pixels with source; the blur would then change both and
    // the comparisons would find no difference.
    cv::Mat frame = source.clone();
    BlurTracksInFrame(frame, 0, tracks, BlurMargin::None);
    EXPECT_TRUE(Changed(frame, source, a));
    EXPECT_FALSE(Changed(frame, source, b));
    EXPECT_FALSE(Changed(frame, source, c));
    EXPECT_FALSE(Changed(frame, source, cv::Rect(0, 100, 300, 100)));

    cv::Mat gap = source.clone();
    BlurTracksInFrame(gap, 1, tracks, BlurMargin::None);
    EXPECT_EQ(cv::norm(gap, source, cv::NORM_INF), 0) << "no history entry, no blur";
}

// Against the 100x100 picture, the first box keeps 30x30 pixels at the bottom right, the second
// starts at x = 150 and keeps none, and the third keeps 20x20 at the top left. The last region
// checked lies between the two blurred corners.
TEST(BlurTracksInFrame, ClipsToTheFrameAndSkipsWhatLiesOutside) {
    const cv::Mat source = NoisePicture(100, 100, 7);
    std::map<int, Centroid> tracks;
    tracks[0] = TrackAt({{0, cv::Rect(70, 70, 60, 60)}});
    tracks[1] = TrackAt({{0, cv::Rect(150, 0, 20, 20)}});
    tracks[2] = TrackAt({{0, cv::Rect(-30, -30, 50, 50)}});
    cv::Mat frame = source.clone();
    BlurTracksInFrame(frame, 0, tracks, BlurMargin::None);
    EXPECT_TRUE(Changed(frame, source, cv::Rect(70, 70, 30, 30)));
    EXPECT_TRUE(Changed(frame, source, cv::Rect(0, 0, 20, 20)));
    EXPECT_FALSE(Changed(frame, source, cv::Rect(25, 25, 40, 40)));
}

// The boxes share the square from 40 to 70, where the second blur works on pixels the first has
// already changed. The map walks its ids upwards, so the result is repeatable and must equal two
// separate calls, id 0 and then id 1.
TEST(BlurTracksInFrame, OverlappingFacesAreBlurredOneAfterTheOtherInIdOrder) {
    const cv::Mat source = NoisePicture(120, 120, 7);
    const cv::Rect first(10, 10, 60, 60);
    const cv::Rect second(40, 40, 60, 60);
    std::map<int, Centroid> tracks;
    tracks[0] = TrackAt({{0, first}});
    tracks[1] = TrackAt({{0, second}});
    cv::Mat frame = source.clone();
    BlurTracksInFrame(frame, 0, tracks, BlurMargin::None);

    std::map<int, Centroid> onlyFirst{{0, tracks[0]}};
    cv::Mat expected = source.clone();
    BlurTracksInFrame(expected, 0, onlyFirst, BlurMargin::None);
    std::map<int, Centroid> onlySecond{{1, tracks[1]}};
    BlurTracksInFrame(expected, 0, onlySecond, BlurMargin::None);
    EXPECT_EQ(cv::norm(frame, expected, cv::NORM_INF), 0);
}

// A face cut by a border shows only its part inside: that part is hidden up to the
// border, where a feathered disc left a close-up's eyebrows and glasses sharp under the
// top border.
TEST(BlurTracksInFrame, HidesAFaceCutByEachBorderUpToTheBorder) {
    const cv::Mat source = NoisePicture(200, 300, 7);
    const struct {
        const char* border;
        cv::Rect face;
        // For the top face, 10 % of its 120 px width is 12, so the strip runs from x = 102 for 96
        // px. It is 6 px deep, and leaves out the corners, where the fade of the neighbouring
        // sides may show.
        cv::Rect strip;  // the face's part along the border, its middle 80 %
    } cases[] = {
        {"top", {90, 0, 120, 100}, {102, 0, 96, 6}},
        {"bottom", {90, 100, 120, 100}, {102, 194, 96, 6}},
        {"left", {0, 50, 100, 120}, {0, 62, 6, 96}},
        {"right", {200, 50, 100, 120}, {294, 62, 6, 96}},
    };
    for (const auto& c : cases) {
        std::map<int, Centroid> tracks;
        tracks[0] = TrackAt({{0, c.face}});
        cv::Mat frame = source.clone();
        BlurTracksInFrame(frame, 0, tracks, BlurMargin::Normal);
        // Measured against the same strip of the source, so the limit does not depend on how
        // strong the noise is.
        EXPECT_LT(Sharpness(frame, c.strip), 0.05 * Sharpness(source, c.strip)) << c.border;
    }
}

TEST(BlurWeights, FadeTowardsEveryClosedSideAndNotTowardsAnOpenOne) {
    const cv::Mat closed = BlurWeights(cv::Size(100, 80));
    // The second flag opens the top side, as the row 0 checks below show.
    const cv::Mat open = BlurWeights(cv::Size(100, 80), BorderSides{false, true, false, false});
    EXPECT_LT(closed.at<float>(0, 50), 0.5f);
    EXPECT_FLOAT_EQ(open.at<float>(0, 50), 1.0f);
    // Off the centre too, the top row equals the middle one: the shape runs straight up to the
    // open side instead of narrowing.
    EXPECT_FLOAT_EQ(open.at<float>(0, 20), open.at<float>(40, 20));
    // The other sides keep their fade, so a face's blur has no hard edge in the picture.
    EXPECT_LT(open.at<float>(79, 50), 0.5f);
    EXPECT_LT(open.at<float>(40, 0), 0.5f);
    // Opening the top leaves the lower half exactly as it was.
    EXPECT_EQ(cv::norm(closed.rowRange(40, 80), open.rowRange(40, 80), cv::NORM_INF), 0);
}

// Normal makes the box 1.2 times as large, Wide 1.5 times. Edges round outward: 50 px wide at x =
// 100 grows by 12.5 on both sides, from 87.5 to 162.5, and becomes 87 to 163, so 76 px. Clipping
// comes last, and a side that is cut is not made up for on the other.
TEST(WithMargin, GrowsTheBoxAboutItsCentreWithinThePicture) {
    const cv::Size picture(640, 480);
    const struct {
        const char* name;
        cv::Rect box;
        BlurMargin margin;
        cv::Rect region;
    } cases[] = {
        {"none", {100, 100, 50, 60}, BlurMargin::None, {100, 100, 50, 60}},
        {"normal", {100, 100, 50, 60}, BlurMargin::Normal, {95, 94, 60, 72}},
        {"wide", {100, 100, 50, 60}, BlurMargin::Wide, {87, 85, 76, 90}},
        {"odd sizes round outward", {100, 100, 41, 41}, BlurMargin::Normal, {95, 95, 51, 51}},
        {"clipped at the top left", {0, 0, 50, 60}, BlurMargin::Wide, {0, 0, 63, 75}},
        {"clipped at the bottom right", {600, 440, 40, 40}, BlurMargin::Normal, {596, 436, 44, 44}},
        {"none still clips", {620, 460, 40, 40}, BlurMargin::None, {620, 460, 20, 20}},
        {"huge box",
         {-2000000000, -2000000000, 2100000000, 2100000000},
         BlurMargin::Wide,
         {0, 0, 640, 480}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The huge box fits an int, but its grown left edge, about -2.5 billion, does not, so the
        // growth has to be worked out in a wider type before clipping.
        EXPECT_EQ(WithMargin(c.box, c.margin, picture), c.region);
    }
}

TEST(BlurTracksInFrame, TheMarginBlursAroundTheBox) {
    const cv::Mat source = NoisePicture(200, 200, 7);
    std::map<int, Centroid> tracks;
    tracks[0] = TrackAt({{0, cv::Rect(80, 80, 40, 40)}});
    // Covers x from 74 to 78, while the box starts at 80 and its wide margin at 70.
    const cv::Rect ring(74, 74, 5, 52);  // left of the box, inside its 1.5x margin
    for (const BlurMargin margin : {BlurMargin::None, BlurMargin::Wide}) {
        cv::Mat frame = source.clone();
        BlurTracksInFrame(frame, 0, tracks, margin);
        EXPECT_EQ(Changed(source, frame, ring), margin == BlurMargin::Wide);
        // x below 60 lies outside even the wide margin, so neither setting may touch it.
        EXPECT_FALSE(Changed(source, frame, cv::Rect(0, 0, 60, 200)));
    }
}
