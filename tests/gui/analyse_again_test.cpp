// A smallest face or detector chosen once frames were analysed: the window offers to
// analyse the movie again now; kept, the tracks stay as they were found and the status
// bar says what waits for the next analysis.
#include <gtest/gtest.h>

#include <string>

#include "gui_harness.h"
#include "main_menus.h"
#include "session_tracks.h"
#include "status_bar.h"
#include "veloram.h"

namespace {

struct AnalyseAgainTest : MainWindowTest {
    const Session& session() const { return frame->GetSession(); }
    // An Option menu choice, as the menu makes it.
    void Choose(int id) {
        frame->GetMenuBar()->Check(id, true);
        wxCommandEvent choice(wxEVT_MENU, id);
        frame->ProcessWindowEvent(choice);
        Pump(50);
    }
    wxString Message() const { return Field(StatusBarView::MESSAGE); }
};

TEST_F(AnalyseAgainTest, AChoiceAfterTheAnalysisKeepsTheTracksOrAnalysesAgain) {
    frame->OpenMovie(wxString::FromUTF8(TwoFacesMovie("analyse again.mp4")));
    // Only the frame Open analysed by itself: nothing is lost, nothing is asked.
    Choose(ItemOf(SmallestFaceChoices(), 32));
    EXPECT_EQ(analysis().FrameIndex(), 1);
    EXPECT_EQ(session().FoundWith().smallestFace, 32);
    Choose(ItemOf(SmallestFaceChoices(), 0));
    EXPECT_EQ(session().FoundWith().smallestFace, 0);
    {
        // Asked while the analysis runs: no frame is analysed with the question open,
        // and Keep the Tracks lets the run go on.
        ModalExpectations modals;
        modals.ExpectMessage("again from its first frame with Smallest Face 48 px?", wxID_NO);
        PressSpace();
        const wxLongLong end = wxGetLocalTimeMillis() + 30000;
        while (analysis().FrameIndex() < 3 && wxGetLocalTimeMillis() < end) Pump(5);
        Choose(ItemOf(SmallestFaceChoices(), 48));
        EXPECT_TRUE(modals.AllMet());
    }
    EXPECT_TRUE(frame->IsRunning());
    {
        ModalExpectations modals;
        modals.ExpectMessage("Finish the process");
        RunLoop();
    }
    ASSERT_TRUE(analysis().Complete());
    EXPECT_EQ(analysis().FrameIndex(), 50) << "no frame analysed twice or skipped";
    EXPECT_EQ(session().SmallestFace(), 48);
    EXPECT_EQ(session().FoundWith().smallestFace, 0) << "the tracks were found with the default";
    Pump(50);
    EXPECT_EQ(Message(), "Smallest Face 48 px applies to the next analysis");
    const std::string tracks = TracksOf(session());
    ASSERT_FALSE(analysis().Tracks().empty());

    {
        ModalExpectations modals;
        modals.ExpectMessage("with Smallest Face 48 px and Detector SSD?", wxID_NO);
        Choose(ItemOf(DetectorChoices(), Detector::Ssd));
        EXPECT_TRUE(modals.AllMet());
    }
    EXPECT_EQ(Message(), "Smallest Face 48 px and Detector SSD apply to the next analysis");
    EXPECT_EQ(TracksOf(session()), tracks);
    EXPECT_TRUE(analysis().Complete());
    EXPECT_TRUE(SaveEnabled());

    // Back to what the tracks were found with: nothing to ask.
    Choose(ItemOf(SmallestFaceChoices(), 0));
    EXPECT_EQ(Message(), "Detector SSD applies to the next analysis");

    {
        ModalExpectations modals;
        modals.ExpectMessage("with Smallest Face 32 px and Detector SSD?", wxID_YES);
        Choose(ItemOf(SmallestFaceChoices(), 32));
        EXPECT_TRUE(modals.AllMet());
    }
    EXPECT_EQ(analysis().FrameIndex(), 1) << "analysed again from the first frame";
    EXPECT_FALSE(analysis().Complete());
    EXPECT_FALSE(SaveEnabled());
    EXPECT_FALSE(frame->IsRunning()) << "the finished analysis was not running";
    EXPECT_EQ(session().FoundWith().smallestFace, 32);
    EXPECT_EQ(session().FoundWith().detector, Detector::Ssd);
    EXPECT_EQ(Message(), "");
}

}  // namespace
