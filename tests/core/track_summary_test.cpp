// What the faces list shows of each track: the clearest detection's thumbnail, chosen
// while its frame is current, and the frames the track spans.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "track/track_summary.h"

namespace {

const cv::Size kPicture(160, 120);

// A black picture whose face is filled with a shade that names the frame.
cv::Mat Picture(int frame, const cv::Rect& face) {
    cv::Mat picture(kPicture, CV_8UC3, cv::Scalar::all(0));
    picture(face & cv::Rect(cv::Point(), kPicture)).setTo(cv::Scalar(10 * frame, 100, 200));
    return picture;
}

int FrameShown(const cv::Mat& thumbnail) {
    return static_cast<int>(cv::mean(thumbnail)[0] / 10 + 0.5);
}

TEST(TrackSummary, ThumbnailIsTheClearestDetectionSoFarAndTheSpanFollows) {
    const struct {
        float confidence;  // negative: the detector missed the face
        int shown;         // the frame whose face the thumbnail shows afterwards
        int version;
        int lastFrame;
    } frames[] = {
        {0.5f, 0, 1, 0},  {0.9f, 1, 2, 1},
        {-1.0f, 1, 2, 1}, {0.9f, 1, 2, 3},  // as clear as the one shown: the earlier stays
        {0.7f, 1, 2, 4},  {0.95f, 5, 3, 5},
    };
    CentroidTracker tracker;
    std::map<int, TrackSummary> summaries;
    for (int k = 0; k < static_cast<int>(std::size(frames)); ++k) {
        SCOPED_TRACE(k);
        const cv::Rect face(20 + 2 * k, 20, 40, 50);
        std::vector<Detection> found;
        if (frames[k].confidence >= 0) {
            found.push_back({face, frames[k].confidence});
        }
        tracker.Update(k, found);
        UpdateSummaries(summaries, tracker, k, Picture(k, face));
        ASSERT_EQ(summaries.size(), 1u);
        const TrackSummary& summary = summaries.at(0);
        EXPECT_EQ(FrameShown(summary.thumbnail), frames[k].shown);
        EXPECT_EQ(summary.thumbnailVersion, frames[k].version);
        EXPECT_EQ(summary.firstFrame, 0);
        EXPECT_EQ(summary.lastFrame, frames[k].lastFrame);
    }
    EXPECT_FLOAT_EQ(summaries.at(0).clearest, 0.95f);
}

TEST(TrackSummary, EveryTrackGetsItsOwnAndTheCorrectionWidensTheSpan) {
    CentroidTracker tracker;
    std::map<int, TrackSummary> summaries;
    const cv::Rect left(10, 20, 40, 50), right(100, 20, 40, 50);
    for (int k = 0; k < 6; ++k) {
        std::vector<Detection> found{{left, 0.8f}};
        if (k >= 2 && k != 4) {
            found.push_back({right, 0.6f});
        }
        tracker.Update(k, found);
        cv::Mat picture = Picture(k, left);
        picture(right).setTo(cv::Scalar(10 * k, 200, 0));
        UpdateSummaries(summaries, tracker, k, picture);
    }
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(FrameShown(summaries.at(0).thumbnail), 0);
    EXPECT_EQ(FrameShown(summaries.at(1).thumbnail), 2);
    EXPECT_EQ(cv::mean(summaries.at(1).thumbnail)[1], 200) << "the right face, not the left";
    EXPECT_EQ(summaries.at(1).firstFrame, 2);
    EXPECT_EQ(summaries.at(1).lastFrame, 5);

    // The correction carries the right face back to the shot's start; without a
    // picture only spans change.
    tracker.Correction(kPicture);
    UpdateSummaries(summaries, tracker, 6, cv::Mat());
    EXPECT_EQ(summaries.at(1).firstFrame, 0);
    EXPECT_EQ(summaries.at(1).thumbnailVersion, 1);
}

TEST(FaceThumbnail, IsSmallWhateverTheFace) {
    const struct {
        cv::Rect box;
        cv::Size size;  // empty: no thumbnail
    } cases[] = {
        {{20, 20, 40, 50}, {51, 64}},
        {{0, 0, 160, 120}, {85, 64}},    // larger than the thumbnail: scaled down
        {{150, 100, 40, 40}, {32, 64}},  // only the part inside the picture
        {{-30, -30, 40, 40}, {64, 64}},
        {{0, 50, 160, 10}, {128, 64}},  // at most twice as wide as high
        {{5, 5, 1, 1}, {64, 64}},
        {{170, 10, 20, 20}, {0, 0}},  // outside
        {{10, 10, 0, 20}, {0, 0}},
    };
    const cv::Mat picture(kPicture, CV_8UC3, cv::Scalar(1, 2, 3));
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.box);
        const cv::Mat thumbnail = FaceThumbnail(picture, c.box);
        EXPECT_EQ(thumbnail.size(), c.size);
        if (!thumbnail.empty()) {
            EXPECT_EQ(thumbnail.type(), CV_8UC3);
            EXPECT_FALSE(thumbnail.isSubmatrix());
            EXPECT_EQ(cv::mean(thumbnail), cv::Scalar(1, 2, 3, 0));
        }
    }
}

}  // namespace
