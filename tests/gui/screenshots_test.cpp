// Pictures of the window for docs/window.md, made by scripts/screenshots.sh (not part of
// the test run): a 1080p movie part-way through its analysis, with the faces list,
// one face not blurred and one set aside, in English and Japanese.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/filefn.h>
#include <wx/intl.h>

#include "gui_harness.h"
#include "image_panel.h"
#include "veloram.h"

namespace {

// Megamind talking, Messi's face and the astronaut drifting, on a 1080p picture.
std::string ThreeFaces1080p() {
    const std::string path = ScratchDir() + "/three faces 1080p.mp4";
    RunShell("test -f '" + path + "' || ffmpeg -v error -y -i '" + FixturePath("Megamind.avi") +
             "' -loop 1 -framerate 24 -i '" + FixturePath("astronaut.png") +
             "' -loop 1 -framerate 24 -i '" + FixturePath("messi5.jpg") +
             "' -filter_complex \"color=c=0x30405a:s=1920x1080:r=24[bg];"
             "[0:v]fps=24,setpts=PTS-STARTPTS,scale=1080:792[m];[1:v]scale=420:420[a];"
             "[2:v]crop=200:150:127:19,scale=480:360[s];"
             "[bg][m]overlay=x=30:y=140:shortest=1[b1];"
             "[b1][a]overlay=x='1180+60*sin(t/2)':y=80[b2];[b2][s]overlay=x=1260:y=620[v]\" "
             "-map '[v]' -frames:v 60 -c:v libx264 -preset veryfast -pix_fmt yuv420p '" +
             path + "'");
    return path;
}

// The open track whose face is nearest the point of the picture.
int TrackNear(const Session& session, cv::Point point) {
    int nearest = -1;
    double best = 1e18;
    for (const auto& [id, track] : session.View().Tracks()) {
        if (track.Closed()) {
            continue;
        }
        const cv::Point centre = RectCentre(track.Box());
        const double d = cv::norm(centre - point);
        if (d < best) {
            best = d;
            nearest = id;
        }
    }
    return nearest;
}

void TakePicture(const std::string& language, const std::string& file) {
    std::unique_ptr<wxLocale> locale;
    if (language == "ja") {
        locale = std::make_unique<wxLocale>();
        ASSERT_TRUE(locale->Init(wxLANGUAGE_JAPANESE, wxLOCALE_LOAD_DEFAULT));
        ASSERT_TRUE(locale->AddCatalog("Veloram"));
    }
    MainFrame* frame = MakeMainFrame();
    frame->OpenMovie(wxString::FromUTF8(ThreeFaces1080p()));
    Pump(100);
    // Part-way through, as a person who paused the run would see it.
    while (frame->GetSession().View().FrameIndex() < 30) {
        frame->StepAnalysis();
    }
    const int notBlurred = TrackNear(frame->GetSession(), cv::Point(1390, 290));
    const int setAside = TrackNear(frame->GetSession(), cv::Point(1500, 800));
    ASSERT_NE(notBlurred, setAside);
    frame->EditSession().ToggleBlur(notBlurred);
    frame->EditSession().ToggleSetAside(setAside);
    frame->RefreshViews();
    Pump(500);
    // The window reaches the screen only through an active event loop, which the
    // harness's pumping does not need otherwise.
    wxGUIEventLoop loop;
    const wxEventLoopActivator active(&loop);
    Pump(500);
    const wxRect area = frame->GetScreenRect();
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    // Taken while the window goes on handling its events, so it is painted on screen.
    std::remove(file.c_str());
    RunShell("(sleep 1; ffmpeg -v error -y -f x11grab -draw_mouse 0 -video_size " +
             std::to_string(area.width) + "x" + std::to_string(area.height) + " -i '" + display +
             "+" + std::to_string(area.x) + "," + std::to_string(area.y) +
             "' -frames:v 1 -vf scale=1280:-2 '" + file + ".part.png' && mv '" + file +
             ".part.png' '" + file + "') &");
    for (int waited = 0; waited < 100 && !wxFileExists(file); ++waited) {
        Pump(100);
    }
    EXPECT_TRUE(wxFileExists(file)) << "no picture taken";
    frame->SetRunning(false);
    frame->Destroy();
    Pump(50);
}

}  // namespace

TEST(Screenshots, DISABLED_WindowForTheReadme) {
    const char* folder = std::getenv("VELORAM_SCREENSHOTS");
    ASSERT_NE(folder, nullptr) << "VELORAM_SCREENSHOTS names the folder for the pictures";
    for (const std::string language : {"en", "ja"}) {
        TakePicture(language, std::string(folder) + "/window-" + language + ".png");
    }
}
