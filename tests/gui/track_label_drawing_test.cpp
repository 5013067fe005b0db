// How each track is drawn in the state the user chose for it: outlines, labels,
// the highlight, the picture shown scaled down, and the hint before any movie.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <wx/dcmemory.h>

#include "gui_harness.h"
#include "image_panel.h"
#include "track_builders.h"
#include "common/utilities.h"
#include "veloram.h"

namespace {

const cv::Vec3b kGrey(128, 128, 128);

struct DrawingTest : MainWindowTest {
    // A plain grey frame of the given size, shown at shownWidth x shownHeight.
    void ShowGrey(int width, int height, int shownWidth = 0, int shownHeight = 0) {
        panel->ShowPicture(
            cv::Mat(height, width, CV_8UC3, cv::Scalar(128, 128, 128)),
            cv::Size(shownWidth ? shownWidth : width, shownHeight ? shownHeight : height));
    }
    const Centroid& AddTrack(const cv::Rect& rect, float score = 0.87f) {
        const int id = AddSeenTrack(tracker(), rect, score);
        return tracker().Tracks().at(id);
    }
    cv::Rect Drawn(const cv::Rect& face) const {
        return WithMargin(face, frame->GetSession().Margin(), panel->Shown().size());
    }
    int TextWidth(const wxString& text) {
        wxBitmap bitmap(8, 8, 24);
        wxMemoryDC dc(bitmap);
        dc.SetFont(panel->GetFont());
        return dc.GetTextExtent(text).GetWidth();
    }
};

// The lengths of the runs of pixels that are not the picture's grey, down a column.
std::vector<int> InkRuns(const cv::Mat& painted, int x, int fromY, int toY) {
    std::vector<int> runs;
    int run = 0;
    for (int y = fromY; y < toY; ++y) {
        if (painted.at<cv::Vec3b>(y, x) != kGrey) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    if (run > 0) runs.push_back(run);
    return runs;
}

// Bounding box of the pixels of one colour.
cv::Rect Extent(const cv::Mat& painted, const cv::Vec3b& colour) {
    cv::Mat mask;
    cv::inRange(painted, cv::Scalar(colour[0], colour[1], colour[2]),
                cv::Scalar(colour[0], colour[1], colour[2]), mask);
    std::vector<cv::Point> points;
    cv::findNonZero(mask, points);
    return points.empty() ? cv::Rect() : cv::boundingRect(points);
}

TEST_F(DrawingTest, EachStateHasItsOwnOutline) {
    const cv::Vec3b blue(255, 0, 0);
    const cv::Vec3b faintBlue(191, 64, 64);  // half blue, half the grey picture
    const struct {
        const char* what;
        bool mask, hide;
        int shortestRun, longestRun;
        cv::Vec3b ink;
    } cases[] = {
        {"blurred: solid", true, false, 50, 50, blue},
        {"not blurred: dashed", false, false, 6, 6, blue},
        {"set aside: dotted", true, true, 1, 1, faintBlue},
        {"set aside after unmasking: dotted", false, true, 1, 1, faintBlue},
    };
    for (const auto& c : cases) {
        tracker().Reset();
        ShowGrey(300, 240);
        const Centroid& track = AddTrack(cv::Rect(100, 80, 100, 100));
        tracker().SetMasked(0, c.mask);
        tracker().SetAside(0, c.hide);
        const cv::Mat painted = Paint();
        const cv::Rect box = Drawn(track.Box());
        std::vector<int> runs = InkRuns(painted, box.x, box.y + 20, box.y + 70);
        ASSERT_FALSE(runs.empty()) << c.what;
        if (runs.size() > 2) {  // the runs at the ends may be cut by the window
            runs = std::vector<int>(runs.begin() + 1, runs.end() - 1);
        }
        EXPECT_EQ(*std::min_element(runs.begin(), runs.end()), c.shortestRun) << c.what;
        EXPECT_EQ(*std::max_element(runs.begin(), runs.end()), c.longestRun) << c.what;
        int y = box.y + 20;
        while (painted.at<cv::Vec3b>(y, box.x) == kGrey) ++y;
        EXPECT_EQ(painted.at<cv::Vec3b>(y, box.x), c.ink) << c.what;
        // The face itself stays clear.
        EXPECT_EQ(painted.at<cv::Vec3b>(RectCentre(track.Box())), kGrey) << c.what;
    }
}

TEST_F(DrawingTest, LabelsTellTheStateAndStayInsideThePicture) {
    const Centroid& blurred = AddTrack(cv::Rect(10, 60, 60, 60));
    const Centroid& unmasked = AddTrack(cv::Rect(270, 60, 60, 60));  // past the right edge
    const Centroid& aside = AddTrack(cv::Rect(120, 250, 60, 60));    // past the bottom
    tracker().SetMasked(1, false);
    tracker().SetAside(2, true);
    EXPECT_EQ(TrackStateLabel(0, blurred), "ID:0 ( 87%)");
    EXPECT_EQ(TrackStateLabel(1, unmasked), "ID:1 not blurred");
    EXPECT_EQ(TrackStateLabel(2, aside), "ID:2 set aside");

    ShowGrey(300, 280);
    const cv::Mat painted = Paint();
    // The blurred track's strip is in its colour, above its box, as wide as its text.
    const cv::Rect above(0, 0, 150, Drawn(blurred.Box()).y - 1);
    const cv::Rect strip = Extent(painted(above), cv::Vec3b(255, 0, 0));
    EXPECT_EQ(strip.width, TextWidth("ID:0 ( 87%)") + 4);
    EXPECT_EQ(strip.br().y, above.height) << "right above the box";
    // The two others sit on dark strips, whole, inside the picture.
    const cv::Rect dark = Extent(painted, cv::Vec3b(24, 24, 24));
    ASSERT_FALSE(dark.empty());
    EXPECT_EQ(dark.br().x, 300) << "the right-hand label is pushed in, not cut";
    EXPECT_LE(dark.br().y, 280);
    const cv::Rect right = Extent(painted(cv::Rect(150, 0, 150, 140)), cv::Vec3b(24, 24, 24));
    EXPECT_EQ(right.width, TextWidth("ID:1 not blurred") + 4);
}

TEST_F(DrawingTest, HighlightedTrackGetsABrightThickerBox) {
    ShowGrey(300, 240);
    const Centroid& track = AddTrack(cv::Rect(100, 80, 100, 100));
    const int id = 0;
    const cv::Rect box = Drawn(track.Box());
    EXPECT_EQ(panel->HighlightedTrack(), -1);
    const cv::Mat plain = Paint();
    EXPECT_EQ(plain.at<cv::Vec3b>(box.y + 50, box.x - 4), kGrey);
    EXPECT_EQ(plain.at<cv::Vec3b>(box.y + 50, box.x + 2), kGrey);

    panel->HighlightTrack(id);
    EXPECT_EQ(panel->HighlightedTrack(), id);
    const cv::Mat lit = Paint();
    EXPECT_EQ(lit.at<cv::Vec3b>(box.y + 50, box.x - 4), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(lit.at<cv::Vec3b>(box.y + 50, box.x), cv::Vec3b(255, 0, 0));
    EXPECT_EQ(lit.at<cv::Vec3b>(box.y + 50, box.x + 2), cv::Vec3b(255, 0, 0)) << "thicker";

    panel->HighlightTrack(-1);
    EXPECT_EQ(Paint().at<cv::Vec3b>(box.y + 50, box.x - 4), kGrey);
}

// A frame shown at half its size: the box is drawn at half its place and a click at
// half the face's position chooses it.
TEST_F(DrawingTest, ScaledPictureMapsBoxesAndClicks) {
    ShowGrey(800, 600, 400, 300);
    const Centroid& track = AddTrack(cv::Rect(400, 200, 200, 200));
    const cv::Rect box = Drawn(track.Box());
    const cv::Mat painted = Paint();
    ASSERT_EQ(painted.size(), cv::Size(400, 300));
    EXPECT_EQ(painted.at<cv::Vec3b>(box.y / 2 + 30, box.x / 2), cv::Vec3b(255, 0, 0));

    ClickAt(panel, wxPoint(250, 150), wxEVT_RIGHT_UP);  // 500, 300 in the frame: the face
    EXPECT_FALSE(track.Masked());
    // The box is drawn with the blur's margin, from 380 in the frame.
    ClickAt(panel, wxPoint(188, 150), wxEVT_RIGHT_UP);  // 376 in the frame: left of it
    EXPECT_FALSE(track.Masked());
}

TEST_F(DrawingTest, BeforeAMovieTheLogoHasNoBoxAndShowsHowToOpenOne) {
    EXPECT_EQ(StartHint("File", "&Open File\tCtrl+O"),
              wxString::FromUTF8("Open a movie with File › Open File (Ctrl+O)"));
    ASSERT_FALSE(panel->Logo().empty());
    ASSERT_EQ(panel->Shown().data, panel->Logo().data);
    // Nothing in the logo near the warm colour its old detection frame had.
    cv::Mat frameColour;
    cv::inRange(panel->Logo(), cv::Scalar(40, 160, 215), cv::Scalar(120, 240, 255), frameColour);
    EXPECT_LT(cv::countNonZero(frameColour), 20);
    const cv::Mat painted = Paint();
    const cv::Rect hint = Extent(painted, cv::Vec3b(24, 24, 24));
    const int width = TextWidth(wxString::FromUTF8("Open a movie with File › Open File (Ctrl+O)"));
    EXPECT_EQ(hint.width, width + 12);
    EXPECT_GT(hint.y, painted.rows * 3 / 4) << "under the logo's name";
}

}  // namespace
