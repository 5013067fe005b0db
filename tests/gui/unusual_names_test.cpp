// Names and places a user may give: accents, Japanese, characters a shell would take
// and names near the length limit, for the movie and for its export, through the dialogs.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/filedlg.h>

#include "file_contents.h"
#include "robustness_fixture.h"
#include "veloram.h"

namespace {

namespace fs = std::filesystem;

struct Names {
    const char* what;
    std::string movie;   // folder and name under the scratch folder
    std::string output;  // the same
};

std::vector<Names> UnusualNames() {
    std::string longName;
    for (int i = 0; i < 80; ++i) {
        longName += "顔";  // three bytes each: 240 bytes
    }
    return {
        {"spaces, Japanese and accents", "映画 フォルダ/café déjà vu 顔.mp4",
         "出力 été/résumé 完成 ñ.mp4"},
        {"characters a shell would take", "it's $HOME; `ls` & (1)/\"quoted\" \\ *.mp4",
         "it's $HOME; `ls` & (1)/out * ?.mp4"},
        {"a name near the length limit", "long/" + longName + ".mp4", "long/" + longName + "!.mp4"},
    };
}

// A copy of a short movie with a face, at path.
void PlaceMovie(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    fs::copy_file(FaceMovie(8), path, fs::copy_options::overwrite_existing);
}

// File › Save through its dialog, which offers the movie's own name and folder.
void SaveThroughMenu(RobustnessTest& test, const std::string& movie, const std::string& output) {
    fs::create_directories(fs::path(output).parent_path());
    ModalExpectations modals;
    modals.ExpectFileDialog(wxString::FromUTF8(output), [&](wxFileDialog* dialog) {
        EXPECT_EQ(dialog->GetFilename(),
                  wxString::FromUTF8(fs::path(movie).stem().string() + "-blurred.mp4"));
        EXPECT_EQ(dialog->GetDirectory(),
                  wxString::FromUTF8(fs::path(movie).parent_path().string()));
    });
    modals.ExpectMessage("Finish the pre-process and will save movie to HDD");
    test.Menu(ID_MENU_FILE_SAVE);
}

}  // namespace

TEST_F(RobustnessTest, UnusualNamesForMovieAndOutputThroughTheDialogs) {
    for (const Names& c : UnusualNames()) {
        SCOPED_TRACE(c.what);
        const std::string movie = ScratchDir() + "/" + c.movie;
        const std::string output = ScratchDir() + "/" + c.output;
        PlaceMovie(movie);

        OpenThroughMenu(movie);
        EXPECT_EQ(frame->GetSession().MoviePath(), movie);
        EXPECT_EQ(wxString::FromUTF8(frame->GetSession().MoviePath()), wxString::FromUTF8(movie));
        StepToTheEnd();
        EXPECT_EQ(analysis().FrameIndex(), 8);
        ASSERT_FALSE(tracker().Tracks().empty()) << "the face was not found";
        SaveThroughMenu(*this, movie, output);
        EXPECT_EQ(Probe(output).frames, 8);
        EXPECT_TRUE(Leftovers(fs::path(output).parent_path()).empty());
    }

    // A failure names the path as the user knows it.
    const std::string bogus = ScratchDir() + "/映画 フォルダ/ノート ü.mp4";
    WriteFile(bogus, "text");
    OpenThroughMenu(bogus, [&bogus](ModalExpectations& modals) {
        modals.ExpectMessage("The movie could not be read: " + bogus);
    });
}
