// The main window: start-up state, menus, the analysis loop and its end, Quit.
#include <gtest/gtest.h>

#include <vector>

#include "faces_panel.h"
#include "gui_harness.h"
#include "image_panel.h"
#include "veloram.h"

namespace {

// These tests drive the main window as a user would, through menu events and key presses, then
// read the result back from the menus, the status bar, the session and the analysis. Menu events
// are handled inside ProcessWindowEvent, so a box they open appears before that call returns; its
// answer has to be registered in a ModalExpectations beforehand. Opening a movie analyses one
// frame, Space starts or pauses the loop, and RunLoop carries it to a pause or the end. Status bar
// fields that a run changes are read after Pump.
struct MainFrameTest : MainWindowTest {
    // The status bar's fields from the frame counter on.
    void ExpectFigures(const char* frameText, const char* time, const char* faces,
                       const char* blur) const {
        EXPECT_EQ(Field(StatusBarView::FRAME), frameText);
        EXPECT_EQ(Field(StatusBarView::TIME), time);
        EXPECT_EQ(Field(StatusBarView::FACES), faces);
        EXPECT_EQ(Field(StatusBarView::BLUR), blur);
    }
    // File > Open through its dialog; more adds the boxes expected after the dialog.
    void Open(const std::string& path, std::function<void(ModalExpectations&)> more = {}) {
        ModalExpectations modals;
        modals.ExpectFileDialog(wxString::FromUTF8(path), [](wxFileDialog* dialog) {
            EXPECT_TRUE(dialog->GetWildcard().StartsWith("Movies|*.mp4;*.MP4;"));
            EXPECT_TRUE(dialog->GetWildcard().EndsWith("|All files|*"));
            EXPECT_TRUE(dialog->HasFlag(wxFD_OPEN) && dialog->HasFlag(wxFD_FILE_MUST_EXIST));
        });
        // An empty std::function tests false here; calling it would throw std::bad_function_call.
        if (more) {
            more(modals);
        }
        wxCommandEvent open(wxEVT_MENU, ID_MENU_FILE_OPEN);
        frame->ProcessWindowEvent(open);
    }
};

std::string MovieOfFrames(int frames) {
    const std::string path = ScratchDir() + "/bars" + std::to_string(frames) + ".mp4";
    // The movie is made once and reused by later calls. The frame count is part of the name, so
    // that movies of 5, 12 and 40 frames don't stand in for each other.
    RunShell("test -f " + path +
             " || ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -frames:v " +
             std::to_string(frames) + " -pix_fmt yuv420p " + path);
    return path;
}

TEST_F(MainFrameTest, StartsWithSaveDisabledAndLoopOff) {
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(ID_MENU_FILE_OPEN));
    EXPECT_FALSE(SaveEnabled());
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_MENU_OPTION_HALT));
    EXPECT_FALSE(frame->IsRunning());
    EXPECT_TRUE(frame->GetSession().MoviePath().empty());
    EXPECT_TRUE(frame->GetSession().HasDetector());
    const cv::Mat& logo = frame->Picture()->Logo();
    ASSERT_FALSE(logo.empty());
    // Before any movie the picture panel is exactly as large as the logo; after Open its minimum
    // size follows the movie instead.
    EXPECT_EQ(frame->Picture()->GetSize(), wxSize(logo.cols, logo.rows));
    EXPECT_EQ(frame->GetMenuBar()->GetMenuLabelText(0), "File");
    EXPECT_EQ(frame->GetMenuBar()->GetMenuLabelText(1), "Edit");
    EXPECT_EQ(frame->GetMenuBar()->GetMenuLabelText(2), "Option");
    EXPECT_EQ(frame->GetMenuBar()->GetMenuLabelText(3), "View");
    EXPECT_EQ(frame->GetMenuBar()->GetLabel(ID_MENU_FILE_OPEN), "&Open File\tCtrl+O");
    EXPECT_EQ(frame->GetMenuBar()->GetLabel(wxID_ABOUT), "About Veloram\tF1");
    ASSERT_EQ(frame->GetStatusBar()->GetFieldsCount(), StatusBarView::FIELDS);
    // With no movie the fields are blank, rather than showing zeros such as "Frame 0 of 0".
    for (int field = 0; field < StatusBarView::FIELDS; ++field) {
        EXPECT_EQ(Field(field), "") << "field " << field << " before any movie";
    }
}

TEST(TitleReadout, IsTheMoviePixelThenTheMovieSize) {
    EXPECT_EQ(FormatTitleReadout({12, 34}, {3840, 2160}), "(12,34)/(3840,2160)");
    // A pointer left of or above the picture gives negative coordinates, which are written as they
    // are and not clamped to 0.
    EXPECT_EQ(FormatTitleReadout({-10, -30}, {480, 480}), "(-10,-30)/(480,480)");
}

TEST_F(MainFrameTest, IdleWritesTheReadoutIntoTheTitle) {
    Pump(100);
    // The numbers depend on where the pointer happens to be, so only the shape is checked: Matches
    // takes * as any run of characters and the brackets literally.
    EXPECT_TRUE(frame->GetTitle().Matches("(*,*)/(*,*)")) << frame->GetTitle();
}

TEST_F(MainFrameTest, CancelledOpenChangesNothing) {
    {
        ModalExpectations modals;
        // No path is handed to the dialog, so Open has nothing to load and the session must stay
        // as it was at the start.
        modals.ExpectFileDialog(wxEmptyString);
        wxCommandEvent open(wxEVT_MENU, ID_MENU_FILE_OPEN);
        frame->ProcessWindowEvent(open);
    }
    EXPECT_TRUE(frame->GetSession().MoviePath().empty());
    EXPECT_EQ(analysis().FrameIndex(), 0);
    EXPECT_FALSE(SaveEnabled());
}

TEST_F(MainFrameTest, OpenAnalysesOneFrameThenSpaceRunsToTheEnd) {
    const std::string movie = MovieOfFrames(12);
    Open(movie);
    EXPECT_EQ(analysis().FrameIndex(), 1);
    EXPECT_EQ(frame->GetSession().MoviePath(), movie);
    EXPECT_EQ(panel->ShownSize().GetWidth(), 320);
    EXPECT_EQ(panel->ShownSize().GetHeight(), 240);
    EXPECT_EQ(panel->GetMinSize(), wxSize(320, 240));
    EXPECT_FALSE(SaveEnabled());
    EXPECT_DOUBLE_EQ(analysis().Fps(), 25.0);
    // Gives a loop that had started by mistake the time to analyse a second frame, which the next
    // check would show.
    Pump(100);
    EXPECT_EQ(analysis().FrameIndex(), 1) << "nothing runs before Space";
    EXPECT_EQ(Field(StatusBarView::STATE), "Paused");
    EXPECT_EQ(Field(StatusBarView::SPEED), "");
    // FrameIndex counts the frames analysed, so after Open it is 1 and matches the "Frame 1" shown
    // to the user.
    ExpectFigures("Frame 1 of 12", "0:00:00", "Faces: 0", "To blur: 0");

    // Registered before Space because the closing box opens while RunLoop is going, when this
    // function can no longer answer it.
    ModalExpectations modals;
    modals.ExpectMessage("Finish the process");
    PressSpace();
    EXPECT_TRUE(frame->IsRunning());
    RunLoop();
    EXPECT_EQ(analysis().FrameIndex(), 12);
    EXPECT_TRUE(analysis().Complete());
    EXPECT_TRUE(SaveEnabled());
    Pump(50);
    EXPECT_EQ(Field(StatusBarView::STATE), "Finished");
    EXPECT_EQ(Field(StatusBarView::SPEED), "");
    // The time is that of the frame, in whole seconds: the twelfth frame at 25 frames/s starts at
    // 11/25 = 0.44 s, which shows as 0:00:00.
    ExpectFigures("Frame 12 of 12", "0:00:00", "Faces: 0", "To blur: 0");

    // Space after the end repeats nothing.
    PressSpace();
    Pump(100);
    EXPECT_EQ(analysis().FrameIndex(), 12);
    PressSpace();
}

TEST_F(MainFrameTest, SpacePausesAndResumesWithoutSkippingAFrame) {
    Open(MovieOfFrames(40));
    PressSpace();
    Pump(150);
    EXPECT_EQ(Field(StatusBarView::STATE), "Running");
    // The speed varies from one machine to another, so it is matched loosely. The ? stands for one
    // character, so the estimate must be below ten seconds.
    EXPECT_TRUE(Field(StatusBarView::SPEED).Matches("*.* frames/s, 0:00:0? left"))
        << Field(StatusBarView::SPEED);
    EXPECT_TRUE(Field(StatusBarView::FRAME).Matches("Frame * of 40"));
    PressSpace();
    EXPECT_FALSE(frame->IsRunning());
    const int paused = analysis().FrameIndex();
    // Above 1 means the loop itself did some work, since Open alone accounts for the first frame.
    // Without this, the check that the index stands still would prove little.
    EXPECT_GT(paused, 1);
    Pump(100);
    EXPECT_EQ(analysis().FrameIndex(), paused);

    ModalExpectations modals;
    modals.ExpectMessage("Finish the process");
    PressSpace();
    RunLoop();
    EXPECT_EQ(analysis().FrameIndex(), 40);
}

TEST_F(MainFrameTest, OtherKeysDoNothing) {
    PressKey(frame->Picture(), 'A');
    EXPECT_FALSE(frame->IsRunning());
}

TEST_F(MainFrameTest, UnreadableMovieIsReportedAndLeavesSaveDisabled) {
    const std::string bogus = ScratchDir() + "/not a movie.mp4";
    RunShell("echo 'this is text' > '" + bogus + "'");
    Open(bogus, [](ModalExpectations& modals) { modals.ExpectMessage("could not be read"); });
    // Complete is true here with no frame analysed, so it does not by itself enable Save or make
    // the state field say "Finished".
    EXPECT_TRUE(analysis().Complete());
    EXPECT_EQ(analysis().FrameIndex(), 0);
    EXPECT_FALSE(SaveEnabled());
    EXPECT_FALSE(frame->IsRunning());
    Pump(50);
    EXPECT_EQ(Field(StatusBarView::STATE), "") << "nothing was analysed, nothing finished";
    EXPECT_EQ(Field(StatusBarView::FRAME), "");
}

TEST_F(MainFrameTest, SecondOpenRestartsTheRunAndDisablesSave) {
    const std::string movie = MovieOfFrames(5);
    Open(movie);
    {
        ModalExpectations modals;
        modals.ExpectMessage("Finish the process");
        PressSpace();
        RunLoop();
    }
    // Save has to be enabled at this point, or finding it disabled after the second Open would
    // show nothing.
    ASSERT_TRUE(SaveEnabled());
    // The finished run left work kept for this movie, so opening it again asks whether to take it
    // up. No starts a new analysis, hence index 1 and an incomplete run below.
    Open(movie, [](ModalExpectations& modals) {
        modals.ExpectMessage("You have worked on this movie before", wxID_NO);
    });
    EXPECT_FALSE(SaveEnabled());
    EXPECT_EQ(analysis().FrameIndex(), 1);
    EXPECT_FALSE(analysis().Complete());
}

TEST_F(MainFrameTest, SpaceBeforeAnyMovieFinishesAnEmptyRun) {
    ModalExpectations modals;
    modals.ExpectMessage("Finish the process");
    PressSpace();
    RunLoop(5000);
    // With no movie there is no frame to read, so the run ends at once and still goes through the
    // normal finish, which enables Save.
    EXPECT_TRUE(analysis().Complete());
    EXPECT_TRUE(SaveEnabled());
}

// The menus' shortcuts reach the window from any child, as the menus would run them: a
// check item turns over, a disabled item does nothing.
TEST_F(MainFrameTest, ShortcutsWorkFromAnyChild) {
    const std::vector<wxWindow*> children = {panel, frame->Faces(), frame->Faces()->List()};
    for (wxWindow* focus : children) {
        // Pressed twice, so that the item is unchecked again when the next child takes its turn.
        PressKey(focus, 'T', wxMOD_CONTROL);
        EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_MENU_OPTION_HALT));
        PressKey(focus, 'T', wxMOD_CONTROL);
        EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_MENU_OPTION_HALT));
        PressKey(focus, 'S', wxMOD_CONTROL);  // Save is disabled: no dialog may open
    }
}

TEST_F(MainFrameTest, BlurMarginIsNormalUntilAnotherIsChosen) {
    EXPECT_EQ(frame->GetSession().Margin(), BlurMargin::Normal);
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ItemOf(MarginChoices(), BlurMargin::Normal)));
    wxMenuItem* item = frame->GetMenuBar()->FindItem(ItemOf(MarginChoices(), BlurMargin::Wide));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(frame->GetMenuBar()->GetLabel(ItemOf(MarginChoices(), BlurMargin::Wide)), "Wide");
    // Normal comes last because it is the starting value: placed first, it would pass even if
    // choosing it did nothing.
    const struct {
        int id;
        BlurMargin margin;
    } cases[] = {
        {ItemOf(MarginChoices(), BlurMargin::Wide), BlurMargin::Wide},
        {ItemOf(MarginChoices(), BlurMargin::None), BlurMargin::None},
        {ItemOf(MarginChoices(), BlurMargin::Normal), BlurMargin::Normal},
    };
    for (const auto& c : cases) {
        // Check only moves the mark and sends no event, so the menu event that a user's click
        // would cause is sent by hand.
        frame->GetMenuBar()->Check(c.id, true);
        wxCommandEvent choose(wxEVT_MENU, c.id);
        frame->ProcessWindowEvent(choose);
        EXPECT_EQ(frame->GetSession().Margin(), c.margin) << c.id;
    }
}

TEST_F(MainFrameTest, QuitAsksAndNoKeepsRunning) {
    {
        ModalExpectations modals;
        // The full form of Expect is used because the title is checked as well as the message.
        modals.Expect({"quit question",
                       [](const wxString& message, const wxString& title) {
                           return message == "Quit Veloram?" && title == "Confirmation";
                       },
                       wxID_NO,
                       {}});
        wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
        frame->ProcessWindowEvent(quit);
    }
    Pump(50);
    EXPECT_FALSE(frame->IsBeingDeleted());
}

TEST(QuitTest, YesClosesTheWindow) {
    MainFrame* frame = MakeMainFrame();
    wxWindowDestroyEvent* unused = nullptr;
    (void)unused;
    // A flag outside the window records its end, since the frame pointer must not be used once the
    // window is gone.
    bool destroyed = false;
    frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
        // Destroy events are command events and travel up from child windows, so those of the
        // children reach this handler too; only the frame's own counts.
        if (event.GetEventObject() == frame) {
            destroyed = true;
        }
        event.Skip();
    });
    {
        ModalExpectations modals;
        modals.ExpectMessage("Quit Veloram?", wxID_YES);
        wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
        frame->ProcessWindowEvent(quit);
    }
    // Destroying a frame is put off until the event loop is idle, so the loop has to run before
    // the flag can be set.
    Pump(100);
    EXPECT_TRUE(destroyed);
}

// The source's own name is never proposed: an .mp4 recording saved with Return and
// "Replace" was lost under its blurred copy.
TEST_F(MainFrameTest, SaveDialogProposesABlurredCopyBesideTheMovie) {
    const struct {
        const char* movie;
        const char* proposed;
    } cases[] = {
        {"/some/folder/holiday.mov", "holiday-blurred.mp4"},
        {"/some/folder/interview.mp4", "interview-blurred.mp4"},
    };
    // Save starts out disabled and no analysis is run here, so the item is enabled by hand.
    frame->GetMenuBar()->Enable(ID_MENU_FILE_SAVE, true);
    for (const auto& c : cases) {
        frame->EditSession().Open(c.movie);  // not there: only the name is kept
        ModalExpectations modals;
        modals.ExpectFileDialog(wxEmptyString, [&](wxFileDialog* dialog) {
            EXPECT_EQ(dialog->GetMessage(), "Save Movie File");
            EXPECT_EQ(dialog->GetWildcard(), "Movie file (*.mp4)|*.mp4");
            EXPECT_TRUE(dialog->HasFlag(wxFD_SAVE) && dialog->HasFlag(wxFD_OVERWRITE_PROMPT));
            EXPECT_EQ(dialog->GetDirectory(), "/some/folder");
            EXPECT_EQ(dialog->GetFilename(), c.proposed);
        });
        wxCommandEvent save(wxEVT_MENU, ID_MENU_FILE_SAVE);
        frame->ProcessWindowEvent(save);
    }
}

}  // namespace

namespace {

// A network whose forward pass always fails: it reshapes any input to 7 x 7.
cv::dnn::Net FailingNetwork() {
    // The input holds 3 x 500 x 500 = 750000 values and the target shape 49, so the reshape cannot
    // succeed. The layer has no weights, so the description alone is enough to build the network.
    const std::string description = R"(name: "broken"
input: "data"
input_shape { dim: 1 dim: 3 dim: 500 dim: 500 }
layer { name: "r" type: "Reshape" bottom: "data" top: "r" reshape_param { shape { dim: 7 dim: 7 } } }
)";
    return cv::dnn::readNetFromCaffe(description.data(), description.size());
}

TEST_F(MainFrameTest, DetectorErrorStopsTheLoopAndIsShown) {
    std::vector<FaceDetection> failing;
    failing.push_back(NetworkDetection(FailingNetwork(), kConfidenceThreshold));
    frame->EditSession().Edit().SetDetections(std::move(failing));
    // A detector that fails still counts as present. With none at all, Open would show a different
    // box and analyse nothing.
    ASSERT_TRUE(frame->GetSession().HasDetector());
    Open(MovieOfFrames(12), [](ModalExpectations& modals) {
        modals.ExpectMessage("The face detector failed on this frame");
    });
    EXPECT_FALSE(frame->IsRunning());
    EXPECT_FALSE(analysis().Complete());
    EXPECT_FALSE(SaveEnabled());
    // The failed frame is counted, so every later frame keeps its index.
    EXPECT_EQ(analysis().FrameIndex(), 1);
    {
        ModalExpectations modals;
        // The next frame fails as well, so a second box is expected and the count goes from 1 to
        // 2.
        modals.ExpectMessage("The face detector failed on this frame");
        PressSpace();
        RunLoop(10000);
    }
    EXPECT_FALSE(frame->IsRunning()) << "the loop stops at the failing step";
    EXPECT_EQ(analysis().FrameIndex(), 2);
}

}  // namespace

namespace {

TEST_F(MainFrameTest, StopAtNewDetectPausesOnTheFrameWhereAFaceAppears) {
    const std::string movie = ScratchDir() + "/face appears.mp4";
    RunShell("test -f '" + movie +
             "' || ffmpeg -v error -y -f lavfi -i color=gray:size=480x360:rate=10 "
             "-loop 1 -framerate 10 -i '" +
             FixturePath("astronaut.png") +
             "' -filter_complex "
             "\"[1]scale=200:200[f];[0][f]overlay=x=140:y=80:enable='gte(t,0.95)'\" -frames:v 20 "
             "-pix_fmt yuv420p '" +
             movie + "'");
    frame->GetMenuBar()->Check(ID_MENU_OPTION_HALT, true);
    wxCommandEvent halt(wxEVT_MENU, ID_MENU_OPTION_HALT);
    frame->ProcessWindowEvent(halt);
    Open(movie);
    EXPECT_TRUE(tracker().Tracks().empty());
    PressSpace();
    RunLoop();
    // At 10 frames/s the frames at 0.0 to 0.9 s have no face; the overlay begins at 0.95 s,
    // between two frames, so the one at 1.0 s, the eleventh, is the first to show it.
    EXPECT_EQ(analysis().FrameIndex(), 11) << "paused after the frame with the new face";
    EXPECT_EQ(tracker().Tracks().size(), 1u);
    Pump(50);
    EXPECT_EQ(Field(StatusBarView::STATE), "Paused: new face ID:0");
    EXPECT_EQ(panel->HighlightedTrack(), 0) << "the new face's box is highlighted";
    ExpectFigures("Frame 11 of 20", "0:00:01", "Faces: 1", "To blur: 1");
    // A right click on it counts it out of the blurred ones at once.
    const cv::Point face = RectCentre(analysis().Tracks().at(0).Box());
    ClickAt(panel, wxPoint(face.x, face.y), wxEVT_RIGHT_UP);
    Pump(50);
    EXPECT_EQ(Field(StatusBarView::BLUR), "To blur: 0");
    // A second click turns the blur back on, leaving the face as it was before the run goes on.
    ClickAt(panel, wxPoint(face.x, face.y), wxEVT_RIGHT_UP);

    // Expected only from here: the pause at the new face opens no box, while the end of the movie
    // does.
    ModalExpectations modals;
    modals.ExpectMessage("Finish the process");
    PressSpace();
    RunLoop();
    EXPECT_EQ(analysis().FrameIndex(), 20);
    EXPECT_EQ(panel->HighlightedTrack(), -1) << "going on ends the highlight";
    Pump(50);
    EXPECT_EQ(Field(StatusBarView::STATE), "Finished");
    EXPECT_EQ(Field(StatusBarView::FRAME), "Frame 20 of 20");
}

}  // namespace
