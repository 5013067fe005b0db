// Movies larger than the screen: the window stays inside the work area with the whole
// picture scaled down, and a click on a face where it is shown chooses that face.
#include <string>

#include <gtest/gtest.h>
#include <wx/display.h>

#include "gui_harness.h"
#include "image_panel.h"
#include "veloram.h"

namespace {

struct LargeMovie {
    const char* name;
    cv::Size frame;  // as the reader yields it, upright
    std::string make;
};

// A one-frame movie of a grey picture with the astronaut's face on it, the face low
// down, where a window taller than the screen used to hide it.
std::string MakeMovie(const LargeMovie& movie) {
    const std::string path = ScratchDir() + "/" + movie.name + ".mp4";
    RunShell("test -f '" + path + "' || { " + movie.make + " '" + path + "'; }");
    return path;
}

std::string Overlay(cv::Size picture, int face, cv::Point at) {
    return "ffmpeg -v error -y -f lavfi -i color=gray:size=" + std::to_string(picture.width) + "x" +
           std::to_string(picture.height) + " -i '" + FixturePath("astronaut.png") +
           "' -filter_complex \"[1]scale=" + std::to_string(face) + ":" + std::to_string(face) +
           "[f];[0][f]overlay=x=" + std::to_string(at.x) + ":y=" + std::to_string(at.y) +
           "\" -frames:v 1 -pix_fmt yuv420p";
}

TEST_F(MainWindowTest, LargeMoviesFitTheScreenAndTheirFacesCanBeChosen) {
    const std::string portraitUpright = ScratchDir() + "/portrait upright.png";
    const LargeMovie movies[] = {
        {"full hd", {1920, 1080}, Overlay({1920, 1080}, 500, {1300, 520})},
        {"4k", {3840, 2160}, Overlay({3840, 2160}, 1000, {2600, 1100})},
        // A phone held upright stores its picture a quarter turned, with a rotation tag.
        {"portrait phone",
         {1080, 1920},
         Overlay({1080, 1920}, 600, {240, 1200}) + " '" + portraitUpright + "' && " +
             "ffmpeg -v error -y -loop 1 -i '" + portraitUpright +
             "' -vf transpose=clock -frames:v 1 -pix_fmt yuv420p " + ScratchDir() +
             "/stored.mp4 && ffmpeg -v error -y -i " + ScratchDir() +
             "/stored.mp4 -c copy -metadata:s:v:0 rotate=90"},
    };
    const wxRect area = wxDisplay(0u).GetClientArea();
    ASSERT_EQ(area.GetSize(), wxSize(1920, 1080)) << "the tests' screen";
    for (const LargeMovie& movie : movies) {
        SCOPED_TRACE(movie.name);
        frame->OpenMovie(wxString::FromUTF8(MakeMovie(movie)));
        Pump(300);
        EXPECT_TRUE(area.Contains(frame->GetRect()))
            << "window at " << frame->GetRect().x << "," << frame->GetRect().y << " size "
            << frame->GetRect().width << "x" << frame->GetRect().height;

        // The whole frame, upright, scaled down keeping its shape.
        ASSERT_EQ(panel->Shown().size(), movie.frame);
        const cv::Size shown(panel->ShownSize().GetWidth(), panel->ShownSize().GetHeight());
        EXPECT_LT(shown.height, movie.frame.height);
        EXPECT_NEAR(double(shown.width) / shown.height,
                    double(movie.frame.width) / movie.frame.height, 0.01);
        EXPECT_EQ(panel->GetClientSize(), wxSize(shown.width, shown.height));

        // The face is found where it was put: in the lower half, the right way up.
        const auto& tracks = analysis().Tracks();
        ASSERT_EQ(tracks.size(), 1u);
        const Centroid& track = tracks.begin()->second;
        EXPECT_GT(track.Centre().y, movie.frame.height / 2);
        EXPECT_GT(track.Box().height, track.Box().width * 0.8) << "an upright face";

        // Right click on it where it is shown unmasks it; a left click sets it aside.
        const cv::Rect onScreen = panel->PictureToPanel(track.Box());
        const cv::Point centre(onScreen.x + onScreen.width / 2, onScreen.y + onScreen.height / 2);
        ClickAt(panel, wxPoint(centre.x, centre.y), wxEVT_RIGHT_UP);
        EXPECT_FALSE(track.Masked());
        ClickAt(panel, wxPoint(centre.x, centre.y), wxEVT_LEFT_UP);
        EXPECT_TRUE(track.IsSetAside());
        // Just outside the box as drawn (the blur's margin included), nothing changes.
        const cv::Rect drawn = panel->PictureToPanel(
            frame->GetSession().BoxDrawn(track, cv::Size(movie.frame.width, movie.frame.height)));
        ClickAt(panel, wxPoint(drawn.x - 3, centre.y), wxEVT_LEFT_UP);
        EXPECT_TRUE(track.IsSetAside());
    }
}

}  // namespace
