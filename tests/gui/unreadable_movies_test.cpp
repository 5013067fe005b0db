// Movies that cannot be analysed: each is reported, left as it was, and leaves the
// window ready for the next one.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_contents.h"
#include "image_panel.h"
#include "noise.h"
#include "robustness_fixture.h"
#include "shell_command.h"
#include "veloram.h"

namespace {

namespace fs = std::filesystem;

struct Unreadable {
    const char* what;
    std::string path;
    std::function<void(const std::string&)> make;
};

void Tone(const std::string& path) {
    RunShell("ffmpeg -v error -y -f lavfi -i sine=frequency=440 -t 1 -c:a aac " + Quote(path) +
             " </dev/null");
}

// Files a user may take for movies, made in dir.
std::vector<Unreadable> UnreadableMovies(const std::string& dir) {
    const std::string whole = ReadFile(Media("whole.mp4",
                                             "-f lavfi -i testsrc=size=320x240:rate=25 "
                                             "-f lavfi -i sine=frequency=440 -t 2 "
                                             "-c:v libx264 -pix_fmt yuv420p -c:a aac"));
    return {
        {"text renamed .mp4", dir + "/notes.mp4",
         [](const std::string& path) { WriteFile(path, "shopping list: milk, eggs\n"); }},
        {"zero-byte file", dir + "/empty.mp4",
         [](const std::string& path) { WriteFile(path, ""); }},
        {"random bytes", dir + "/noise.mov",
         [](const std::string& path) { WriteFile(path, NoiseBytes(65536)); }},
        // Its index sits at the end, in the half that is gone.
        {"mp4 cut in half", dir + "/cut at the middle.mp4",
         [whole](const std::string& path) { WriteFile(path, whole.substr(0, whole.size() / 2)); }},
        {"sound only, m4a", dir + "/tone.m4a", Tone},
        {"sound only, mp4", dir + "/tone only.mp4", Tone},
    };
}

// File › Open on the movie gives its error box and analyses nothing, not even on Space;
// the movie stays as it was, and the start picture of startSize on screen.
void ExpectRefusedAndKept(RobustnessTest& test, const std::string& movie, wxSize startSize) {
    const std::string before = ReadFile(movie);
    const wxString expected = "The movie could not be read: " + wxString::FromUTF8(movie);
    test.OpenThroughMenu(movie, [&expected](ModalExpectations& modals) {
        modals.Expect({"unreadable movie box",
                       [expected](const wxString& message, const wxString& title) {
                           return message == expected && title == "Error";
                       },
                       wxID_OK,
                       {}});
    });
    ASSERT_TRUE(test.analysis().Complete());
    EXPECT_EQ(test.analysis().FrameIndex(), 0);
    EXPECT_FALSE(test.SaveEnabled());
    EXPECT_FALSE(test.frame->IsRunning());
    EXPECT_EQ(test.panel->ShownSize().GetWidth(), startSize.GetWidth());
    EXPECT_EQ(test.panel->ShownSize().GetHeight(), startSize.GetHeight());
    EXPECT_EQ(ReadFile(movie), before) << "the movie was changed";
    test.PressSpace();
    Pump(100);
    test.PressSpace();
    EXPECT_EQ(test.analysis().FrameIndex(), 0);
}

}  // namespace

TEST_F(RobustnessTest, UnreadableMoviesAreReportedAndKeptAsTheyWere) {
    const std::string dir = ScratchDir() + "/unreadable";
    fs::create_directories(dir);
    const wxSize startSize = panel->ShownSize();
    for (const Unreadable& c : UnreadableMovies(dir)) {
        SCOPED_TRACE(c.what);
        c.make(c.path);
        ExpectRefusedAndKept(*this, c.path, startSize);
    }

    // A movie that went away after it was chosen, and a folder, get the same message.
    for (const std::string& path : {dir + "/gone since.mp4", dir}) {
        ModalExpectations modals;
        modals.ExpectMessage("The movie could not be read: " + path);
        frame->OpenMovie(wxString::FromUTF8(path));
        EXPECT_EQ(analysis().FrameIndex(), 0);
    }

    // Afterwards a good movie is analysed as usual.
    OpenThroughMenu(BarsMovie(5));
    StepToTheEnd();
    EXPECT_EQ(analysis().FrameIndex(), 5);
    EXPECT_TRUE(SaveEnabled());
}
