// Where File > Open starts and what it shows first, and what Quit asks once an analysis
// has results.
#include <cstdio>

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "gui_harness.h"
#include "image_panel.h"
#include "veloram.h"

namespace {

// Drives File > Open, Quit and the window's close button with made-up events and checks the folder
// a dialog starts in and the question asked before results are lost. The tests share one
// three-frame movie in the scratch folder, encoded only if the file is not there yet. Modal boxes
// are answered by a ModalExpectations object, which is set up before the event is sent because the
// event's handler runs to its end, boxes included, before the call returns. Three frames are
// enough to tell a movie just opened, at frame index 1, from one analysed to its end.
std::string ShortMovie() {
    const std::string path = ScratchDir() + "/open-and-quit.mp4";
    RunShell("test -f " + path +
             " || ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 "
             "-frames:v 3 -pix_fmt yuv420p " +
             path);
    return path;
}

// Works out the fallback on its own, so the tests hold on machines with and without a Videos
// folder: an empty or missing one gives the home folder.
wxString DefaultStartFolder() {
    const wxString videos = wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Videos);
    return !videos.empty() && wxDirExists(videos) ? videos : wxGetHomeDir();
}

TEST(OpenStartFolder, IsTheLastFolderUsedWhileItExistsElseVideosOrHome) {
    const wxString scratch = wxString::FromUTF8(ScratchDir());
    const struct {
        wxString lastUsed;
        wxString expected;
    } cases[] = {
        {scratch, scratch},
        {"", DefaultStartFolder()},
        {"/no/such/folder/left", DefaultStartFolder()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OpenStartFolder(c.lastUsed), c.expected) << c.lastUsed;
    }
}

TEST(MovieFileFilter, ListsMoviesInBothCasesThenProjectsBeforeAllFiles) {
    wxArrayString descriptions, filters;
    // The parser splits the filter into pairs of description and patterns and returns their
    // number. The test stops here on another count, since the indexes below need three entries.
    ASSERT_EQ(wxParseCommonDialogsFilter(MovieFileFilter(), descriptions, filters), 3);
    EXPECT_EQ(descriptions[0], "Movies");
    EXPECT_EQ(descriptions[1], "Veloram project (*.veloram)");
    EXPECT_EQ(descriptions[2], "All files");
    for (const char* pattern : {"*.mp4", "*.MP4", "*.mov", "*.MOV", "*.mkv", "*.webm", "*.MTS"}) {
        // The semicolon makes the whole pattern match, not just the start of a longer one. Find
        // minds upper and lower case, so *.mp4 and *.MP4 must both be listed.
        EXPECT_NE(filters[0].Find(wxString(pattern) + ";"), wxNOT_FOUND) << pattern;
    }
    EXPECT_EQ(filters[1], "*.veloram");
    EXPECT_EQ(filters[2], "*");
}

// Both helpers keep their expectations in a local scope, so these are gone before the caller sets
// up its own.
struct OpenAndQuitTest : MainWindowTest {
    void OpenThroughDialog(const std::string& movie, const wxString& expectedFolder) {
        ModalExpectations modals;
        modals.ExpectFileDialog(wxString::FromUTF8(movie), [&](wxFileDialog* dialog) {
            EXPECT_EQ(dialog->GetDirectory(), expectedFolder);
        });
        wxCommandEvent open(wxEVT_MENU, ID_MENU_FILE_OPEN);
        frame->ProcessWindowEvent(open);
    }
    // Answers Quit with No and checks the question asked.
    void ExpectQuitQuestion(const std::string& question) {
        {
            ModalExpectations modals;
            modals.Expect({question,
                           [&](const wxString& message, const wxString& title) {
                               // The full text and the title must match, so the plain question
                               // cannot pass for the one about unsaved results.
                               return message == question && title == "Confirmation";
                           },
                           wxID_NO,
                           {}});
            wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
            frame->ProcessWindowEvent(quit);
            // Without this, a Quit that asked nothing would go unnoticed.
            EXPECT_TRUE(modals.AllMet());
        }
        // Gives a close that was wrongly begun time to take effect before the window is checked.
        Pump(50);
        EXPECT_FALSE(frame->IsBeingDeleted());
    }
};

TEST_F(OpenAndQuitTest, OpenStartsInTheFolderOfTheLastMovie) {
    const std::string movie = ShortMovie();
    OpenThroughDialog(movie, DefaultStartFolder());
    // Opening analyses the first frame at once, so an index of 1 shows that the movie was really
    // opened.
    EXPECT_EQ(analysis().FrameIndex(), 1);
    ModalExpectations modals;
    modals.ExpectFileDialog(wxEmptyString, [](wxFileDialog* dialog) {
        // The first Open began in the default folder; the second must begin where the movie lies.
        EXPECT_EQ(dialog->GetDirectory(), wxString::FromUTF8(ScratchDir()));
    });
    wxCommandEvent open(wxEVT_MENU, ID_MENU_FILE_OPEN);
    frame->ProcessWindowEvent(open);
}

TEST_F(OpenAndQuitTest, OpenMovieTakesARelativePathAsFromTheCurrentFolder) {
    const std::string movie = ShortMovie();
    const wxString previous = wxGetCwd();
    wxSetWorkingDirectory(wxString::FromUTF8(ScratchDir()));
    frame->OpenMovie(wxFileName(wxString::FromUTF8(movie)).GetFullName());
    // The current folder belongs to the whole process, so it is put back at once. The session must
    // hold the full path by then, as the bare name would no longer lead to the movie.
    wxSetWorkingDirectory(previous);
    EXPECT_EQ(analysis().FrameIndex(), 1);
    EXPECT_EQ(frame->GetSession().MoviePath(), movie);
}

// Quit asks about results only while no save has written them: after Open, after a
// whole run, and no longer once saved.
TEST_F(OpenAndQuitTest, QuitWarnsOfResultsNotSavedAndTheNextMovieIsAnalysedAfterASave) {
    // Nothing has been opened yet, so there are no results to lose and the plain question is due.
    ExpectQuitQuestion("Quit Veloram?");
    OpenThroughDialog(ShortMovie(), DefaultStartFolder());
    ExpectQuitQuestion("Quit without saving the blurred movie?");
    {
        // Set up before the loop because the message appears during the step that completes the
        // analysis.
        ModalExpectations modals;
        modals.ExpectMessage("Finish the process");
        while (!analysis().Complete()) {
            frame->StepAnalysis();
        }
    }
    ExpectQuitQuestion("Quit without saving the blurred movie?");

    const std::string output = ScratchDir() + "/open-and-quit-blurred.mp4";
    // Removes what an earlier run may have left, so the save starts with no file of that name.
    std::remove(output.c_str());
    {
        ModalExpectations modals;
        modals.ExpectFileDialog(wxString::FromUTF8(output));
        modals.ExpectMessage("Finish the pre-process and will save movie to HDD");
        wxCommandEvent save(wxEVT_MENU, ID_MENU_FILE_SAVE);
        frame->ProcessWindowEvent(save);
        EXPECT_TRUE(modals.AllMet());
    }
    ExpectQuitQuestion("Quit Veloram?");
    std::remove(output.c_str());

    // The save gave the detector's networks back; the next movie gets them again.
    {
        ModalExpectations modals;
        modals.ExpectMessage("You have worked on this movie before", wxID_NO);
        frame->OpenMovie(wxString::FromUTF8(ShortMovie()));
    }
    // Checked after a new analysis was chosen with No; the index of 1 below shows that its first
    // frame was analysed.
    EXPECT_TRUE(frame->GetSession().HasDetector());
    EXPECT_EQ(analysis().FrameIndex(), 1);
    ExpectQuitQuestion("Quit without saving the blurred movie?");
}

// Closing the window asks when results would be lost, and No keeps it open.
TEST_F(OpenAndQuitTest, CloseButtonAsksAboutUnsavedResults) {
    frame->OpenMovie(wxString::FromUTF8(ShortMovie()));
    ModalExpectations modals;
    modals.ExpectMessage("Quit without saving the blurred movie?", wxID_NO);
    wxCloseEvent close(wxEVT_CLOSE_WINDOW);
    // A close event that cannot be vetoed would leave No without effect; this one stands for the
    // user's click, which can be refused.
    close.SetCanVeto(true);
    frame->ProcessWindowEvent(close);
    EXPECT_TRUE(close.GetVeto());
    EXPECT_TRUE(modals.AllMet());
}

}  // namespace
