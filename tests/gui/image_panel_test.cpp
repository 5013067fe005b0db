// The panel: painting boxes and labels, the mouse choices, detection on real pictures.
#include <cstdio>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/dcmemory.h>
#include <wx/rawbmp.h>

#include "gui_harness.h"
#include "image_panel.h"
#include "track_builders.h"
#include "common/utilities.h"
#include "veloram.h"

namespace {

struct PanelTest : MainWindowTest {
    // Shows a plain grey picture of the given size as the current frame.
    void ShowGrey(int width, int height) {
        panel->ShowPicture(cv::Mat(height, width, CV_8UC3, cv::Scalar(128, 128, 128)),
                           cv::Size(width, height));
    }
    // The box drawn for a face: grown by the blur's margin, as the export blurs it.
    cv::Rect Drawn(const cv::Rect& face) const {
        return WithMargin(face, frame->GetSession().Margin(),
                          cv::Size(panel->ShownSize().GetWidth(), panel->ShownSize().GetHeight()));
    }
    // Adds a track seen in the latest frame at rect.
    int AddTrack(const cv::Rect& rect, float score = 0.9f) {
        return AddSeenTrack(tracker(), rect, score);
    }
    void Click(wxEventType type, int x, int y) { ClickAt(panel, wxPoint(x, y), type); }
};

cv::Vec3b Colour(int id) {
    const cv::Scalar& c = TrackColour(id);
    return cv::Vec3b(c[0], c[1], c[2]);
}

TEST_F(PanelTest, DrawsEachMaskedTrackInItsColourWithLabel) {
    ShowGrey(400, 400);
    for (int id = 0; id < 10; ++id) {
        AddTrack(cv::Rect(10 + (id % 5) * 75, 10 + (id / 5) * 220, 60, 100));
    }
    const cv::Mat painted = Paint();
    for (int id = 0; id < 10; ++id) {
        const cv::Rect r = Drawn(tracker().Tracks().at(id).Box());
        // The box's left side, away from the label, carries the track's colour.
        EXPECT_EQ(painted.at<cv::Vec3b>(r.y + r.height / 2, r.x), Colour(id)) << "track " << id;
        EXPECT_EQ(painted.at<cv::Vec3b>(r.y + 20, r.x + r.width / 2), cv::Vec3b(128, 128, 128));
    }
    // The label is a strip in the track's colour beside the box, off the face: under a
    // box at the top of the picture.
    const cv::Rect first = Drawn(tracker().Tracks().at(0).Box());
    EXPECT_EQ(painted.at<cv::Vec3b>(first.br().y + 1, first.x + 1), Colour(0));
    EXPECT_EQ(painted.at<cv::Vec3b>(RectCentre(tracker().Tracks().at(0).Box())),
              cv::Vec3b(128, 128, 128));
}

// The colour goes by the track's ID, as in the list of faces, not by its place among
// the tracks: first in the map, track 3 is still drawn in track 3's colour.
TEST_F(PanelTest, ATrackKeepsItsColourWhateverTracksCameBefore) {
    ShowGrey(400, 200);
    const int ids[] = {3, 6};
    for (const int id : ids) {
        tracker().Insert(id, TrackSeenOnce(0, cv::Rect(20 + id * 40, 40, 60, 100), 0.9f));
    }
    const cv::Mat painted = Paint();
    for (const int id : ids) {
        const cv::Rect r = Drawn(analysis().Tracks().at(id).Box());
        EXPECT_EQ(painted.at<cv::Vec3b>(r.y + r.height / 2, r.x), Colour(id)) << id;
    }
}

TEST_F(PanelTest, ClosedAndFlatTracksAreNotDrawn) {
    ShowGrey(300, 200);
    const int closed = AddTrack(cv::Rect(200, 10, 50, 50));
    AddTrack(cv::Rect(100, 100, 50, 0));
    tracker().DeRegister(closed);
    const cv::Mat painted = Paint();
    cv::Mat grey;
    cv::inRange(painted, cv::Scalar(128, 128, 128), cv::Scalar(128, 128, 128), grey);
    EXPECT_EQ(cv::countNonZero(grey), 300 * 200) << "nothing may be drawn";
}

// The detector misses a face for a few frames before it leaves the picture; the export
// carries the track on along its motion there, and the panel shows where.
TEST_F(PanelTest, AHeldTrackIsDrawnWhereTheExportWillBlurIt) {
    ShowGrey(400, 200);
    for (int index = 0; index < 8; ++index) {
        std::vector<Detection> faces;
        if (index < 5) {
            faces.push_back(Detection{cv::Rect(100 + 10 * index, 50, 60, 60), 0.9f});
        }
        tracker().Update(index, faces);
    }
    ASSERT_EQ(tracker().Tracks().at(0).Missed(), 3);
    // Last seen at x = 140 in frame 4, moving 10 px a frame: at x = 170 in frame 7.
    const cv::Rect carried = Drawn(cv::Rect(170, 50, 60, 60));
    const cv::Mat painted = Paint();
    EXPECT_EQ(painted.at<cv::Vec3b>(carried.y, carried.x + 5), Colour(0));
    EXPECT_EQ(painted.at<cv::Vec3b>(Drawn(cv::Rect(140, 50, 60, 60)).tl()),
              cv::Vec3b(128, 128, 128));
}

TEST_F(PanelTest, BoxPastTheEdgeIsCutBackToTheFrame) {
    ShowGrey(200, 150);
    AddTrack(cv::Rect(150, 100, 100, 100));
    const cv::Mat painted = Paint();
    // The cut sides lie on the frame's last column and row.
    EXPECT_EQ(painted.at<cv::Vec3b>(120, 199), Colour(0));
    EXPECT_EQ(painted.at<cv::Vec3b>(149, 170), Colour(0));
}

TEST_F(PanelTest, EmptyPictureIsBlack) {
    panel->ShowPicture(cv::Mat(), cv::Size(64, 48));
    const cv::Mat painted = Paint();
    EXPECT_EQ(cv::countNonZero(painted.reshape(1)), 0);
}

TEST(TrackLabel, PercentRoundedInThreeCharacters) {
    EXPECT_EQ(TrackLabel(3, 1.0f), "ID:3 (100%)");
    EXPECT_EQ(TrackLabel(0, 0.05f), "ID:0 (  5%)");
    EXPECT_EQ(TrackLabel(12, 0.876f), "ID:12 ( 88%)");
}

TEST_F(PanelTest, RightClickTogglesMaskLeftClickTogglesHide) {
    ShowGrey(300, 200);
    const int a = AddTrack(cv::Rect(10, 10, 100, 100));
    const int b = AddTrack(cv::Rect(60, 60, 100, 100));
    const auto& tracks = tracker().Tracks();

    Click(wxEVT_RIGHT_UP, 80, 80);  // inside both
    EXPECT_FALSE(tracks.at(a).Masked());
    EXPECT_FALSE(tracks.at(b).Masked());
    Click(wxEVT_RIGHT_UP, 20, 20);  // only a
    EXPECT_TRUE(tracks.at(a).Masked());
    EXPECT_FALSE(tracks.at(b).Masked());

    Click(wxEVT_LEFT_UP, 20, 20);
    EXPECT_TRUE(tracks.at(a).IsSetAside());
    Click(wxEVT_RIGHT_UP, 20, 20);  // a hidden track keeps its mask
    EXPECT_TRUE(tracks.at(a).Masked());
    Click(wxEVT_LEFT_UP, 20, 20);
    EXPECT_FALSE(tracks.at(a).IsSetAside());
    EXPECT_TRUE(tracks.at(a).Masked());

    // The box is drawn with the blur's margin: a's 10..110 is drawn 0..120.
    Click(wxEVT_RIGHT_UP, 115, 20);  // inside the margin: a
    EXPECT_FALSE(tracks.at(a).Masked());
    Click(wxEVT_RIGHT_UP, 115, 20);
    EXPECT_TRUE(tracks.at(a).Masked());
    Click(wxEVT_RIGHT_UP, 120, 20);  // on the drawn box's right edge line: outside
    EXPECT_TRUE(tracks.at(a).Masked());
    Click(wxEVT_RIGHT_UP, 250, 190);  // nowhere
    EXPECT_TRUE(tracks.at(a).Masked());
    EXPECT_FALSE(tracks.at(b).Masked());

    // A closed track is not drawn any more, so a click does not reach it: it may be a
    // face of an earlier scene that ended at the same place.
    tracker().DeRegister(b);
    Click(wxEVT_RIGHT_UP, 150, 150);
    EXPECT_FALSE(tracks.at(b).Masked());
}

TEST_F(PanelTest, RightClickTurnsTheBoxIntoADashedOutlineAndBack) {
    ShowGrey(200, 200);
    AddTrack(cv::Rect(50, 50, 80, 80));
    const cv::Rect box = Drawn(cv::Rect(50, 50, 80, 80));
    // Coloured pixels along the middle of the box's left side, which no label covers.
    auto coloured = [&](const cv::Mat& painted) {
        int count = 0;
        for (int y = box.y + 10; y < box.y + 60; ++y) {
            count += painted.at<cv::Vec3b>(y, box.x) == Colour(0) ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(coloured(Paint()), 50);
    Click(wxEVT_RIGHT_UP, 60, 60);
    const int dashed = coloured(Paint());
    EXPECT_GT(dashed, 15);
    EXPECT_LT(dashed, 40);
    Click(wxEVT_RIGHT_UP, 60, 60);
    EXPECT_EQ(coloured(Paint()), 50);
}

TEST_F(PanelTest, DetectsTheAstronautsFace) {
    // One lossless frame: the picture reaches the detector as it is.
    const std::string movie = ScratchDir() + "/astronaut still.mkv";
    RunShell("test -f '" + movie + "' || ffmpeg -v error -y -i '" + FixturePath("astronaut.png") +
             "' -frames:v 1 -c:v ffv1 -pix_fmt bgr0 '" + movie + "'");
    frame->OpenMovie(wxString::FromUTF8(movie));
    ASSERT_EQ(analysis().FrameIndex(), 1);
    const std::vector<Detection>& faces = analysis().Detections();
    ASSERT_EQ(faces.size(), 1u);
    const cv::Rect face = faces[0].box;
    EXPECT_GT(faces[0].confidence, 0.4f);
    EXPECT_TRUE(cv::Rect(150, 40, 220, 260).contains(face.tl()));
    EXPECT_TRUE(cv::Rect(150, 40, 220, 260).contains(face.br()));
}

TEST_F(PanelTest, MegamindFaceIsFoundInNearlyEveryFrame) {
    ModalExpectations modals;
    modals.ExpectMessage("Finish the process");
    frame->OpenMovie(wxString::FromUTF8(FixturePath("Megamind.avi")));
    int framesWithFace = analysis().Detections().empty() ? 0 : 1;
    while (!analysis().Complete()) {
        frame->StepAnalysis();
        if (!analysis().Complete() && !analysis().Detections().empty()) {
            ++framesWithFace;
        }
    }
    const int frames = analysis().FrameIndex();
    const double share = 100.0 * framesWithFace / frames;
    // Tracks end at the clip's cuts, so the tracks followed for ten detections or more
    // (a stray detection is a track too) are counted by shot; frames the correction
    // added are not detections.
    int longTracks = 0;
    std::map<int, int> tracksPerShot;
    for (const auto& [id, track] : tracker().Tracks()) {
        int detected = 0;
        for (const auto& [index, face] : track.Faces()) detected += face.added ? 0 : 1;
        longTracks += detected >= 10 ? 1 : 0;
        tracksPerShot[track.ShotStart()] += detected >= 10 ? 1 : 0;
        std::printf("track %d: shot from frame %d, %d detections\n", id, track.ShotStart(),
                    detected);
    }
    std::printf(
        "Megamind.avi: %d frames, face found in %d (%.1f %%), %zu track IDs in %zu shots, "
        "%d of them over 10 frames\n",
        frames, framesWithFace, share, tracker().Tracks().size(), tracksPerShot.size(), longTracks);
    EXPECT_EQ(frames, 270);
    EXPECT_GE(share, 95.0);
    EXPECT_EQ(tracksPerShot.size(), 4u);
    for (const auto& [shot, tracks] : tracksPerShot) {
        EXPECT_GE(tracks, 1) << "shot from frame " << shot;
        EXPECT_LE(tracks, 3) << "shot from frame " << shot;
    }
}

// The core's rectangle intersection must agree with the toolkit's.
TEST(IntersectRect, AgreesWithTheToolkit) {
    const cv::Rect cases[][2] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}},         {{0, 0, 10, 10}, {10, 0, 5, 5}},
        {{0, 0, 10, 10}, {9, 9, 5, 5}},           {{0, 0, 10, 10}, {20, 20, 5, 5}},
        {{0, 0, 10, 10}, {2, 2, 3, 3}},           {{-5, -5, 10, 10}, {0, 0, 100, 100}},
        {{0, 0, 10, 10}, {0, 10, 10, 10}},        {{3, 4, 0, 5}, {0, 0, 10, 10}},
        {{0, 0, 640, 480}, {600, 400, 100, 100}}, {{50, 50, 10, 10}, {0, 0, 20, 20}},
    };
    for (const auto& c : cases) {
        wxRect a(c[0].x, c[0].y, c[0].width, c[0].height);
        const wxRect b(c[1].x, c[1].y, c[1].width, c[1].height);
        const wxRect expected = a.Intersect(b);
        const cv::Rect got = IntersectRect(c[0], c[1]);
        EXPECT_EQ(got.width, expected.width) << c[0] << " " << c[1];
        EXPECT_EQ(got.height, expected.height) << c[0] << " " << c[1];
        if (expected.width > 0) {
            EXPECT_EQ(got.x, expected.x);
            EXPECT_EQ(got.y, expected.y);
        }
    }
}

}  // namespace

namespace {

TEST_F(PanelTest, ReadingFramesOfTheLogosSizeLeavesTheLogoAlone) {
    const cv::Mat logo = panel->Logo().clone();
    const std::string movie = ScratchDir() + "/logo sized.mp4";
    RunShell("test -f '" + movie +
             "' || ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(logo.cols) + "x" +
             std::to_string(logo.rows) + ":rate=10 -frames:v 3 -pix_fmt yuv420p '" + movie + "'");
    frame->OpenMovie(wxString::FromUTF8(movie));
    frame->StepAnalysis();
    EXPECT_EQ(analysis().FrameIndex(), 2);
    EXPECT_EQ(cv::norm(panel->Logo(), logo, cv::NORM_INF), 0) << "a frame was read into the logo";
}

}  // namespace
