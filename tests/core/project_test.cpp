// Projects: the analysis and the user's choices kept on disk, taken up again without a
// new analysis, and refused with the reason when the file cannot be trusted.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_contents.h"
#include "moving_object.h"
#include "document/project.h"
#include "document/session.h"
#include "session_tracks.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// A detector that finds the moving object as a face in two stretches with a gap
// between, so a run taken up in the gap must remember how long the face was missed.
DetectorFactory ObjectFinder(const std::vector<cv::Rect>& truth) {
    // The factory ignores its arguments, so each choice of detector finds the same faces. Both
    // lambdas hold their own copy of truth, which lets the detection outlive this call.
    return [truth](int, Detector, double) {
        FaceDetection detection = [truth](const cv::Mat&, int index,
                                          std::vector<Detection>& found) {
            // Frames 10 to 39 and 52 to 89 show the face; the gap between them is 12 frames, 40 to
            // 51.
            const bool seen = (index >= 10 && index < 40) || (index >= 52 && index < 90);
            // The confidence rises with the frame, from 0.55 at frame 10 to 0.945 at frame 89, so
            // a detection kept with the wrong frame would show in its score.
            if (seen) found.push_back(Detection{truth[index], 0.5f + index / 200.0f});
        };
        return std::vector<FaceDetection>{detection};
    };
}

// Each test gets a fresh folder and movie. The folder must stay declared before the movie: members
// are initialised in that order, and the movie is written into the folder.
struct ProjectTest : ::testing::Test {
    TemporaryFolder folder{"veloram-project-"};
    MovingObjectMovie movie = MakeMovingObjectMovie((folder.path() / "object.mp4").string());

    // Goes at most this many frames further from where the session stands, and stops early when a
    // step reports the end.
    void Step(Session& session, int frames) const {
        for (int i = 0; i < frames; ++i) {
            if (session.Step().Ends()) return;
        }
    }
    // Steps until a step reports the end, so the analysis is finished when this returns.
    void Run(Session& session) const {
        while (!session.Step().Ends()) {}
    }
};

}  // namespace

TEST_F(ProjectTest, AFinishedProjectComesBackWithoutAnalysisAndSavesTheSame) {
    Session first(ObjectFinder(movie.truth));
    first.LoadDetector();
    ASSERT_TRUE(first.Open(movie.path));
    Run(first);
    // Frame 95 lies past the last detection at 89, so the box drawn here is the user's own work
    // and not something the detector would find.
    ASSERT_TRUE(first.Seek(95));
    const int drawn = first.DrawBox(cv::Rect(20, 150, 50, 40));
    ASSERT_GE(drawn, 0);
    // Following the drawn box is brought to its end before the project is taken, so that the file
    // holds the whole drawn track.
    first.FinishFollowing();
    first.ToggleBlur(0);
    first.SetBlurMargin(BlurMargin::Wide);
    const fs::path file = folder.path() / "object.veloram";
    WriteProject(file.string(), first.ToProject());

    const Project project = ReadProject(file.string());
    // The path is stored absolute and normalised, so it does not depend on the folder the program
    // was started from.
    EXPECT_EQ(project.movie.path, fs::absolute(movie.path).lexically_normal().string());
    EXPECT_EQ(project.movie.size, cv::Size(320, 240));
    EXPECT_EQ(project.movie.fingerprint, MovieFingerprint(movie.path));
    EXPECT_NO_THROW(CheckProjectMovie(project, movie.path));

    // No detector at all: a finished project needs none.
    Session second;
    // LoadDetector is not called and no factory is given, so all tracks compared below must come
    // out of the project.
    ASSERT_TRUE(second.OpenProject(project, movie.path));
    EXPECT_TRUE(second.View().Complete());
    EXPECT_EQ(second.Margin(), BlurMargin::Wide);
    EXPECT_EQ(TracksOf(second), TracksOf(first));
    // Frames count from 0, so 99 is the last of the movie's 100.
    EXPECT_EQ(second.Playhead(), 99);
    EXPECT_TRUE(second.View().Tracker().Find(drawn)->Drawn());
    // The thumbnails come after the work, a few frames at a time, and then all of them.
    EXPECT_TRUE(second.View().ThumbnailsDue());
    EXPECT_TRUE(second.View().Summaries().at(0).thumbnail.empty());
    int turns = 0;
    while (second.RestoreThumbnails(1)) ++turns;
    // The call returns true while thumbnails are still to be made. At least one true answer shows
    // that the work was split over several calls.
    EXPECT_GT(turns, 0);
    EXPECT_FALSE(second.View().Summaries().at(0).thumbnail.empty()) << "thumbnails made again";
    // One frame from each kind of track stretch: 12 in the first detected one, 60 in the second,
    // 95 under the drawn box. The largest pixel difference must be 0, so the two sessions blur
    // exactly alike.
    for (const int frame : {12, 60, 95}) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(first.Seek(frame));
        ASSERT_TRUE(second.Seek(frame));
        EXPECT_EQ(cv::norm(first.ResultFrame(), second.ResultFrame(), cv::NORM_INF), 0.0);
    }
}

// Quit asks only about work not saved: a project keeps the copy saved of it, and the
// work opened again is unsaved only once it or that copy changed.
TEST_F(ProjectTest, TheSavedCopyComesBackWithItsWorkUntilEitherChanges) {
    Session first(ObjectFinder(movie.truth));
    first.LoadDetector();
    ASSERT_TRUE(first.Open(movie.path));
    Run(first);
    // The project goes through its JSON text and back, so this checks what a file would hold and
    // not just the object in memory.
    EXPECT_FALSE(ParseProject(ProjectJson(first.ToProject())).saved) << "nothing saved yet";
    const std::string copy = (folder.path() / "object-blurred.mp4").string();
    NoObserver quiet;
    first.Save(copy, quiet);
    // Writing the copy and recording it are two steps: the project carries a saved copy only after
    // MarkSaved.
    first.MarkSaved(copy);
    const Project saved = ParseProject(ProjectJson(first.ToProject()));
    ASSERT_TRUE(saved.saved);
    // SavedCopyAt describes the file as it is on disk now, so equality means the record survived
    // the JSON and still fits the copy.
    EXPECT_EQ(saved.saved, SavedCopyAt(copy));
    EXPECT_EQ(saved.saved->bytes, fs::file_size(copy));

    Session again;
    ASSERT_TRUE(again.OpenProject(saved, movie.path));
    EXPECT_FALSE(again.Modified()) << "the copy is the one saved of this work";
    again.ToggleBlur(0);
    EXPECT_TRUE(again.Modified());
    // After a change of the work the record is dropped, although the file itself is still there
    // and unchanged.
    EXPECT_FALSE(again.ToProject().saved) << "the copy is no longer of this work";

    // The temporary stream closes at the end of this statement, so the added bytes are on disk
    // before the project is opened.
    std::ofstream(copy, std::ios::app) << "changed";
    Session changedCopy;
    ASSERT_TRUE(changedCopy.OpenProject(saved, movie.path));
    EXPECT_TRUE(changedCopy.Modified()) << "the copy was changed since";
    fs::remove(copy);
    Session noCopy;
    ASSERT_TRUE(noCopy.OpenProject(saved, movie.path));
    EXPECT_TRUE(noCopy.Modified()) << "the copy is gone";
}

TEST_F(ProjectTest, AnAnalysisTakenUpMidwayEndsAsOneThatNeverStopped) {
    // The reference is one run without a stop; each resumed run below must end with the same
    // tracks.
    Session whole(ObjectFinder(movie.truth));
    whole.LoadDetector();
    ASSERT_TRUE(whole.Open(movie.path));
    Run(whole);

    // The stops are chosen by where they fall: 0 before any work, 25 within the first stretch, 45
    // in the gap, 99 one frame before the end. At 45 the face has been missed for frames 40 to 44,
    // and that count of five must survive the file.
    for (const int stop : {0, 25, 45, 99}) {
        SCOPED_TRACE(stop);
        Session before(ObjectFinder(movie.truth));
        before.LoadDetector();
        ASSERT_TRUE(before.Open(movie.path));
        Step(before, stop);
        const Project project = ParseProject(ProjectJson(before.ToProject()));
        // The stop is also the number of frames done and the index of the next one: after 25 steps
        // frames 0 to 24 are analysed, and the resumed session goes on at 25.
        EXPECT_EQ(project.analysis.frames, stop);
        EXPECT_FALSE(project.analysis.complete);

        Session after(ObjectFinder(movie.truth));
        ASSERT_TRUE(after.OpenProject(project, movie.path));
        EXPECT_EQ(after.View().FrameIndex(), stop);
        Run(after);
        EXPECT_EQ(after.View().FrameIndex(), 100);
        EXPECT_EQ(TracksOf(after), TracksOf(whole));
    }
}

TEST_F(ProjectTest, AFileThatCannotBeTrustedIsRefusedWithItsReasonAndLeftAlone) {
    Session session(ObjectFinder(movie.truth));
    session.LoadDetector();
    ASSERT_TRUE(session.Open(movie.path));
    Run(session);
    // Each bad text below is this valid one with a single spot changed, so a refusal can only come
    // from that spot.
    const std::string good = ProjectJson(session.ToProject());

    std::string newer = good;
    // The count given to replace must be the length of the text searched for, here 12 characters,
    // or the JSON around it breaks and the case tests damage instead of the version.
    newer.replace(newer.find("\"version\": 1"), 12, "\"version\": 9");
    std::string hugeFrame = good;
    // 1e300 is a valid JSON number, but far too large for a frame count held in an integer.
    hugeFrame.replace(hugeFrame.find("\"frames\": 100"), 13, "\"frames\": 1e300");
    std::string unknownDetector = good;
    unknownDetector.replace(unknownDetector.find("\"small-face\""), 12, "\"yolo\"");
    std::string numberDetector = good;
    // The text stays valid JSON; only the type is wrong, a number where a name belongs.
    numberDetector.replace(numberDetector.find("\"small-face\""), 12, "7");
    std::string wideThreshold = good;
    // The 13 skips the key, colon and space, so only the first digit of the value changes: 0.45
    // would become 3.45.
    wideThreshold.replace(wideThreshold.find("\"threshold\": ") + 13, 1, "3");
    std::string noMargin = good;
    // Renaming the key makes the margin missing while its value and the JSON stay intact.
    noMargin.replace(noMargin.find("\"margin\""), 8, "\"marge\"");
    const struct {
        const char* name;
        std::string text;
        ProjectError::Kind kind;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2), ProjectError::Kind::Damaged},
        {"not JSON", "\x89PNG\r\n\x1a\n", ProjectError::Kind::Damaged},
        {"another format", R"({"format": "veloram-tracks", "version": 1})",
         ProjectError::Kind::Damaged},
        {"a newer version", newer, ProjectError::Kind::Newer},
        {"a number out of range", hugeFrame, ProjectError::Kind::Damaged},
        {"empty", "", ProjectError::Kind::Damaged},
        {"an unknown detector", unknownDetector, ProjectError::Kind::Damaged},
        {"a detector that is not a name", numberDetector, ProjectError::Kind::Damaged},
        {"a threshold above 1", wideThreshold, ProjectError::Kind::Damaged},
        {"no margin", noMargin, ProjectError::Kind::Damaged},
    };
    // Each text goes through a real file, since the error must name the file's path and the file
    // must keep its bytes. A case wrongly accepted is noted without ending the loop, so the later
    // ones still run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder.path() / "bad.veloram";
        WriteFile(file, c.text);
        try {
            ReadProject(file.string());
            ADD_FAILURE() << "accepted";
        } catch (const ProjectError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
            EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos);
        }
        EXPECT_EQ(ReadFile(file), c.text) << "the file is left as it was";
    }

    try {
        ReadProject((folder.path() / "missing.veloram").string());
        ADD_FAILURE() << "a missing file was read";
    } catch (const ProjectError& error) {
        // A file that cannot be opened has its own kind, apart from one that was read and found
        // damaged.
        EXPECT_EQ(error.kind(), ProjectError::Kind::Unreadable);
    }

    // Another movie, and the same movie changed since it was analysed.
    const Project project = ParseProject(good);
    const MovingObjectMovie other =
        MakeMovingObjectMovie((folder.path() / "other.mp4").string(), 50);
    fs::copy_file(movie.path, folder.path() / "changed.mp4");
    // Four bytes at the end are enough: the movie must then count as another one, even though its
    // start is the same.
    std::ofstream((folder.path() / "changed.mp4").string(), std::ios::app) << "tail";
    // A path with no file behind it, none.mp4, is refused with the same kind as a wrong movie.
    for (const fs::path& path :
         {fs::path(other.path), folder.path() / "changed.mp4", folder.path() / "none.mp4"}) {
        SCOPED_TRACE(path.string());
        try {
            CheckProjectMovie(project, path.string());
            ADD_FAILURE() << "taken for the project's movie";
        } catch (const ProjectError& error) {
            EXPECT_EQ(error.kind(), ProjectError::Kind::OtherMovie);
        }
    }
}

// The detector is kept with the work it did; projects from before it was a choice were
// the SSD's.
TEST_F(ProjectTest, TheDetectorIsKeptAndOlderProjectsWereTheSsds) {
    Session session(ObjectFinder(movie.truth));
    // The choice is made before LoadDetector and the analysis, so the project records the detector
    // that did the work.
    session.SetDetector(Detector::Both);
    session.LoadDetector();
    ASSERT_TRUE(session.Open(movie.path));
    Run(session);
    const std::string both = ProjectJson(session.ToProject());
    EXPECT_EQ(ParseProject(both).settings.detector, Detector::Both);
    std::string older = both;
    // The comma and line break before the key are taken out with it, so what remains is valid
    // JSON. The text must match the writer's layout exactly, which the assertion below checks
    // before erase is given the position.
    const std::string key = ",\n  \"detector\": \"both\"";
    ASSERT_NE(older.find(key), std::string::npos) << both;
    older.erase(older.find(key), key.size());
    // A missing key reads as Ssd and not as what a new session uses, which is small-face.
    EXPECT_EQ(ParseProject(older).settings.detector, Detector::Ssd);
    // Reading and writing again must give the same text, character for character.
    EXPECT_EQ(ProjectJson(ParseProject(both)), both);
}

TEST_F(ProjectTest, AProjectThatCannotBeWrittenLeavesTheOldOneWhole) {
    Session session(ObjectFinder(movie.truth));
    session.LoadDetector();
    ASSERT_TRUE(session.Open(movie.path));
    Step(session, 30);
    const fs::path folderOfIt = folder.path() / "projects";
    fs::create_directories(folderOfIt);
    const fs::path file = folderOfIt / "object.veloram";
    WriteProject(file.string(), session.ToProject());
    const std::string old = ReadFile(file);

    // The session moves on to 60 frames while the file holds 30, so a write that went through by
    // mistake would change the file's contents.
    Step(session, 30);
    const fs::path nowhere = folder.path() / "no such folder" / "object.veloram";
    const fs::path aFolder = folderOfIt;  // a folder where the file should be
    // Neither target can become a file: one has no parent folder, the other is itself a folder.
    for (const fs::path& target : {nowhere, aFolder}) {
        SCOPED_TRACE(target.string());
        try {
            WriteProject(target.string(), session.ToProject());
            ADD_FAILURE() << "written";
        } catch (const ProjectError& error) {
            EXPECT_EQ(error.kind(), ProjectError::Kind::Unwritable);
        }
    }
    if (geteuid() != 0) {  // root writes anywhere
        // Write permission is taken from the folder, not from the file, so what fails is making or
        // replacing an entry in the folder. It is given back right after, as the last write and
        // the removal of the temporary folder need it.
        fs::permissions(folderOfIt, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_THROW(WriteProject(file.string(), session.ToProject()), ProjectError);
        fs::permissions(folderOfIt, fs::perms::owner_all);
    }
    EXPECT_EQ(ReadFile(file), old);
    EXPECT_EQ(fs::directory_iterator(folderOfIt)->path(), file) << "nothing left beside it";

    // The same write succeeds once the folder allows it, so the failures before left the session
    // usable.
    WriteProject(file.string(), session.ToProject());
    EXPECT_EQ(ReadProject(file.string()).analysis.frames, 60);
}

TEST(ProjectPlaces, ProjectsLiveInTheDataFolderNamedAfterTheirMovie) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied at once, because setenv may invalidate the text getenv points to. Afterwards the
    // pointer serves only to tell a variable that was set from one that was not.
    const std::string restore = saved ? saved : "";
    setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(ProjectFolder(), "/data/home/veloram/projects");
    // The name is the movie's file name without its folder, then the first 16 digits of the
    // fingerprint without its "sha256:" prefix. The 20 digits here lose their last four.
    EXPECT_EQ(AutosavePath("/in/a b.mp4", "sha256:0123456789abcdef0123"),
              "/data/home/veloram/projects/a b.mp4-0123456789abcdef.veloram");
    setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored, as the rule says
    // Only the end of the path is compared, since the part before it depends on the user's home
    // folder.
    EXPECT_NE(ProjectFolder().find("/.local/share/veloram/projects"), std::string::npos);
    if (saved) {
        setenv("XDG_DATA_HOME", restore.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
    EXPECT_TRUE(IsProjectFile("/x/y.veloram"));
    EXPECT_FALSE(IsProjectFile("/x/y.mp4"));
    // The ending must be a real extension; a file merely called veloram is not a project.
    EXPECT_FALSE(IsProjectFile("/x/veloram"));
}

TEST_F(ProjectTest, AProjectFindsItsMovieBesideItOrWhereItWas) {
    Session session(ObjectFinder(movie.truth));
    session.LoadDetector();
    ASSERT_TRUE(session.Open(movie.path));
    // A few frames suffice, as only the recorded movie path matters here.
    Step(session, 5);
    const Project project = session.ToProject();
    const fs::path elsewhere = folder.path() / "elsewhere";
    fs::create_directories(elsewhere);
    const std::string projectPath = (elsewhere / "p.veloram").string();

    EXPECT_EQ(FindProjectMovie(project, projectPath), project.movie.path) << "where it was";
    fs::copy_file(movie.path, elsewhere / "object.mp4");
    EXPECT_EQ(FindProjectMovie(project, projectPath), (elsewhere / "object.mp4").string())
        << "beside the project first, as when both were moved together";
    fs::remove(elsewhere / "object.mp4");
    // Now neither place has the movie. The renamed file still has the right contents, but the
    // search goes by name and does not find it.
    fs::rename(movie.path, folder.path() / "renamed.mp4");
    try {
        FindProjectMovie(project, projectPath);
        ADD_FAILURE() << "found a movie that is gone";
    } catch (const ProjectError& error) {
        EXPECT_EQ(error.kind(), ProjectError::Kind::MovieMissing);
    }
}
