// Reviewing in the window before the save: the timeline and the keys that move along
// it, the Result view against the saved movie, a box drawn with the mouse, and undo.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "edit_commands.h"
#include "faces_panel.h"
#include "gui_harness.h"
#include "image_panel.h"
#include "movie_reader.h"
#include "moving_object.h"
#include "timeline.h"

namespace {

// Shorthands over the harness. StartDrawing returns with the follow still under way, while Draw
// also waits for its end, so a test chooses whether it looks at a half-grown track or a finished
// one.
struct ReviewTest : MainWindowTest {
    const Session& session() const { return frame->GetSession(); }

    void Analyse(const std::string& path) { AnalyseToItsEnd(path); }
    void Save(const std::string& path) { SaveTo(path); }
    // A box drawn with the mouse; its follow goes on in the background.
    void StartDrawing(const cv::Rect& box) { DragOn(panel, OnPanel(box.tl()), OnPanel(box.br())); }
    void Draw(const cv::Rect& box) {
        StartDrawing(box);
        WaitForFollows();
    }
    // The movie carries its own answer: truth[i] is the object's box in frame i, so it serves both
    // as the box to draw and as the area that must be hidden.
    MovingObjectMovie Movie(const std::string& name) const {
        return MakeMovingObjectMovie(ScratchDir() + "/" + name);
    }
};

}  // namespace

TEST_F(ReviewTest, KeysAndTheTimelineShowTheFrameAskedFor) {
    const MovingObjectMovie movie = Movie("review-keys.mp4");
    Analyse(movie.path);
    const std::vector<cv::Mat> frames = ReadAllFrames(movie.path);
    // Asserted rather than expected, because the presses below index frames as far as 99.
    ASSERT_EQ(frames.size(), 100u);
    // Frames count from 0, so a finished analysis of 100 frames leaves the playhead at 99.
    EXPECT_EQ(session().Playhead(), 99);

    // The presses form one walk, each starting where the last one ended, so their order matters. A
    // page is 25 frames: 1 + 25 = 26 going down and 99 - 25 = 74 going up.
    const struct {
        int key;
        int frame;
    } presses[] = {
        {WXK_HOME, 0},    {WXK_RIGHT, 1},  {WXK_PAGEDOWN, 26}, {WXK_LEFT, 25}, {WXK_END, 99},
        {WXK_PAGEUP, 74}, {WXK_RIGHT, 75}, {WXK_HOME, 0},      {WXK_LEFT, 0},  // stays at the first
                                                                               // frame
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.frame);
        PressKey(frame->Faces()->List(), press.key);  // wherever the focus is
        EXPECT_EQ(session().Playhead(), press.frame);
        // The sizes must agree first, since cv::norm throws on pictures of different size. A
        // NORM_INF of 0 then means that not one pixel differs.
        ASSERT_EQ(panel->Shown().size(), frames[press.frame].size());
        EXPECT_EQ(cv::norm(panel->Shown(), frames[press.frame], cv::NORM_INF), 0.0);
    }
    // The playhead counts from 0 and the status bar from 1: the walk ended at frame 0, which reads
    // as 1.
    EXPECT_EQ(Field(StatusBarView::FRAME), "Frame 1 of 100");

    Timeline* timeline = frame->GetTimeline();
    for (const int target : {40, 7, 93}) {
        SCOPED_TRACE(target);
        // XOf turns a frame number into its x on the strip. Press and release share that point, so
        // this is a click and not a drag.
        const wxPoint at(timeline->XOf(target), timeline->GetClientSize().GetHeight() / 2);
        ClickAt(timeline, at, wxEVT_LEFT_DOWN);
        ClickAt(timeline, at, wxEVT_LEFT_UP);
        EXPECT_EQ(session().Playhead(), target);
        EXPECT_EQ(cv::norm(panel->Shown(), frames[target], cv::NORM_INF), 0.0);
    }
    // A drag along the strip shows the frames under the pointer on the way.
    DragOn(timeline, wxPoint(timeline->XOf(10), 5), wxPoint(timeline->XOf(60), 5));
    EXPECT_EQ(session().Playhead(), 60);
}

TEST_F(ReviewTest, LookingBackPausesTheRunAndSpaceGoesOnWhereItStopped) {
    const MovingObjectMovie movie = Movie("review-pause.mp4");
    frame->OpenMovie(wxString::FromUTF8(movie.path));
    PressKey(panel, WXK_SPACE);
    while (analysis().FrameIndex() < 20) Pump(10);
    PressKey(panel, WXK_HOME);
    EXPECT_FALSE(frame->IsRunning());
    EXPECT_EQ(session().Playhead(), 0);
    const int stopped = analysis().FrameIndex();
    Pump(200);
    EXPECT_EQ(analysis().FrameIndex(), stopped) << "nothing runs while the user looks back";

    PressKey(panel, WXK_SPACE);
    EXPECT_TRUE(frame->IsRunning());
    Pump(200);
    EXPECT_GT(analysis().FrameIndex(), stopped);
    EXPECT_EQ(session().Playhead(), analysis().FrameIndex() - 1);

    // Right pauses it too, where no frame is analysed beyond the one shown.
    PressKey(panel, WXK_RIGHT);
    EXPECT_FALSE(frame->IsRunning()) << "Right did nothing while the analysis ran";
    EXPECT_EQ(session().Playhead(), analysis().FrameIndex() - 1);
    frame->SetRunning(false);
}

TEST_F(ReviewTest, TheResultViewIsTheSavedFrameAndADrawnBoxIsHiddenInEveryFrame) {
    const MovingObjectMovie movie = Movie("review-draw.mp4");
    Analyse(movie.path);
    PressKey(panel, WXK_HOME);
    // Fifty steps from frame 0 lead to frame 50, the frame whose true box is drawn next. Elsewhere
    // truth[50] would miss the object.
    for (int i = 0; i < 50; ++i) PressKey(panel, WXK_RIGHT);
    ASSERT_EQ(session().Playhead(), 50);
    Draw(movie.truth[50]);
    // Exactly one track also means that the movie gave none of its own, so begin() below is the
    // drawn one.
    ASSERT_EQ(analysis().Tracks().size(), 1u);
    const auto& [id, track] = *analysis().Tracks().begin();
    EXPECT_TRUE(track.Drawn());
    // Drawn at frame 50 of 100, a follow to the end alone covers frames 50 to 99, which is 50
    // entries.
    EXPECT_GE(track.Faces().size(), 50u) << "followed for at least two seconds";
    EXPECT_EQ(frame->Commands().GetUndoMenuLabel(), "&Undo Draw Box\tCtrl+Z");

    // The Result view, at three frames, as the save will write them.
    PressKey(panel, 'R');
    EXPECT_EQ(panel->View(), PictureView::Result);
    EXPECT_EQ(Field(StatusBarView::VIEW), "View: Result");
    std::vector<std::pair<int, cv::Mat>> shown;
    // One frame before the drawn one, that frame itself and one after it.
    for (const int target : {5, 50, 97}) {
        frame->SeekTo(target);
        // Cloned because copies of a cv::Mat share their pixels, and these pictures must outlast
        // later seeks and the save.
        shown.emplace_back(target, panel->Shown().clone());
    }
    PressKey(panel, 'O');
    EXPECT_EQ(Field(StatusBarView::VIEW), "View: Original");
    const std::vector<cv::Mat> source = ReadAllFrames(movie.path);
    // The loop above left the playhead at 97, so the Original view must match that source frame
    // exactly.
    EXPECT_EQ(cv::norm(panel->Shown(), source[97], cv::NORM_INF), 0.0);

    const std::string output = ScratchDir() + "/review-draw-blurred.mp4";
    Save(output);
    const std::vector<cv::Mat> saved = ReadAllFrames(output);
    // The loops below use one index for both movies, so a missing frame has to end the test here.
    ASSERT_EQ(saved.size(), source.size());
    for (const auto& [index, picture] : shown) {
        SCOPED_TRACE(index);
        // The saved movie went through a lossy encoder, so likeness is measured instead of
        // equality. The same 40 dB is the ceiling against the source, which keeps the first check
        // from passing on a picture without any blur.
        EXPECT_GT(LumaPsnr(picture, saved[index]), 40.0);
        EXPECT_LT(LumaPsnr(picture, source[index]), 40.0) << "the result is not the original";
    }
    int visible = 0;
    for (std::size_t i = 0; i < saved.size(); ++i) {
        // Adds 1 for a frame where the object still shows, so a failure reports how many frames
        // there are. It also covers the frames before 50, where the box was drawn.
        visible += HiddenIn(source[i], saved[i], movie.truth[i]) ? 0 : 1;
    }
    EXPECT_EQ(visible, 0) << "frames where the drawn object shows in the saved movie";
}

TEST_F(ReviewTest, EveryEditCanBeUndoneAndRedone) {
    const MovingObjectMovie movie = Movie("review-undo.mp4");
    Analyse(movie.path);
    frame->SeekTo(30);
    Draw(movie.truth[30]);
    ASSERT_EQ(analysis().Tracks().size(), 1u);
    const int id = analysis().Tracks().begin()->first;
    const auto track = [&] { return session().TrackCopy(id); };
    const cv::Point inside = (movie.truth[30].tl() + movie.truth[30].br()) / 2;
    frame->Faces()->List()->Select(frame->Faces()->ItemOf(id));
    wxCommandEvent select(EVT_SELECT_TRACK);
    select.SetInt(id);
    frame->ProcessWindowEvent(select);

    // What each edit changes, read back as one text.
    const auto state = [&]() -> std::string {
        const auto t = track();
        if (!t) return "none";
        return std::to_string(t->Faces().size()) + (t->Masked() ? " blur" : " -") +
               (t->IsSetAside() ? " aside" : "") + " margin" +
               std::to_string(static_cast<int>(session().Margin())) + " at30 " +
               std::to_string(t->Faces().count(30) ? t->Faces().at(30).rect.x : -1);
    };
    // A choice is named by what it does to which track, as the track was before it.
    const std::string ofTrack = " ID:" + std::to_string(id);
    const struct {
        std::string name;
        std::function<void()> edit;
    } edits[] = {
        {"Blur Off" + ofTrack, [&] { ClickAt(panel, OnPanel(inside), wxEVT_RIGHT_UP); }},
        {"Blur On" + ofTrack, [&] { SendUp(frame->Faces(), EVT_TOGGLE_BLUR, id); }},
        {"Set Aside" + ofTrack, [&] { ClickAt(panel, OnPanel(inside), wxEVT_LEFT_UP); }},
        {"Set Aside Off" + ofTrack, [&] { SendUp(frame->Faces(), EVT_TOGGLE_SET_ASIDE, id); }},
        {"Blur Margin",
         [&] {
             wxCommandEvent wide(wxEVT_MENU, ItemOf(MarginChoices(), BlurMargin::Wide));
             frame->ProcessWindowEvent(wide);
         }},
        {"Move Box",
         [&] {
             const wxPoint from = OnPanel(inside);
             DragOn(panel, from, from + wxPoint(30, 0));
         }},
        {"End Drawn Track", [&] { PressKey(panel, 'E', wxMOD_CONTROL); }},
        {"Draw Box", [&] { Draw(cv::Rect(250, 10, 40, 40)); }},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        const std::string before = state();
        const std::size_t tracks = analysis().Tracks().size();
        edit.edit();
        WaitForFollows();
        const std::string after = state();
        const std::size_t tracksAfter = analysis().Tracks().size();
        EXPECT_TRUE(after != before || tracksAfter != tracks) << "the edit changed nothing";
        EXPECT_EQ(frame->Commands().GetUndoMenuLabel(),
                  wxString("&Undo ") + edit.name + "\tCtrl+Z");

        PressKey(panel, 'Z', wxMOD_CONTROL);
        EXPECT_EQ(state(), before);
        EXPECT_EQ(analysis().Tracks().size(), tracks);
        EXPECT_EQ(frame->Commands().GetRedoMenuLabel(),
                  wxString("&Redo ") + edit.name + "\tCtrl+Shift+Z");
        PressKey(panel, 'Z', wxMOD_CONTROL | wxMOD_SHIFT);
        EXPECT_EQ(state(), after);
        EXPECT_EQ(analysis().Tracks().size(), tracksAfter);
    }
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ItemOf(MarginChoices(), BlurMargin::Wide)));
    // Undone all the way back, the drawn box is gone and the margin is the first one.
    while (frame->Commands().CanUndo()) PressKey(panel, 'Z', wxMOD_CONTROL);
    EXPECT_TRUE(analysis().Tracks().empty());
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ItemOf(MarginChoices(), BlurMargin::Normal)));
    // A movie opened again starts a new history, even where it continues the work.
    {
        ModalExpectations modals;
        modals.ExpectMessage("You have worked on this movie before", wxID_YES);
        frame->OpenMovie(wxString::FromUTF8(movie.path));
    }
    EXPECT_FALSE(frame->Commands().CanUndo());
    EXPECT_FALSE(frame->Commands().CanRedo());
}

// The follow goes on while the user works, and ends as the user says: Escape stops it
// where it got to, Undo takes it back whole, and Redo brings back what it had found.
TEST_F(ReviewTest, ADrawnBoxIsFollowedInTheBackgroundAndEndsAsTheUserSays) {
    const MovingObjectMovie movie = Movie("review-background.mp4");
    Analyse(movie.path);
    frame->SeekTo(10);
    // Gives a copy of the track, or nothing when there are none or several. A stored copy would
    // not grow with the follow, so the checks call it anew each time.
    const auto onlyTrack = [&]() -> std::optional<Centroid> {
        if (analysis().Tracks().size() != 1) return std::nullopt;
        return analysis().Tracks().begin()->second;
    };
    wxMenuBar* menus = frame->GetMenuBar();

    StartDrawing(movie.truth[10]);
    ASSERT_TRUE(onlyTrack());
    EXPECT_EQ(onlyTrack()->Faces().count(10), 1u) << "the box shows at once";
    EXPECT_TRUE(menus->IsEnabled(ID_MENU_EDIT_STOP_FOLLOWING));
    // Keys answer: the frame shown moves while the follow goes on.
    PressKey(panel, WXK_RIGHT);
    // The step from 10 to 11 also decides which true box the later drawings use.
    EXPECT_EQ(session().Playhead(), 11);
    PressKey(panel, WXK_ESCAPE);
    EXPECT_FALSE(session().Following());
    const std::size_t stopped = onlyTrack()->Faces().size();
    // Enough event handling for a follow that ignored Escape to add faces.
    Pump(400);
    EXPECT_EQ(onlyTrack()->Faces().size(), stopped) << "it went on after Escape";
    EXPECT_FALSE(menus->IsEnabled(ID_MENU_EDIT_STOP_FOLLOWING));
    PressKey(panel, 'Z', wxMOD_CONTROL);
    ASSERT_TRUE(analysis().Tracks().empty());

    StartDrawing(movie.truth[11]);
    // Undone with no wait in between, so this reaches a follow that is still going; the earlier
    // undo came after Escape.
    PressKey(panel, 'Z', wxMOD_CONTROL);
    EXPECT_TRUE(analysis().Tracks().empty()) << "the undo took the whole follow back";
    EXPECT_FALSE(session().Following());
    PressKey(panel, 'Z', wxMOD_CONTROL | wxMOD_SHIFT);
    ASSERT_TRUE(onlyTrack());
    // Redo restores what had been found up to the undo, possibly a short track, and the check
    // after the pause shows that it does not start following again.
    const std::size_t redone = onlyTrack()->Faces().size();
    Pump(400);
    EXPECT_EQ(onlyTrack()->Faces().size(), redone);

    // Left alone, the follow runs to the movie's end and the bar grows with it.
    PressKey(panel, 'Z', wxMOD_CONTROL);
    Draw(movie.truth[11]);
    // From frame 11 to 99 there are 89 frames, so 50 leaves room for a follow that loses the
    // object early.
    EXPECT_GE(onlyTrack()->Faces().size(), 50u);
    EXPECT_FALSE(menus->IsEnabled(ID_MENU_EDIT_STOP_FOLLOWING));
}
