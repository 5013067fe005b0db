// The window's projects: work kept as it changes and taken up again after the window
// closed, project files saved and opened, and files that cannot be trusted refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "faces_panel.h"
#include "file_contents.h"
#include "gui_harness.h"
#include "image_panel.h"
#include "moving_object.h"
#include "document/project.h"
#include "saved_check.h"
#include "session_tracks.h"

namespace fs = std::filesystem;

namespace {

struct ProjectWindowTest : MainWindowTest {
    const Session& session() const { return frame->GetSession(); }

    void Analyse(const std::string& path) { AnalyseToItsEnd(path); }
    std::vector<cv::Mat> Save(const std::string& path) {
        SaveTo(path);
        return ReadAllFrames(path);
    }
    // Closes the window as the user does and opens a new one, as a new start does.
    void Reopen() {
        frame->Close(true);
        Pump(100);
        NewFrame();
    }
};

}  // namespace

TEST_F(ProjectWindowTest, WorkClosedAndReopenedSavesTheSameMovie) {
    const std::string movie = TwoFacesMovie("project faces.mp4");
    Analyse(movie);
    ASSERT_GE(analysis().Tracks().size(), 2u);
    // Choose: the moving face stays visible; a box is drawn over the still one's body.
    const cv::Point face = RectCentre(analysis().Tracks().begin()->second.Box());
    ClickAt(panel, OnPanel(face), wxEVT_RIGHT_UP);
    frame->SeekTo(20);
    DragOn(panel, OnPanel({440, 310}), OnPanel({560, 350}));
    WaitForFollows();
    const std::string before = TracksOf(session());
    ASSERT_NE(before.find("\"drawn\": true"), std::string::npos);
    ASSERT_NE(before.find("\"blur\": false"), std::string::npos);
    const std::vector<cv::Mat> first = Save(ScratchDir() + "/project first.mp4");
    const std::string kept = frame->AutosaveFile();
    EXPECT_EQ(kept.rfind(DataHome() + "/veloram/projects/", 0), 0u) << kept;

    Reopen();
    {
        ModalExpectations modals;
        modals.ExpectMessage("You have worked on this movie before: 50 frames analysed", wxID_YES);
        frame->OpenMovie(wxString::FromUTF8(movie));
        EXPECT_TRUE(modals.AllMet());
    }
    EXPECT_TRUE(analysis().Complete()) << "nothing analysed again";
    EXPECT_EQ(TracksOf(session()), before);
    EXPECT_FALSE(frame->HasUnsavedResults()) << "its copy was saved and Quit would still ask";
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(ID_MENU_FILE_SAVE));
    const std::vector<cv::Mat> second = Save(ScratchDir() + "/project second.mp4");
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cv::norm(first[i], second[i], cv::NORM_INF), 0.0);
    }

    // No: a new analysis, which then replaces the work kept.
    Reopen();
    {
        ModalExpectations modals;
        modals.ExpectMessage("You have worked on this movie before", wxID_NO);
        frame->OpenMovie(wxString::FromUTF8(movie));
    }
    EXPECT_EQ(analysis().FrameIndex(), 1);
}

// Autosave writes what changed: looking through the movie changes nothing, an edit
// does, and an edit after a save is unsaved again.
TEST_F(ProjectWindowTest, SeekingWritesNothingAndAnEditDoes) {
    const std::string movie = TwoFacesMovie("project faces.mp4");
    Analyse(movie);
    frame->Autosave();
    const fs::path kept = fs::u8path(frame->AutosaveFile());
    ASSERT_TRUE(fs::exists(kept));
    fs::remove(kept);

    for (const int frameShown : {10, 30, 0}) frame->SeekTo(frameShown);
    PressKey(panel, WXK_RIGHT);
    frame->RefreshViews();
    frame->Autosave();
    EXPECT_FALSE(fs::exists(kept)) << "seeking was written as a change";

    const cv::Point face = RectCentre(analysis().Tracks().begin()->second.Box());
    frame->SeekTo(analysis().FrameIndex() - 1);
    ClickAt(panel, OnPanel(face), wxEVT_RIGHT_UP);
    frame->Autosave();
    EXPECT_TRUE(fs::exists(kept)) << "the choice was not written";

    Save(ScratchDir() + "/project seek.mp4");
    EXPECT_FALSE(frame->HasUnsavedResults());
    frame->SeekTo(5);
    EXPECT_FALSE(frame->HasUnsavedResults());
    frame->SeekTo(analysis().FrameIndex() - 1);
    ClickAt(panel, OnPanel(face), wxEVT_RIGHT_UP);
    EXPECT_TRUE(frame->HasUnsavedResults()) << "an edit after the save is not saved";
    // Undone, the work is what was saved, and Quit asks only whether to quit.
    frame->Commands().Undo();
    EXPECT_FALSE(frame->HasUnsavedResults()) << "the edit was undone";
    frame->Commands().Redo();
    EXPECT_TRUE(frame->HasUnsavedResults()) << "the edit was done again";
}

TEST_F(ProjectWindowTest, AProjectSavedAnywhereOpensWithItsMovie) {
    const std::string movie = TwoFacesMovie("project faces.mp4");
    Analyse(movie);
    const std::string before = TracksOf(session());
    const std::string file = ScratchDir() + "/saved project.veloram";
    ModalExpectations modals;
    modals.ExpectFileDialog(wxString::FromUTF8(file), [](wxFileDialog* dialog) {
        EXPECT_EQ(dialog->GetFilename(), "project faces.veloram");
    });
    wxCommandEvent saveAs(wxEVT_MENU, ID_MENU_FILE_SAVE_PROJECT);
    frame->ProcessWindowEvent(saveAs);
    ASSERT_TRUE(fs::exists(file));

    Reopen();
    frame->OpenMovie(wxString::FromUTF8(file));  // as File › Open or the command line
    EXPECT_EQ(session().MoviePath(), movie);
    EXPECT_EQ(TracksOf(session()), before);
}

// Option > Detector: the small-face network by default; another choice starts the
// analysis under way again with it, and its project brings it back.
TEST_F(ProjectWindowTest, TheDetectorChosenStartsAgainAndItsProjectBringsItBack) {
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ItemOf(DetectorChoices(), Detector::SmallFace)));
    EXPECT_EQ(session().FaceDetector(), Detector::SmallFace);
    const std::string movie = ScratchDir() + "/detector faces.mp4";
    fs::copy_file(TwoFacesMovie("project faces.mp4"), movie, fs::copy_options::overwrite_existing);
    frame->OpenMovie(wxString::FromUTF8(movie));
    Pump(100);
    frame->GetMenuBar()->Check(ItemOf(DetectorChoices(), Detector::Ssd), true);
    wxCommandEvent ssd(wxEVT_MENU, ItemOf(DetectorChoices(), Detector::Ssd));
    frame->ProcessWindowEvent(ssd);
    Pump(100);
    EXPECT_EQ(session().FaceDetector(), Detector::Ssd);
    EXPECT_EQ(analysis().FrameIndex(), 1) << "the analysis started again";
    const std::string file = ScratchDir() + "/detector.veloram";
    ASSERT_TRUE(frame->SaveProject(wxString::FromUTF8(file)));
    EXPECT_EQ(ReadProject(file).settings.detector, Detector::Ssd);
    EXPECT_EQ(ReadProject(file).settings.threshold, kConfidenceThreshold) << "the SSD's own";

    Reopen();
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ItemOf(DetectorChoices(), Detector::SmallFace)));
    frame->OpenMovie(wxString::FromUTF8(file));
    EXPECT_EQ(session().FaceDetector(), Detector::Ssd);
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ItemOf(DetectorChoices(), Detector::Ssd)));
}

TEST_F(ProjectWindowTest, AProjectThatCannotBeUsedIsToldAndChangesNothing) {
    const std::string movie = TwoFacesMovie("project faces.mp4");
    Analyse(movie);
    const std::string good = ProjectJson(session().ToProject());
    const std::string before = TracksOf(session());

    const MovingObjectMovie other = MakeMovingObjectMovie(ScratchDir() + "/project other.mp4", 10);
    std::string otherMovie = good;
    const std::string path = "\"path\": \"" + movie + "\"";
    otherMovie.replace(otherMovie.find(path), path.size(), "\"path\": \"" + other.path + "\"");
    std::string newer = good;
    newer.replace(newer.find("\"version\": 1"), 12, "\"version\": 3");
    // One stretch of a split analysis, written by veloram-batch --frames.
    std::string segment = good;
    segment.replace(segment.find("\"version\": 1"), 12, "\"version\": 2");
    segment.insert(segment.rfind('}'), R"(, "segment": {"first_index": 0, "last_index": 9,
        "read_from_index": 0, "reached_end": false, "cut_indices": []})");
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"truncated", good.substr(0, good.size() - 40), "The project is damaged"},
        {"not JSON", "PK\x03\x04 not a project", "The project is damaged"},
        {"a newer version", newer, "The project was made by a newer Veloram"},
        {"another movie", otherMovie, "The project's movie cannot be found"},
        {"a stretch of a split analysis", segment,
         "The project is one stretch of a split analysis; join the stretches"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Away from the movie, so only the path inside names a movie.
        fs::create_directories(ScratchDir() + "/bad");
        const std::string file = ScratchDir() + "/bad/bad.veloram";
        std::ofstream(file, std::ios::binary) << c.text;
        ModalExpectations modals;
        modals.ExpectMessage(c.message);
        frame->OpenMovie(wxString::FromUTF8(file));
        EXPECT_TRUE(modals.AllMet());
        EXPECT_EQ(session().MoviePath(), movie);
        EXPECT_EQ(TracksOf(session()), before);
        EXPECT_EQ(ReadFile(file), c.text) << "left as it was";
    }

    ModalExpectations modals;
    modals.ExpectMessage("The project cannot be written");
    EXPECT_FALSE(frame->SaveProject(wxString::FromUTF8(ScratchDir() + "/no such/x.veloram")));
    EXPECT_TRUE(modals.AllMet());
}

TEST_F(ProjectWindowTest, AKeptProjectThatCannotBeReadIsLeftAloneAndNotReplaced) {
    const std::string movie = TwoFacesMovie("project faces.mp4");
    const std::string kept = AutosavePath(movie, MovieFingerprint(movie));
    fs::create_directories(fs::path(kept).parent_path());
    const std::string newer = R"({"format": "veloram-project", "version": 7})";
    std::ofstream(kept, std::ios::binary) << newer;
    {
        ModalExpectations modals;
        modals.ExpectMessage("The project was made by a newer Veloram");
        frame->OpenMovie(wxString::FromUTF8(movie));
        EXPECT_TRUE(modals.AllMet());
    }
    EXPECT_EQ(analysis().FrameIndex(), 1) << "a new analysis";
    EXPECT_TRUE(frame->AutosaveFile().empty());
    frame->Autosave();
    EXPECT_EQ(ReadFile(kept), newer);
}

// A face smaller than the analysis was told to look for: the analysis misses it, the
// check of the saved movie, at the finest plan, does not.
TEST_F(ProjectWindowTest, TheCheckListsAFaceLeftBareAndABoxDrawnOverItMendsTheSave) {
    const std::string movie = ScratchDir() + "/small face.mp4";
    RunShell("test -f '" + movie +
             "' || ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25 -loop 1 -i '" +
             FixturePath("astronaut.png") +
             "' -filter_complex \"[1]scale=120:120[f];[0][f]overlay=x=600:y=300[v]\" -map '[v]' "
             "-t 1 -c:v libx264 -pix_fmt yuv420p '" +
             movie + "'");
    MainFrame* started = MakeMainFrame();  // as the program starts: check and report on
    EXPECT_TRUE(started->GetMenuBar()->IsChecked(ItemOf(CheckChoices(), CheckScope::Sampled)));
    EXPECT_TRUE(started->GetMenuBar()->IsChecked(ID_MENU_OPTION_REPORT));
    started->Destroy();
    ChooseMenuItem(*frame, ItemOf(CheckChoices(), CheckScope::EveryFrame));
    // The SSD's whole picture alone: the plan that misses this face.
    frame->GetMenuBar()->Check(ItemOf(DetectorChoices(), Detector::Ssd), true);
    wxCommandEvent ssd(wxEVT_MENU, ItemOf(DetectorChoices(), Detector::Ssd));
    frame->ProcessWindowEvent(ssd);
    wxCommandEvent large(wxEVT_MENU, ItemOf(SmallestFaceChoices(), kLargeFacesOnly));
    frame->ProcessWindowEvent(large);
    Analyse(movie);
    ASSERT_TRUE(analysis().Tracks().empty()) << "the analysis was to miss the small face";

    const std::string saved = ScratchDir() + "/small face-blurred.mp4";
    const cv::Rect face(600, 300, 120, 120);
    // Faces found on the astronaut; at the finest plan the test pattern's shapes are now
    // and then taken for faces too, which the user would dismiss.
    const auto onTheFace = [&face](const FindingsPanel* findings) {
        int found = 0;
        for (const CheckFinding& finding : findings->Findings()) {
            found += (finding.box & face).area() > 0 ? 1 : 0;
        }
        return found;
    };
    FindingsPanel* findings = frame->Findings();
    Save(saved);
    ASSERT_TRUE(findings->IsShown())
        << "no list of the faces found: " << frame->GetStatusBar()->GetStatusText().utf8_str();
    EXPECT_TRUE(frame->Faces()->IsShown()) << "the findings list is docked beside the faces";
    // One row for each place a face was found over time, the longest first: the
    // astronaut, found in most of the frames checked.
    const int rows = findings->List()->GetItemCount();
    EXPECT_EQ(rows, static_cast<int>(findings->Places().size()));
    EXPECT_LT(rows, static_cast<int>(findings->Findings().size()));
    EXPECT_GE(onTheFace(findings), 20) << "the face is in all 25 frames";
    const auto firstOf = [&](int row) {
        return findings->Findings().at(static_cast<std::size_t>(
            findings->Places().at(static_cast<std::size_t>(row)).findings.front()));
    };
    EXPECT_GT((firstOf(0).box & face).area(), 0) << "the astronaut's row is not the first";
    const std::string reportPath = ScratchDir() + "/small face-blurred-report.csv";
    EXPECT_NE(ReadFile(reportPath).find("\nface,"), std::string::npos) << ReadFile(reportPath);

    // Choosing a row shows its frame and, on it, the box found, dashed in its own colour.
    const int row = rows / 2;
    findings->List()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Pump(50);
    EXPECT_EQ(wxString::Format("%d", session().Playhead() + 1), findings->List()->GetItemText(row));
    const CheckFinding chosen = firstOf(row);
    const cv::Rect drawn = panel->PictureToPanel(chosen.box);
    const auto pinkOnItsEdge = [&] {
        const cv::Mat painted = Paint();
        int pink = 0;
        for (int y = drawn.y + 2; y < drawn.br().y - 2; ++y) {
            pink += painted.at<cv::Vec3b>(y, drawn.x) == cv::Vec3b(180, 105, 255) ? 1 : 0;
        }
        return pink;
    };
    const int dashes = pinkOnItsEdge();
    EXPECT_GT(dashes, drawn.height / 3) << "no box found drawn on the frame";
    EXPECT_LT(dashes, drawn.height - 4) << "the box found is not dashed";
    // Its message is about that frame: it goes when the user moves on.
    const auto message = [&] {
        return dynamic_cast<MessageStatusBar&>(*frame->GetStatusBar()).WholeMessage();
    };
    EXPECT_TRUE(message().StartsWith("A face left bare")) << message().utf8_str();
    PressKey(panel, WXK_RIGHT);
    Pump(50);
    EXPECT_FALSE(message().StartsWith("A face left bare")) << message().utf8_str();
    PressKey(panel, WXK_LEFT);
    Pump(50);

    // F3 and Shift+F3 go to the next and the previous finding, round the list's ends.
    const auto menu = [this](int id) {
        wxCommandEvent choice(wxEVT_MENU, id);
        frame->ProcessWindowEvent(choice);
        Pump(20);
    };
    menu(ID_MENU_VIEW_NEXT_FINDING);
    EXPECT_EQ(findings->Chosen(), (row + 1) % rows);
    menu(ID_MENU_VIEW_PREVIOUS_FINDING);
    menu(ID_MENU_VIEW_PREVIOUS_FINDING);
    EXPECT_EQ(findings->Chosen(), (row + rows - 1) % rows);
    EXPECT_EQ(session().Playhead(), firstOf((row + rows - 1) % rows).frame);
    menu(ID_MENU_VIEW_NEXT_FINDING);
    EXPECT_EQ(findings->Chosen(), row);

    // "Not a face" goes into the report beside the copy, and out again.
    findings->MarkNotAFace(row, true);
    EXPECT_NE(ReadFile(reportPath).find("not a face"), std::string::npos);
    EXPECT_EQ(findings->List()->GetItemText(row, 3), "not a face");
    findings->MarkNotAFace(row, false);
    EXPECT_EQ(ReadFile(reportPath).find("not a face"), std::string::npos);

    // Closing the list takes the box found off the picture.
    wxCommandEvent close(wxEVT_BUTTON, wxID_CLOSE);
    findings->ProcessWindowEvent(close);
    Pump(20);
    EXPECT_FALSE(findings->IsShown());
    EXPECT_EQ(pinkOnItsEdge(), 0);
    // A box drawn over the face hides it in the next save.
    DragOn(panel, OnPanel({592, 292}), OnPanel({728, 428}));
    ASSERT_EQ(analysis().Tracks().size(), 1u);
    Save(saved);
    if (findings->IsShown()) {
        EXPECT_EQ(onTheFace(findings), 0) << "the astronaut found again";
    }
}
