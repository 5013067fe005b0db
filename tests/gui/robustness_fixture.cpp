/*
 * Makes test movies with ffmpeg, reads exports back with ffprobe, and drives the main window by
 * sending it menu events. The movie makers all go through Media, which runs ffmpeg only when the
 * scratch folder has no file of that name. Analyse opens a movie and steps it to the end, after
 * which Save can export it and Probe and Leftovers can examine the result. The window methods
 * register the boxes they expect before the call that raises them, because that call does not
 * return until the boxes are answered.
 */
#include "robustness_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "image_panel.h"
#include "shell_command.h"
#include "test_files.h"
#include "veloram.h"

namespace fs = std::filesystem;

// The name alone decides whether a file is reused, so different arguments need different names.
// Input comes from /dev/null so that ffmpeg cannot read the test's own.
std::string Media(const std::string& name, const std::string& arguments) {
    const std::string path = ScratchDir() + "/" + name;
    if (!fs::exists(path)) {
        RunShell("ffmpeg -v error -y " + arguments + " " + Quote(path) + " </dev/null");
    }
    return path;
}

std::string BarsMovie(int frames) {
    return Media("bars " + std::to_string(frames) + ".mp4",
                 "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v " + std::to_string(frames) +
                     " -c:v libx264 -pix_fmt yuv420p");
}

// The face's left edge is at 20 + 3n, so at frame 10 it is at 50. The looped picture has no end of
// its own; -frames:v ends the movie.
std::string FaceMovie(int frames) {
    return Media("face pan " + std::to_string(frames) + ".mp4",
                 "-f lavfi -i testsrc2=size=480x360:rate=25 -loop 1 -i " +
                     Quote(FixturePath("astronaut.png")) +
                     " -filter_complex \"[1]scale=200:200[f];[0][f]overlay=x='20+n*3':y=80[v]\" "
                     "-map '[v]' -frames:v " +
                     std::to_string(frames) + " -c:v libx264 -pix_fmt yuv420p");
}

std::string LoudMovie() {
    return Media("loud.mov",
                 "-f lavfi -i testsrc=size=320x240:rate=5 -f lavfi -i "
                 "sine=frequency=440:sample_rate=48000 -ac 2 -t 2 -c:v libx264 "
                 "-pix_fmt yuv420p -c:a pcm_s16le");
}

Picture Probe(const std::string& path) {
    const std::string stream = "streams.stream.0.";
    auto facts = ProbeFlat(path,
                           "-count_frames -select_streams v:0 "
                           "-show_entries stream=nb_read_frames,width,height,r_frame_rate");
    Picture picture;
    // Without a readable picture stream the key is absent and frames stays -1, which differs from
    // a stream of 0 frames.
    if (facts.count(stream + "nb_read_frames")) {
        picture.frames = std::atoi(facts[stream + "nb_read_frames"].c_str());
        picture.width = std::atoi(facts[stream + "width"].c_str());
        picture.height = std::atoi(facts[stream + "height"].c_str());
        picture.rate = facts[stream + "r_frame_rate"];
    }
    picture.sound = !Capture(
                         "ffprobe -v error -select_streams a -show_entries stream=index "
                         "-of csv=p=0 " +
                         Quote(path))
                         .empty();
    return picture;
}

std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".part") != std::string::npos) {
            left.push_back(entry.path().filename().string());
        }
    }
    return left;
}

void RobustnessTest::Menu(int id) {
    wxCommandEvent command(wxEVT_MENU, id);
    frame->ProcessWindowEvent(command);
}

void RobustnessTest::OpenThroughMenu(const std::string& path,
                                     std::function<void(ModalExpectations&)> then) {
    // The file dialog is registered first and the caller's boxes after it, the order in which they
    // appear.
    ModalExpectations modals;
    modals.ExpectFileDialog(wxString::FromUTF8(path));
    if (then) {
        then(modals);
    }
    Menu(ID_MENU_FILE_OPEN);
}

void RobustnessTest::StepToTheEnd() {
    ModalExpectations modals;
    modals.ExpectMessage("Finish the process");
    // The limit is 120 seconds, so a movie that never completes fails the test instead of hanging
    // it.
    const wxLongLong end = wxGetLocalTimeMillis() + 120000;
    while (!analysis().Complete() && wxGetLocalTimeMillis() < end) {
        frame->StepAnalysis();
    }
    ASSERT_TRUE(analysis().Complete()) << "the analysis did not end in time";
}

void RobustnessTest::Analyse(const std::string& movie) {
    frame->OpenMovie(wxString::FromUTF8(movie));
    StepToTheEnd();
}

void RobustnessTest::Save(const std::string& output, const std::string& error,
                          std::function<void(wxDialog*)> atPreviewEnd) {
    ModalExpectations modals;
    modals.Expect({"end of the preview",
                   [](const wxString& message, const wxString&) {
                       return message == "Finish the pre-process and will save movie to HDD";
                   },
                   wxID_OK, atPreviewEnd});
    // The preview's closing message is expected even before an error: the save fails after the
    // preview.
    if (!error.empty()) {
        modals.ExpectMessage(error);
    }
    frame->SaveMovie(wxString::FromUTF8(output));
}

void RobustnessTest::Click(wxEventType type, const cv::Point& at) {
    ClickAt(panel, wxPoint(at.x, at.y), type);
}
