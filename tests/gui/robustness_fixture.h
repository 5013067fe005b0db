// What the robustness tests share: movies made once per run with ffmpeg, what ffprobe
// finds in an export, and a main window driven through its menus as a user does.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "gui_harness.h"

// A movie made once per run in the scratch folder: ffmpeg's arguments before the output.
std::string Media(const std::string& name, const std::string& arguments);
// A test pattern of the given length, 320 x 240 at 25 fps.
std::string BarsMovie(int frames);
// A face that moves across a detailed background, 480 x 360 at 25 fps.
std::string FaceMovie(int frames);
// 2 s of 48 kHz stereo PCM, which the remux keeps as it is: well over 300 kB of output.
std::string LoudMovie();

// What ffprobe finds in a movie's first picture stream, every frame decoded.
struct Picture {
    int frames = -1;
    int width = 0;
    int height = 0;
    std::string rate;
    bool sound = false;
};
Picture Probe(const std::string& path);

// Files an export left behind beside its output.
std::vector<std::string> Leftovers(const std::string& folder);

struct RobustnessTest : MainWindowTest {
    void Menu(int id);
    // File › Open through the real file dialog; then the boxes expected after it.
    void OpenThroughMenu(const std::string& path,
                         std::function<void(ModalExpectations&)> then = {});
    // Steps through the rest of the movie as the idle loop would, within a time limit.
    void StepToTheEnd();
    // Opens the movie and steps through all of it.
    void Analyse(const std::string& movie);
    // Saves, expecting the preview's closing message and then the given error, if any.
    void Save(const std::string& output, const std::string& error = "",
              std::function<void(wxDialog*)> atPreviewEnd = {});
    void Click(wxEventType type, const cv::Point& at);
};
