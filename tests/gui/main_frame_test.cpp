// The main window: start-up state, menus, the analysis loop and its end, Quit.
#include <gtest/gtest.h>

#include "gui_harness.h"
#include "image_panel.h"
#include "veloram.h"

namespace {

struct MainFrameTest : MainWindowTest {
    wxString Field(int field) const { return frame->GetStatusBar()->GetStatusText(field); }
    // The status bar's fields from the frame counter on.
    void ExpectFigures(const char* frameText, const char* time, const char* faces,
                       const char* blur) const {
        EXPECT_EQ(Field(MainFrame::STATUS_FRAME), frameText);
        EXPECT_EQ(Field(MainFrame::STATUS_TIME), time);
        EXPECT_EQ(Field(MainFrame::STATUS_FACES), faces);
        EXPECT_EQ(Field(MainFrame::STATUS_BLUR), blur);
    }
    void PressSpace() {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = WXK_SPACE;
        key.SetEventObject(frame->m_imagePanel);
        frame->m_imagePanel->GetEventHandler()->ProcessEvent(key);
    }
    // Lets the idle loop run until the analysis ends or the loop pauses.
    void RunLoop(int limitMs = 120000) {
        const wxLongLong end = wxGetLocalTimeMillis() + limitMs;
        while (frame->m_processLoop && wxGetLocalTimeMillis() < end) {
            Pump(20);
        }
        ASSERT_FALSE(frame->m_processLoop) << "the analysis did not stop in time";
    }
    // File > Open through its dialog; more adds the boxes expected after the dialog.
    void Open(const std::string& path, std::function<void(ModalExpectations&)> more = {}) {
        ModalExpectations modals;
        modals.ExpectFileDialog(wxString::FromUTF8(path), [](wxFileDialog* dialog) {
            EXPECT_TRUE(dialog->GetWildcard().StartsWith("Movies|*.mp4;*.MP4;"));
            EXPECT_TRUE(dialog->GetWildcard().EndsWith("|All files|*"));
            EXPECT_TRUE(dialog->HasFlag(wxFD_OPEN) && dialog->HasFlag(wxFD_FILE_MUST_EXIST));
        });
        if (more) {
            more(modals);
        }
        wxCommandEvent open(wxEVT_MENU, ID_MENU_FILE_OPEN);
        frame->ProcessWindowEvent(open);
    }
};

std::string MovieOfFrames(int frames) {
    const std::string path = ScratchDir() + "/bars" + std::to_string(frames) + ".mp4";
    RunShell("test -f " + path +
             " || ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -frames:v " +
             std::to_string(frames) + " -pix_fmt yuv420p " + path);
    return path;
}

TEST_F(MainFrameTest, StartsWithSaveDisabledAndLoopOff) {
    EXPECT_TRUE(frame->m_fileMenu->IsEnabled(ID_MENU_FILE_OPEN));
    EXPECT_FALSE(SaveEnabled());
    EXPECT_FALSE(frame->m_optionMenu->IsChecked(ID_MENU_OPTION_HALT));
    EXPECT_FALSE(frame->m_processLoop);
    EXPECT_FALSE(frame->m_stopAtNewDetect);
    EXPECT_TRUE(frame->m_filePath.empty());
    EXPECT_TRUE(frame->m_imagePanel->HasDetector());
    const cv::Mat& logo = frame->m_imagePanel->m_logo;
    ASSERT_FALSE(logo.empty());
    EXPECT_EQ(frame->m_imagePanel->GetSize(), wxSize(logo.cols, logo.rows));
    EXPECT_EQ(frame->m_menuBar->GetMenuLabelText(0), "File");
    EXPECT_EQ(frame->m_menuBar->GetMenuLabelText(1), "Option");
    EXPECT_EQ(frame->m_fileMenu->GetLabel(ID_MENU_FILE_OPEN), "&Open File\tCtrl+O");
    EXPECT_EQ(frame->m_optionMenu->GetLabel(wxID_ABOUT), "About Veloram\tF1");
    ASSERT_EQ(frame->GetStatusBar()->GetFieldsCount(), MainFrame::STATUS_FIELDS);
    for (int field = 0; field < MainFrame::STATUS_FIELDS; ++field) {
        EXPECT_EQ(Field(field), "") << "field " << field << " before any movie";
    }
}

TEST(TitleReadout, IsPointerRelativeToWindowThenPanelSize) {
    EXPECT_EQ(FormatTitleReadout({52, 74}, {40, 40}, {640, 360}), "(12,34)/(640,360)");
    EXPECT_EQ(FormatTitleReadout({30, 10}, {40, 40}, {480, 480}), "(-10,-30)/(480,480)");
}

TEST_F(MainFrameTest, IdleWritesTheReadoutIntoTheTitle) {
    Pump(100);
    EXPECT_TRUE(frame->GetTitle().Matches("(*,*)/(*,*)")) << frame->GetTitle();
}

TEST_F(MainFrameTest, CancelledOpenChangesNothing) {
    {
        ModalExpectations modals;
        modals.ExpectFileDialog(wxEmptyString);
        wxCommandEvent open(wxEVT_MENU, ID_MENU_FILE_OPEN);
        frame->ProcessWindowEvent(open);
    }
    EXPECT_TRUE(frame->m_filePath.empty());
    EXPECT_EQ(frame->m_imagePanel->FramesAnalysed(), 0);
    EXPECT_FALSE(SaveEnabled());
}

TEST_F(MainFrameTest, OpenAnalysesOneFrameThenSpaceRunsToTheEnd) {
    const std::string movie = MovieOfFrames(12);
    Open(movie);
    EXPECT_EQ(panel->FramesAnalysed(), 1);
    EXPECT_EQ(frame->m_filePath, wxString::FromUTF8(movie));
    EXPECT_EQ(panel->m_width, 320);
    EXPECT_EQ(panel->m_height, 240);
    EXPECT_EQ(panel->GetMinSize(), wxSize(320, 240));
    EXPECT_FALSE(SaveEnabled());
    EXPECT_DOUBLE_EQ(panel->m_fps, 25.0);
    Pump(100);
    EXPECT_EQ(panel->FramesAnalysed(), 1) << "nothing runs before Space";
    EXPECT_EQ(Field(MainFrame::STATUS_STATE), "Paused");
    EXPECT_EQ(Field(MainFrame::STATUS_SPEED), "");
    ExpectFigures("Frame 1 of 12", "0:00:00", "Faces: 0", "To blur: 0");

    ModalExpectations modals;
    modals.ExpectMessage("Finish the process");
    PressSpace();
    EXPECT_TRUE(frame->m_processLoop);
    RunLoop();
    EXPECT_EQ(panel->FramesAnalysed(), 12);
    EXPECT_TRUE(panel->AnalysisComplete());
    EXPECT_TRUE(SaveEnabled());
    Pump(50);
    EXPECT_EQ(Field(MainFrame::STATUS_STATE), "Finished");
    EXPECT_EQ(Field(MainFrame::STATUS_SPEED), "");
    ExpectFigures("Frame 12 of 12", "0:00:00", "Faces: 0", "To blur: 0");

    // Space after the end repeats nothing.
    PressSpace();
    Pump(100);
    EXPECT_EQ(panel->FramesAnalysed(), 12);
    PressSpace();
}

TEST_F(MainFrameTest, SpacePausesAndResumesWithoutSkippingAFrame) {
    Open(MovieOfFrames(40));
    PressSpace();
    Pump(150);
    EXPECT_EQ(Field(MainFrame::STATUS_STATE), "Running");
    EXPECT_TRUE(Field(MainFrame::STATUS_SPEED).Matches("*.* frames/s, 0:00:0? left"))
        << Field(MainFrame::STATUS_SPEED);
    EXPECT_TRUE(Field(MainFrame::STATUS_FRAME).Matches("Frame * of 40"));
    PressSpace();
    EXPECT_FALSE(frame->m_processLoop);
    const int paused = panel->FramesAnalysed();
    EXPECT_GT(paused, 1);
    Pump(100);
    EXPECT_EQ(panel->FramesAnalysed(), paused);

    ModalExpectations modals;
    modals.ExpectMessage("Finish the process");
    PressSpace();
    RunLoop();
    EXPECT_EQ(panel->FramesAnalysed(), 40);
}

TEST_F(MainFrameTest, OtherKeysDoNothing) {
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = 'A';
    frame->m_imagePanel->GetEventHandler()->ProcessEvent(key);
    EXPECT_FALSE(frame->m_processLoop);
}

TEST_F(MainFrameTest, UnreadableMovieIsReportedAndLeavesSaveDisabled) {
    const std::string bogus = ScratchDir() + "/not a movie.mp4";
    RunShell("echo 'this is text' > '" + bogus + "'");
    Open(bogus, [](ModalExpectations& modals) { modals.ExpectMessage("could not be read"); });
    EXPECT_TRUE(frame->m_imagePanel->AnalysisComplete());
    EXPECT_EQ(frame->m_imagePanel->FramesAnalysed(), 0);
    EXPECT_FALSE(SaveEnabled());
    EXPECT_FALSE(frame->m_processLoop);
    Pump(50);
    EXPECT_EQ(Field(MainFrame::STATUS_STATE), "") << "nothing was analysed, nothing finished";
    EXPECT_EQ(Field(MainFrame::STATUS_FRAME), "");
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
    ASSERT_TRUE(SaveEnabled());
    Open(movie);
    EXPECT_FALSE(SaveEnabled());
    EXPECT_EQ(frame->m_imagePanel->FramesAnalysed(), 1);
    EXPECT_FALSE(frame->m_imagePanel->AnalysisComplete());
}

TEST_F(MainFrameTest, SpaceBeforeAnyMovieFinishesAnEmptyRun) {
    ModalExpectations modals;
    modals.ExpectMessage("Finish the process");
    PressSpace();
    RunLoop(5000);
    EXPECT_TRUE(frame->m_imagePanel->AnalysisComplete());
    EXPECT_TRUE(SaveEnabled());
}

TEST_F(MainFrameTest, StopAtNewDetectFollowsTheCheckItem) {
    frame->m_optionMenu->Check(ID_MENU_OPTION_HALT, true);
    wxCommandEvent halt(wxEVT_MENU, ID_MENU_OPTION_HALT);
    halt.SetInt(1);
    frame->ProcessWindowEvent(halt);
    EXPECT_TRUE(frame->m_stopAtNewDetect);
    frame->m_optionMenu->Check(ID_MENU_OPTION_HALT, false);
    frame->ProcessWindowEvent(halt);
    EXPECT_FALSE(frame->m_stopAtNewDetect);
}

TEST_F(MainFrameTest, BlurMarginIsNormalUntilAnotherIsChosen) {
    EXPECT_EQ(frame->m_imagePanel->m_blurMargin, BlurMargin::Normal);
    EXPECT_TRUE(frame->m_optionMenu->IsChecked(ID_MENU_OPTION_MARGIN_NORMAL));
    wxMenuItem* item = frame->m_optionMenu->FindItem(ID_MENU_OPTION_MARGIN_WIDE);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(frame->m_menuBar->GetLabel(ID_MENU_OPTION_MARGIN_WIDE), "Wide");
    const struct {
        int id;
        BlurMargin margin;
    } cases[] = {
        {ID_MENU_OPTION_MARGIN_WIDE, BlurMargin::Wide},
        {ID_MENU_OPTION_MARGIN_NONE, BlurMargin::None},
        {ID_MENU_OPTION_MARGIN_NORMAL, BlurMargin::Normal},
    };
    for (const auto& c : cases) {
        frame->m_optionMenu->Check(c.id, true);
        wxCommandEvent choose(wxEVT_MENU, c.id);
        frame->ProcessWindowEvent(choose);
        EXPECT_EQ(frame->m_imagePanel->m_blurMargin, c.margin) << c.id;
    }
}

TEST_F(MainFrameTest, QuitAsksAndNoKeepsRunning) {
    {
        ModalExpectations modals;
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
    bool destroyed = false;
    frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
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
    Pump(100);
    EXPECT_TRUE(destroyed);
}

// The source's own name is never proposed: an .mp4 recording saved with Return and
// "Replace" was lost under its blurred copy. An earlier save does not change the
// proposal either.
TEST_F(MainFrameTest, SaveDialogProposesABlurredCopyBesideTheMovie) {
    const struct {
        const char* movie;
        const char* lastSaved;
        const char* proposed;
    } cases[] = {
        {"/some/folder/holiday.mov", "/some/folder/holiday.mov", "holiday-blurred.mp4"},
        {"/some/folder/interview.mp4", "/some/folder/interview.mp4", "interview-blurred.mp4"},
        {"/some/folder/interview.mp4", "/elsewhere/interview-blurred.mp4", "interview-blurred.mp4"},
    };
    frame->m_fileMenu->Enable(ID_MENU_FILE_SAVE, true);
    for (const auto& c : cases) {
        frame->m_imagePanel->m_moviePath = c.movie;
        frame->m_filePath = c.lastSaved;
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
        EXPECT_EQ(frame->m_filePath, c.lastSaved) << "a cancelled Save changes nothing";
    }
}

}  // namespace

namespace {

// A network whose forward pass always fails: it reshapes any input to 7 x 7.
cv::dnn::Net FailingNetwork() {
    const std::string description = R"(name: "broken"
input: "data"
input_shape { dim: 1 dim: 3 dim: 500 dim: 500 }
layer { name: "r" type: "Reshape" bottom: "data" top: "r" reshape_param { shape { dim: 7 dim: 7 } } }
)";
    return cv::dnn::readNetFromCaffe(description.data(), description.size());
}

TEST_F(MainFrameTest, DetectorErrorStopsTheLoopAndIsShown) {
    std::vector<FaceDetection> failing;
    failing.push_back(NetworkDetection(FailingNetwork(), Analysis::kConfidenceThreshold));
    frame->m_imagePanel->m_analysis.SetDetections(std::move(failing));
    ASSERT_TRUE(frame->m_imagePanel->HasDetector());
    Open(MovieOfFrames(12), [](ModalExpectations& modals) {
        modals.ExpectMessage("The face detector failed on this frame");
    });
    EXPECT_FALSE(frame->m_processLoop);
    EXPECT_FALSE(frame->m_imagePanel->AnalysisComplete());
    EXPECT_FALSE(SaveEnabled());
    // The failed frame is counted, so every later frame keeps its index.
    EXPECT_EQ(frame->m_imagePanel->FramesAnalysed(), 1);
    {
        ModalExpectations modals;
        modals.ExpectMessage("The face detector failed on this frame");
        PressSpace();
        RunLoop(10000);
    }
    EXPECT_FALSE(frame->m_processLoop) << "the loop stops at the failing step";
    EXPECT_EQ(frame->m_imagePanel->FramesAnalysed(), 2);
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
    frame->m_optionMenu->Check(ID_MENU_OPTION_HALT, true);
    wxCommandEvent halt(wxEVT_MENU, ID_MENU_OPTION_HALT);
    frame->ProcessWindowEvent(halt);
    Open(movie);
    EXPECT_TRUE(panel->m_analysis.Tracker().Tracks().empty());
    PressSpace();
    RunLoop();
    EXPECT_EQ(panel->FramesAnalysed(), 11) << "paused after the frame with the new face";
    EXPECT_EQ(panel->m_analysis.Tracker().Tracks().size(), 1u);
    Pump(50);
    EXPECT_EQ(Field(MainFrame::STATUS_STATE), "Paused: new face ID:0");
    EXPECT_EQ(panel->HighlightedTrack(), 0) << "the new face's box is highlighted";
    ExpectFigures("Frame 11 of 20", "0:00:01", "Faces: 1", "To blur: 1");
    // A right click on it counts it out of the blurred ones at once.
    const cv::Point face = RectCentre(panel->m_analysis.Tracks().at(0).Box());
    wxMouseEvent click(wxEVT_RIGHT_UP);
    click.m_x = face.x;
    click.m_y = face.y;
    panel->GetEventHandler()->ProcessEvent(click);
    Pump(50);
    EXPECT_EQ(Field(MainFrame::STATUS_BLUR), "To blur: 0");
    panel->GetEventHandler()->ProcessEvent(click);

    ModalExpectations modals;
    modals.ExpectMessage("Finish the process");
    PressSpace();
    RunLoop();
    EXPECT_EQ(panel->FramesAnalysed(), 20);
    EXPECT_EQ(panel->HighlightedTrack(), -1) << "going on ends the highlight";
    Pump(50);
    EXPECT_EQ(Field(MainFrame::STATUS_STATE), "Finished");
    EXPECT_EQ(Field(MainFrame::STATUS_FRAME), "Frame 20 of 20");
}

}  // namespace
