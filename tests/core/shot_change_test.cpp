// Cuts close every track; pans, zooms and rolls of one shot must not.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "movie_reader.h"
#include "detect/shot_change.h"

namespace {

std::vector<int> CutsIn(const std::vector<cv::Mat>& frames) {
    ShotChangeDetector detector;
    std::vector<int> cuts;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (detector.IsCut(frames[i])) cuts.push_back(static_cast<int>(i));
    }
    return cuts;
}

// 30 frames of a 480 x 360 view moving over a still: view(i) is the picture at step i.
std::vector<cv::Mat> Shot(const char* still,
                          const std::function<cv::Mat(const cv::Mat&, int)>& view) {
    const cv::Mat picture = cv::imread(std::string(VELORAM_FIXTURES_DIR "/") + still);
    std::vector<cv::Mat> frames;
    for (int i = 0; i < 30; ++i) frames.push_back(view(picture, i));
    return frames;
}

// A pan of a sixth of the view's width a frame, over the still made three times larger.
cv::Mat FastPan(const cv::Mat& picture, int i) {
    cv::Mat large;
    cv::resize(picture, large, picture.size() * 3, 0, 0, cv::INTER_LINEAR);
    const int x = std::min(80 * i, large.cols - 480);
    const int y = std::min(20 * i, large.rows - 360);
    return large(cv::Rect(x, y, 480, 360)).clone();
}

cv::Mat Zoom(const cv::Mat& picture, int i) {
    const double scale = 1.0 + 0.05 * i;
    const cv::Mat turn =
        cv::getRotationMatrix2D(cv::Point2f(picture.cols / 2.0f, picture.rows / 2.0f), 0, scale);
    cv::Mat frame;
    cv::warpAffine(picture, frame, turn, cv::Size(480, 360));
    return frame;
}

cv::Mat Roll(const cv::Mat& picture, int i) {
    const double angle = 25.0 * std::sin(i / 3.0);
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(240, 180), angle, 1.0);
    cv::Mat frame;
    cv::warpAffine(picture(cv::Rect(0, 0, 480, 342)), frame, turn, cv::Size(480, 360));
    return frame;
}

}  // namespace

TEST(ShotChangeDetector, FindsEveryCutOfTheMegamindClipAndNothingElse) {
    MovieReader reader;
    ASSERT_TRUE(reader.Open(VELORAM_FIXTURES_DIR "/Megamind.avi"));
    std::vector<cv::Mat> frames;
    cv::Mat frame;
    while (reader.Read(frame)) frames.push_back(frame);
    // From black to the woman, then to the man, back to the woman, and to his close-up:
    // the same dim room in every shot.
    EXPECT_EQ(CutsIn(frames), (std::vector<int>{1, 98, 154, 200}));
}

TEST(ShotChangeDetector, MotionWithinAShotIsNoCut) {
    const struct {
        const char* name;
        std::vector<cv::Mat> frames;
    } cases[] = {
        {"fast pan over the astronaut", Shot("astronaut.png", FastPan)},
        {"fast pan over the match", Shot("messi5.jpg", FastPan)},
        {"zoom", Shot("astronaut.png", Zoom)},
        {"roll", Shot("messi5.jpg", Roll)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CutsIn(c.frames), std::vector<int>{});
    }
}

TEST(ShotChangeDetector, ACutBetweenTwoStillsAndAfterAReset) {
    std::vector<cv::Mat> frames = Shot("astronaut.png", Zoom);
    const std::vector<cv::Mat> second = Shot("messi5.jpg", Zoom);
    frames.insert(frames.end(), second.begin(), second.end());
    EXPECT_EQ(CutsIn(frames), std::vector<int>{30});

    ShotChangeDetector detector;
    EXPECT_FALSE(detector.IsCut(frames.front()));
    detector.Reset();
    EXPECT_FALSE(detector.IsCut(frames.back()));  // the first frame of a new movie
    EXPECT_FALSE(detector.IsCut(cv::Mat()));
}
