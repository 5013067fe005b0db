// The timeline on a long movie: zoomed in around the frame shown it lands a click on the
// frame under the pointer, scrolls along the frames and follows the frame shown, shows
// every lane the tracks need, and the keys go from one track's start or end to the next.
// The half-hour movie's work is a project made by hand, so nothing is analysed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <wx/scrolbar.h>

#include "faces_panel.h"
#include "gui_harness.h"
#include "main_menus.h"
#include "document/project.h"
#include "timeline.h"
#include "track_style.h"

namespace {

constexpr int kRate = 25;
constexpr int kFrames = 30 * 60 * kRate;  // half an hour
constexpr int kManyTracks = 12;           // more than the strip shows lanes

// Tracks 0 to 10 from frames 20000 + ID to 20100, so all over one another; track 11
// from 20050 to 20200 takes the twelfth lane, and is alone after frame 20100.
Centroid TrackOver(int first, int last) {
    Centroid track;
    for (const int frame : {first, (first + last) / 2, last}) {
        track.SetExist(frame, Face{cv::Rect(8, 4, 24, 24), false, 0.9f});
    }
    track.SetSpan(first, last);
    return track;
}

// The movie, small and fast to make, and its work: analysed to its end, twelve tracks.
std::string HalfHourProject() {
    static std::string project;
    if (!project.empty()) return project;
    const std::string movie = ScratchDir() + "/half-hour.mp4";
    // As wide as a small movie, for a timeline as wide as it; as low as can be.
    RunShell("ffmpeg -v error -y -f lavfi -i testsrc=size=320x32:rate=" + std::to_string(kRate) +
             ":duration=1800 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -g 250 " + movie);
    Project work;
    work.movie = {movie, cv::Size(320, 32), 1800.0, kRate, kFrames, MovieFingerprint(movie)};
    work.analysis.frames = kFrames;
    work.analysis.complete = true;
    work.analysis.nextId = kManyTracks;
    for (int id = 0; id < kManyTracks - 1; ++id) {
        work.analysis.tracks[id] = TrackOver(20000 + id, 20100);
    }
    work.analysis.tracks[kManyTracks - 1] = TrackOver(20050, 20200);
    project = ScratchDir() + "/half-hour" + kProjectExtension;
    WriteProject(project, work);
    return project;
}

struct TimelineTest : MainWindowTest {
    void SetUp() override {
        MainWindowTest::SetUp();
        frame->OpenMovie(wxString::FromUTF8(HalfHourProject()));
        Pump(100);
        timeline = frame->GetTimeline();
        ASSERT_EQ(frame->GetSession().View().FrameIndex(), kFrames);
    }
    // A key pressed where the focus often is: in the faces list.
    void Key(int code, int modifiers = wxMOD_NONE) {
        PressKey(frame->Faces()->List(), code, modifiers);
    }
    int Playhead() const { return frame->GetSession().Playhead(); }
    int PlayheadX() const { return timeline->XOf(Playhead()); }
    bool InView(int x) const {
        return x >= 0 && x < timeline->GetClientSize().GetWidth() - LanesBar()->GetSize().x;
    }
    wxScrollBar* LanesBar() const {
        return static_cast<wxScrollBar*>(wxWindow::FindWindowByName("timeline lanes", timeline));
    }
    void Click(int x) {
        const wxPoint at(x, 20);
        ClickAt(timeline, at, wxEVT_LEFT_DOWN);
        ClickAt(timeline, at, wxEVT_LEFT_UP);
    }
    void Wheel(int notches, int modifiers, wxMouseWheelAxis axis = wxMOUSE_WHEEL_VERTICAL) {
        wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
        wheel.m_x = 100;
        wheel.m_y = 20;
        wheel.m_wheelRotation = notches * 120;
        wheel.m_wheelDelta = 120;
        wheel.m_wheelAxis = axis;
        wheel.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
        wheel.m_shiftDown = (modifiers & wxMOD_SHIFT) != 0;
        wheel.SetEventObject(timeline);
        timeline->GetEventHandler()->ProcessEvent(wheel);
    }
    // The rows of the strip's column at x painted in a track's colour.
    int RowsInColour(int x, int id) {
        const wxSize size = timeline->GetClientSize();
        wxBitmap bitmap(size.GetWidth(), size.GetHeight(), 24);
        {
            wxMemoryDC dc(bitmap);
            timeline->Draw(dc);
        }
        const wxImage image = bitmap.ConvertToImage();
        const wxColour colour = TrackColourOf(id);
        int rows = 0;
        for (int y = 0; y < image.GetHeight(); ++y) {
            rows += image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
                    image.GetBlue(x, y) == colour.Blue();
        }
        return rows;
    }
    Timeline* timeline = nullptr;
};

TEST_F(TimelineTest, ZoomedOnAHalfHourMovieAClickLandsOnTheFrameUnderThePointer) {
    frame->SeekTo(20150);
    // Unzoomed, dozens of frames share a pixel; zoomed in step by step, a click lands on
    // the frame drawn nearest to it.
    EXPECT_FALSE(timeline->Zoomed());
    const int width = timeline->GetClientSize().GetWidth();
    for (int presses = 0; presses <= 12; presses += 6) {
        for (int step = 0; step < presses; ++step) Key('+');
        for (const int x : {7, width / 3, width / 2 + 5, width - 20}) {
            SCOPED_TRACE(::testing::Message() << presses << " presses, x " << x);
            Click(x);
            EXPECT_EQ(Playhead(), timeline->FrameAt(x));
            EXPECT_LE(std::abs(PlayheadX() - x), std::max(timeline->XOf(1) - timeline->XOf(0), 1));
        }
    }
    // All the way in, neighbouring frames are far apart and each is hit where it is drawn.
    ASSERT_TRUE(timeline->Zoomed());
    Click(width / 2);
    const int shown = Playhead();
    EXPECT_GE(timeline->XOf(shown + 1) - timeline->XOf(shown), 10);
    for (const int target : {shown - 7, shown + 1, shown + 3, shown - 1}) {
        SCOPED_TRACE(target);
        Click(timeline->XOf(target));
        EXPECT_EQ(Playhead(), target);
    }
    DragOn(timeline, wxPoint(timeline->XOf(shown - 2), 20), wxPoint(timeline->XOf(shown + 2), 20));
    EXPECT_EQ(Playhead(), shown + 2);
}

TEST_F(TimelineTest, ZoomKeysAndTheWheelKeepTheFrameShownWhereItIs) {
    frame->SeekTo(31234);
    const auto key = [this](int code, int modifiers = wxMOD_NONE) {
        return [this, code, modifiers] { Key(code, modifiers); };
    };
    const struct {
        const char* name;
        std::function<void()> gesture;
        bool in;
    } zooms[] = {
        {"+", key('+', wxMOD_SHIFT), true},
        {"=", key('='), true},
        {"keypad +", key(WXK_NUMPAD_ADD), true},
        {"Ctrl+wheel up", [this] { Wheel(1, wxMOD_CONTROL); }, true},
        {"-", key('-'), false},
        {"keypad -", key(WXK_NUMPAD_SUBTRACT), false},
        {"Ctrl+wheel down", [this] { Wheel(-1, wxMOD_CONTROL); }, false},
        {"- again", key('-'), false},
    };
    for (const auto& zoom : zooms) {
        SCOPED_TRACE(zoom.name);
        const int before = PlayheadX();
        const int apart = timeline->XOf(Playhead() + 1000) - before;
        zoom.gesture();
        EXPECT_EQ(Playhead(), 31234);
        EXPECT_NEAR(PlayheadX(), before, 1);
        const int now = timeline->XOf(Playhead() + 1000) - PlayheadX();
        EXPECT_TRUE(zoom.in ? now > apart : now < apart) << apart << " then " << now;
    }
    EXPECT_FALSE(timeline->Zoomed()) << "zoomed out as far as it was zoomed in";

    // Zoomed in, the wheel scrolls the frame shown out of view, and the next frame
    // shown, or the next zoom, brings the view back to it.
    for (int step = 0; step < 8; ++step) Key('+');
    for (int notch = 0; notch < 20; ++notch) Wheel(1, wxMOD_NONE);
    EXPECT_FALSE(InView(PlayheadX()));
    Key('+');
    EXPECT_TRUE(InView(PlayheadX()));
    for (const int seek : {WXK_END, WXK_HOME, WXK_PAGEDOWN}) {
        SCOPED_TRACE(seek);
        Key(seek);
        EXPECT_TRUE(InView(PlayheadX()));
    }
    // The scroll bar along the frames scrolls too.
    auto* along =
        static_cast<wxScrollBar*>(wxWindow::FindWindowByName("timeline frames", timeline));
    ASSERT_NE(along, nullptr);
    EXPECT_TRUE(along->IsEnabled());
    along->SetThumbPosition(kFrames / 2);
    wxScrollEvent dragged(wxEVT_SCROLL_THUMBTRACK, along->GetId(), kFrames / 2, wxHORIZONTAL);
    dragged.SetEventObject(along);
    along->GetEventHandler()->ProcessEvent(dragged);
    EXPECT_NEAR(timeline->FrameAt(0), kFrames / 2, 2);
}

TEST_F(TimelineTest, LanesBeyondThoseShownAreReachedByScrolling) {
    EXPECT_EQ(timeline->Lanes(), kManyTracks);
    ASSERT_NE(LanesBar(), nullptr);
    EXPECT_TRUE(LanesBar()->IsShown());
    frame->SeekTo(20150);
    for (int step = 0; step < 12; ++step) Key('+');
    // Past frame 20100 only the last track is there, in the twelfth lane.
    const int alone = timeline->XOf(20155);
    const int last = kManyTracks - 1;
    EXPECT_EQ(RowsInColour(alone, last), 0) << "only the first lanes show";

    Wheel(-kManyTracks, wxMOD_SHIFT);
    EXPECT_EQ(timeline->FirstLane(), kManyTracks - Timeline::kShownLanes);
    EXPECT_GE(RowsInColour(alone, last), 3) << "scrolled down to the last lane";
    EXPECT_EQ(timeline->XOf(20155), alone) << "scrolling the lanes leaves the frames";

    LanesBar()->SetThumbPosition(0);
    wxScrollEvent dragged(wxEVT_SCROLL_THUMBRELEASE, LanesBar()->GetId(), 0, wxVERTICAL);
    dragged.SetEventObject(LanesBar());
    LanesBar()->GetEventHandler()->ProcessEvent(dragged);
    EXPECT_EQ(timeline->FirstLane(), 0);
    EXPECT_EQ(RowsInColour(alone, last), 0);
    // Choosing the track in the list scrolls its lane into view; its bar is outlined.
    wxCommandEvent select(EVT_SELECT_TRACK);
    select.SetInt(last);
    frame->ProcessWindowEvent(select);
    EXPECT_GE(RowsInColour(alone, last), 2);

    // Pointing at the bar tells which track it is and its frames, counted from 1.
    int pointed = -1;
    for (int y = 0; y < timeline->GetClientSize().GetHeight() && pointed < 0; ++y) {
        if (timeline->TrackAt(wxPoint(alone, y)) == last) pointed = y;
    }
    ASSERT_GE(pointed, 0) << "no bar of the track under the pointer";
    wxMouseEvent move(wxEVT_MOTION);
    move.SetPosition(wxPoint(alone, pointed));
    timeline->ProcessWindowEvent(move);
    const auto& faces = frame->GetSession().View().Tracks().at(last).Faces();
    EXPECT_EQ(timeline->GetToolTipText(),
              wxString::Format("ID:%d, frames %d to %d", last, faces.begin()->first + 1,
                               faces.rbegin()->first + 1));
}

TEST_F(TimelineTest, KeysGoToTheNextAndPreviousTrackStartAndEnd) {
    frame->SeekTo(0);
    for (int step = 0; step < 12; ++step) Key('+');
    const int next = WXK_RIGHT;
    const int back = WXK_LEFT;
    const int ctrl = wxMOD_CONTROL;
    const int ends = wxMOD_CONTROL | wxMOD_SHIFT;
    const struct {
        int key;
        int modifiers;
        int frame;
    } steps[] = {
        {next, ctrl, 20000}, {next, ctrl, 20001}, {next, ends, 20100},
        {next, ends, 20200}, {next, ends, 20200},  // no later end: it stays
        {back, ctrl, 20050}, {back, ends, 20050},  // no end before 20050: it stays
        {back, ctrl, 20010}, {next, ends, 20100}, {back, ctrl, 20050},
    };
    for (const auto& press : steps) {
        SCOPED_TRACE(::testing::Message() << "to " << press.frame);
        Key(press.key, press.modifiers);
        EXPECT_EQ(Playhead(), press.frame);
        EXPECT_TRUE(InView(PlayheadX())) << "the zoomed timeline follows";
    }
    // The View menu names them with their keys.
    for (const int id : {ID_MENU_VIEW_NEXT_START, ID_MENU_VIEW_PREVIOUS_START,
                         ID_MENU_VIEW_NEXT_END, ID_MENU_VIEW_PREVIOUS_END}) {
        const wxMenuItem* item = frame->GetMenuBar()->FindItem(id);
        ASSERT_NE(item, nullptr);
        const std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        EXPECT_TRUE(accel != nullptr) << item->GetItemLabel();
    }
}

}  // namespace
