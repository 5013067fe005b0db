// A busy user: another movie, clicks, keys and menus while a run goes on. The run
// never loses or repeats a frame, and each choice does what it says at once.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_contents.h"
#include "image_panel.h"
#include "key_presser.h"
#include "robustness_fixture.h"
#include "veloram.h"

namespace {

// Lets the idle loop run until the analysis reaches frame, within a minute.
void RunUntilFrame(RobustnessTest& test, int frame) {
    const wxLongLong end = wxGetLocalTimeMillis() + 60000;
    while (test.analysis().FrameIndex() < frame && wxGetLocalTimeMillis() < end) {
        Pump(20);
    }
    ASSERT_GE(test.analysis().FrameIndex(), frame);
}

// A few steps between two actions, the run still going: a hand is slower than a step.
void LetAFewStepsGo(RobustnessTest& test) {
    const int target = test.analysis().FrameIndex() + 3;
    const wxLongLong end = wxGetLocalTimeMillis() + 60000;
    while (test.analysis().FrameIndex() < target && test.frame->IsRunning() &&
           wxGetLocalTimeMillis() < end) {
        Pump(10);
    }
    ASSERT_TRUE(test.frame->IsRunning())
        << "the run stopped early at frame " << test.analysis().FrameIndex();
}

// Lets the run go on to the end of the movie, its closing message answered.
void FinishRun(RobustnessTest& test) {
    ModalExpectations modals;
    modals.ExpectMessage("Finish the process");
    test.RunLoop();
}

// The first face in view.
const Centroid* FaceInView(const CentroidTracker& tracker) {
    for (const auto& [id, track] : tracker.Tracks()) {
        if (!track.Closed() && track.Missed() == 0 && track.Box().area() > 0) {
            return &track;
        }
    }
    return nullptr;
}

// Inside the face's box, above the label drawn at its centre.
cv::Point OnFace(const Centroid& track) {
    return cv::Point(track.Box().x + track.Box().width / 2, track.Box().y + 10);
}

// Options › Stop At New Detect, as its menu item checks it.
void SetHalt(MainFrame* frame, bool on) {
    frame->GetMenuBar()->Check(ID_MENU_OPTION_HALT, on);
    wxCommandEvent command(wxEVT_MENU, ID_MENU_OPTION_HALT);
    command.SetInt(on ? 1 : 0);
    frame->ProcessWindowEvent(command);
}

struct Action {
    const char* what;
    std::function<void()> act;
};

// What a user does between steps, each checked as it is done; aboutSeen tells whether
// the About window came up.
std::vector<Action> ActionsDuringARun(RobustnessTest& test, bool& aboutSeen) {
    const auto face = [&test] { return FaceInView(test.tracker()); };
    return {
        {"right click on the face unmasks it",
         [&test, face] {
             const Centroid* track = face();
             ASSERT_NE(track, nullptr);
             test.Click(wxEVT_RIGHT_UP, OnFace(*track));
             EXPECT_FALSE(track->Masked());
         }},
        {"right click again masks it",
         [&test, face] {
             const Centroid* track = face();
             ASSERT_NE(track, nullptr);
             const bool was = track->Masked();
             test.Click(wxEVT_RIGHT_UP, OnFace(*track));
             EXPECT_NE(track->Masked(), was);
         }},
        {"left click sets it aside, a second brings it back",
         [&test, face] {
             const Centroid* track = face();
             ASSERT_NE(track, nullptr);
             test.Click(wxEVT_LEFT_UP, OnFace(*track));
             EXPECT_TRUE(track->IsSetAside());
             test.Click(wxEVT_LEFT_UP, OnFace(*track));
             EXPECT_FALSE(track->IsSetAside());
         }},
        {"clicks beside every face change nothing",
         [&test] {
             test.Click(wxEVT_RIGHT_UP, {470, 350});
             test.Click(wxEVT_LEFT_UP, {470, 350});
             for (const auto& [id, track] : test.tracker().Tracks()) {
                 EXPECT_FALSE(track.IsSetAside()) << id;
             }
         }},
        {"Stop At New Detect on and off",
         [&test] {
             SetHalt(test.frame, true);
             SetHalt(test.frame, false);
         }},
        {"Space pauses without losing a frame, Space resumes",
         [&test] {
             test.PressSpace();
             EXPECT_FALSE(test.frame->IsRunning());
             const int paused = test.analysis().FrameIndex();
             Pump(150);
             EXPECT_EQ(test.analysis().FrameIndex(), paused);
             test.PressSpace();
         }},
        {"About (F1) shows its window and ends on a key",
         [&test, &aboutSeen] {
             const int before = test.analysis().FrameIndex();
             KeyPresser presser("^Veloram 1.0.0$", "space");
             test.Menu(wxID_ABOUT);
             aboutSeen = !presser.Titles().empty();
             std::printf("frames analysed while the About screen was up: %d\n",
                         test.analysis().FrameIndex() - before);
         }},
        {"File › Open cancelled",
         [&test] {
             const int count = test.analysis().FrameIndex();
             ModalExpectations modals;
             modals.ExpectFileDialog(wxEmptyString);
             test.Menu(ID_MENU_FILE_OPEN);
             EXPECT_GE(test.analysis().FrameIndex(), count) << "the run was restarted";
         }},
        {"Quit answered No",
         [&test] {
             ModalExpectations modals;
             // Frames are analysed and not saved: Quit says what would be lost.
             modals.ExpectMessage("Quit without saving the blurred movie?", wxID_NO);
             test.Menu(wxID_EXIT);
         }},
    };
}

}  // namespace

TEST_F(RobustnessTest, AnotherMovieWhileRunningStartsAtItsFirstFrame) {
    const std::string first = FaceMovie(60);
    OpenThroughMenu(first);
    PressSpace();
    RunUntilFrame(*this, 5);
    ASSERT_TRUE(frame->IsRunning());

    OpenThroughMenu(BarsMovie(15));
    EXPECT_EQ(analysis().FrameIndex(), 1);
    EXPECT_EQ(panel->ShownSize().GetWidth(), 320);
    EXPECT_TRUE(tracker().Tracks().empty()) << "tracks of the first movie remain";
    EXPECT_TRUE(frame->IsRunning()) << "the loop goes on with the new movie";
    EXPECT_FALSE(SaveEnabled());
    FinishRun(*this);
    EXPECT_EQ(analysis().FrameIndex(), 15);
    EXPECT_TRUE(SaveEnabled());

    // An unreadable movie chosen while the loop runs ends that loop with its message.
    const std::string bogus = ScratchDir() + "/not a movie either.mp4";
    WriteFile(bogus, "text");
    OpenThroughMenu(first, [](ModalExpectations& modals) {
        modals.ExpectMessage("You have worked on this movie before", wxID_NO);
    });
    PressSpace();
    Pump(200);
    ASSERT_TRUE(frame->IsRunning());
    OpenThroughMenu(bogus, [](ModalExpectations& modals) {
        modals.ExpectMessage("The movie could not be read");
    });
    EXPECT_FALSE(frame->IsRunning());
    EXPECT_FALSE(SaveEnabled());
    Pump(200);
    EXPECT_EQ(analysis().FrameIndex(), 0);
}

TEST_F(RobustnessTest, ClicksKeysAndMenusBetweenStepsOfARun) {
    const int frames = 75;
    OpenThroughMenu(FaceMovie(frames));
    bool aboutSeen = false;
    const std::vector<Action> actions = ActionsDuringARun(*this, aboutSeen);
    PressSpace();
    for (const Action& action : actions) {
        SCOPED_TRACE(action.what);
        LetAFewStepsGo(*this);
        action.act();
    }
    EXPECT_TRUE(aboutSeen) << "the About window never appeared";
    FinishRun(*this);
    EXPECT_EQ(analysis().FrameIndex(), frames) << "a frame was skipped or analysed twice";
    EXPECT_TRUE(SaveEnabled());
}
