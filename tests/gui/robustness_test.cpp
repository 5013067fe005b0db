// Bad movies, odd movies, hostile output places and a busy user: Veloram neither
// crashes nor hangs nor loses a file, and the user always learns what happened.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/highgui.hpp>

#include "export_pass.h"
#include "gui_harness.h"
#include "image_panel.h"
#include "multiplex.h"
#include "veloram.h"

namespace {

namespace fs = std::filesystem;

// One shell word, whatever the path holds.
std::string Quote(const std::string& text) {
    // Inside single quotes a shell takes everything literally except the quote itself, so each one
    // closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Returns the command's standard output and ignores its exit status, so a command that could not
// start gives the same empty text as one that printed nothing. Lines longer than the buffer arrive
// in pieces and are joined again.
std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) {
            out += buffer;
        }
        pclose(pipe);
    }
    return out;
}

std::string Contents(const std::string& path) {
    // Binary mode keeps each byte as it is, for comparing movies before and after. A file that
    // cannot be opened reads as empty text.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& content) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, and the
    // file is complete when the caller goes on.
    std::ofstream(path, std::ios::binary) << content;
}

std::string Noise(size_t bytes) {
    // A fixed seed gives the same bytes at every call and in every run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    std::string noise(bytes, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    return noise;
}

// Every name under a folder with its size and time, to tell that nothing changed.
std::string Listing(const std::string& folder) {
    std::ostringstream listing;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Only regular files are asked for their size, as the size of a folder is left to the
        // implementation; folders count as 0. The time catches a file rewritten with the same
        // length.
        listing << entry.path().string() << " " << (entry.is_regular_file() ? entry.file_size() : 0)
                << " " << entry.last_write_time().time_since_epoch().count() << "\n";
    }
    return listing.str();
}

// Files an export left behind beside its output.
std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Matches ".part" anywhere in the name, and looks at the folder itself without its
        // subfolders.
        if (entry.path().filename().string().find(".part") != std::string::npos) {
            left.push_back(entry.path().filename().string());
        }
    }
    return left;
}

// A movie made once per run in the scratch folder: ffmpeg's arguments before the output.
std::string Media(const std::string& name, const std::string& arguments) {
    const std::string path = ScratchDir() + "/" + name;
    // An existing file is taken as it is, so each name must stand for one set of arguments;
    // BarsMovie and FaceMovie put the frame count in theirs for this reason.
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

// A face that moves across a detailed background.
std::string FaceMovie(int frames) {
    // The 200 x 200 face starts at x = 20 and moves 3 pixels a frame, staying between y = 80 and y
    // = 280. The still picture loops without end, so -frames:v is what stops ffmpeg.
    return Media("face pan " + std::to_string(frames) + ".mp4",
                 "-f lavfi -i testsrc2=size=480x360:rate=25 -loop 1 -i " +
                     Quote(FixturePath("astronaut.png")) +
                     " -filter_complex \"[1]scale=200:200[f];[0][f]overlay=x='20+n*3':y=80[v]\" "
                     "-map '[v]' -frames:v " +
                     std::to_string(frames) + " -c:v libx264 -pix_fmt yuv420p");
}

// 2 s of 48 kHz stereo PCM, which the remux keeps as it is: well over 300 kB of output.
std::string LoudMovie() {
    // The sound alone takes 2 s * 48000 samples * 2 channels * 2 bytes = 384000 bytes. The full
    // disk and file size tests need an output that large to run into their limits.
    return Media("loud.mov",
                 "-f lavfi -i testsrc=size=320x240:rate=5 -f lavfi -i "
                 "sine=frequency=440:sample_rate=48000 -ac 2 -t 2 -c:v libx264 "
                 "-pix_fmt yuv420p -c:a pcm_s16le");
}

// What ffprobe finds in a movie's first picture stream, every frame decoded.
struct Picture {
    // Stays -1 when ffprobe finds no picture stream, so a missing or broken export cannot pass for
    // one of 0 frames.
    int frames = -1;
    int width = 0;
    int height = 0;
    std::string rate;
    bool sound = false;
};

Picture Probe(const std::string& path) {
    // With nw=1 ffprobe leaves out its section headers and prints plain lines such as width=320,
    // which are cut at the first equals sign. Lines without one are skipped.
    std::map<std::string, std::string> facts;
    std::istringstream lines(
        Capture("ffprobe -v error -count_frames -select_streams v:0 "
                "-show_entries stream=nb_read_frames,width,height,r_frame_rate "
                "-of default=nw=1 " +
                Quote(path)));
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) {
            facts[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    Picture picture;
    if (facts.count("nb_read_frames")) {
        picture.frames = std::atoi(facts["nb_read_frames"].c_str());
        picture.width = std::atoi(facts["width"].c_str());
        picture.height = std::atoi(facts["height"].c_str());
        // Kept as ffprobe's fraction, such as 25/1, so that rates are compared exactly and without
        // rounding.
        picture.rate = facts["r_frame_rate"];
    }
    // This second call prints one index for each sound stream, so any output at all means that
    // there is sound.
    picture.sound = !Capture(
                         "ffprobe -v error -select_streams a -show_entries stream=index "
                         "-of csv=p=0 " +
                         Quote(path))
                         .empty();
    return picture;
}

// Presses a key in every About window on screen while it lives, as a person would to
// end the credits, and notes whether there was one.
class AboutKeyPresser {
public:
    AboutKeyPresser()
        : m_thread([this] {
              // The command ends with 0 only when the search found a visible window and the last
              // key press went through; until then m_seen stays as it is and the search is
              // repeated.
              while (!m_done) {
                  if (std::system("w=$(xdotool search --onlyvisible --name '^Veloram 1.0.0$') && "
                                  "for i in $w; do xdotool key --window $i space; done "
                                  ">/dev/null 2>&1") == 0) {
                      m_seen = true;
                  }
                  // Five tries a second are enough for a person's pace. Stop may have to wait for
                  // this pause and for a command already started.
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
              }
          }) {}
    // A std::thread destroyed while still joinable ends the whole program, so the destructor stops
    // it even when a test leaves early.
    ~AboutKeyPresser() { Stop(); }
    // Ends the presses; true when an About window was there to press a key in.
    bool Stop() {
        // The flag must be set before the join, or the thread would go on and the join would not
        // return. After a first call the thread is no longer joinable, so the destructor can call
        // Stop again.
        m_done = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        // Read after the join, so a window found in the last round still counts.
        return m_seen;
    }

private:
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_seen{false};
    // Members are initialised in the order they are declared. The thread starts at once and reads
    // both flags, so it has to come after them.
    std::thread m_thread;
};

// Drives the window in two ways: StepToTheEnd calls the analysis step by step, while RunLoop lets
// the window's own loop work through events. Boxes are registered before the action that raises
// them.
struct RobustnessTest : MainWindowTest {
    void Menu(int id) {
        // The event is handled inside this call, including any dialog it opens, so expectations
        // have to be in place beforehand.
        wxCommandEvent command(wxEVT_MENU, id);
        frame->ProcessWindowEvent(command);
    }
    // File › Open through the real file dialog; then the boxes expected after it.
    void OpenThroughMenu(const std::string& path,
                         std::function<void(ModalExpectations&)> then = {}) {
        ModalExpectations modals;
        modals.ExpectFileDialog(wxString::FromUTF8(path));
        if (then) {
            then(modals);
        }
        Menu(ID_MENU_FILE_OPEN);
    }
    // Steps through the rest of the movie as the idle loop would, within a time limit.
    void StepToTheEnd() {
        ModalExpectations modals;
        // The closing box appears from within the last StepAnalysis, so it is registered before
        // the first one.
        modals.ExpectMessage("Finish the process");
        const wxLongLong end = wxGetLocalTimeMillis() + 120000;
        while (!analysis().Complete() && wxGetLocalTimeMillis() < end) {
            frame->StepAnalysis();
        }
        ASSERT_TRUE(analysis().Complete()) << "the analysis did not end in time";
    }
    // Lets the idle loop run until it stops by itself.
    void RunLoop() {
        // Unlike StepToTheEnd this registers no box: a caller that expects the run to finish adds
        // "Finish the process" itself.
        const wxLongLong end = wxGetLocalTimeMillis() + 120000;
        while (frame->IsRunning() && wxGetLocalTimeMillis() < end) {
            Pump(20);
        }
        ASSERT_FALSE(frame->IsRunning()) << "the analysis did not stop in time";
    }
    void Analyse(const std::string& movie) {
        frame->OpenMovie(wxString::FromUTF8(movie));
        StepToTheEnd();
    }
    // Saves, expecting the preview's closing message and then the given error, if any.
    void Save(const std::string& output, const std::string& error = "",
              std::function<void(wxDialog*)> atPreviewEnd = {}) {
        ModalExpectations modals;
        // The preview's message is compared as a whole. atPreviewEnd receives that dialog while it
        // is open, which is the moment to look at the preview window before it goes.
        modals.Expect({"end of the preview",
                       [](const wxString& message, const wxString&) {
                           return message == "Finish the pre-process and will save movie to HDD";
                       },
                       wxID_OK, atPreviewEnd});
        // The error comes second because the preview runs to its end before the save fails. With
        // no error given, the closing message is the only box expected.
        if (!error.empty()) {
            modals.ExpectMessage(error);
        }
        frame->SaveMovie(wxString::FromUTF8(output));
    }
    void PressSpace() { PressKey(panel, WXK_SPACE); }
    void Click(wxEventType type, const cv::Point& at) { ClickAt(panel, wxPoint(at.x, at.y), type); }
};

// --- Movies that cannot be analysed ------------------------------------------------

TEST_F(RobustnessTest, UnreadableMoviesAreReportedAndKeptAsTheyWere) {
    const std::string dir = ScratchDir() + "/unreadable";
    fs::create_directories(dir);
    // Made without faststart, so the index that a reader needs is written at the end; the case
    // that keeps only the first half depends on this.
    const std::string whole = Contents(Media("whole.mp4",
                                             "-f lavfi -i testsrc=size=320x240:rate=25 "
                                             "-f lavfi -i sine=frequency=440 -t 2 "
                                             "-c:v libx264 -pix_fmt yuv420p -c:a aac"));
    struct Case {
        const char* what;
        std::string path;
        std::function<void(const std::string&)> make;
    };
    auto tone = [](const std::string& path) {
        RunShell("ffmpeg -v error -y -f lavfi -i sine=frequency=440 -t 1 -c:a aac " + Quote(path) +
                 " </dev/null");
    };
    // Each case makes its own file just before it is opened. The names are kept apart so that no
    // case overwrites another's movie.
    const Case cases[] = {
        {"text renamed .mp4", dir + "/notes.mp4",
         [](const std::string& path) { Write(path, "shopping list: milk, eggs\n"); }},
        {"zero-byte file", dir + "/empty.mp4", [](const std::string& path) { Write(path, ""); }},
        {"random bytes", dir + "/noise.mov",
         [](const std::string& path) { Write(path, Noise(65536)); }},
        // Its index sits at the end, in the half that is gone.
        {"mp4 cut in half", dir + "/cut at the middle.mp4",
         [&whole](const std::string& path) { Write(path, whole.substr(0, whole.size() / 2)); }},
        {"sound only, m4a", dir + "/tone.m4a", tone},
        {"sound only, mp4", dir + "/tone only.mp4", tone},
    };
    // Taken before any movie is opened, so it is the size of the start picture, which must still
    // be there after each failure.
    const int startWidth = panel->ShownSize().GetWidth();
    const int startHeight = panel->ShownSize().GetHeight();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(c.path);
        const std::string before = Contents(c.path);
        // The box must hold exactly this text with the full path, and not just begin with it.
        const wxString expected = "The movie could not be read: " + wxString::FromUTF8(c.path);
        OpenThroughMenu(c.path, [&expected](ModalExpectations& modals) {
            modals.Expect({"unreadable movie box",
                           [expected](const wxString& message, const wxString& title) {
                               return message == expected && title == "Error";
                           },
                           wxID_OK,
                           {}});
        });
        // After a failed opening the analysis counts as complete with 0 frames: there is nothing
        // to step through and nothing to save.
        ASSERT_TRUE(analysis().Complete());
        EXPECT_EQ(analysis().FrameIndex(), 0);
        EXPECT_FALSE(SaveEnabled());
        EXPECT_FALSE(frame->IsRunning());
        // The start picture stays on screen.
        EXPECT_EQ(panel->ShownSize().GetWidth(), startWidth);
        EXPECT_EQ(panel->ShownSize().GetHeight(), startHeight);
        EXPECT_EQ(Contents(c.path), before) << "the movie was changed";
        // Space after the failure analyses nothing.
        PressSpace();
        // Gives a run started by mistake 100 ms to analyse something; the second Space then puts
        // the running state back.
        Pump(100);
        PressSpace();
        EXPECT_EQ(analysis().FrameIndex(), 0);
    }

    // A movie that went away after it was chosen, and a folder, get the same message.
    for (const std::string& path : {dir + "/gone since.mp4", dir}) {
        // Opened directly instead of through the dialog, which would have to choose a path that is
        // missing or is a folder.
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

// --- Movies that are odd but readable ----------------------------------------------

TEST_F(RobustnessTest, OddMoviesAreAnalysedAndExportedFrameForFrame) {
    const std::string dir = ScratchDir() + "/odd";
    fs::create_directories(dir);
    // With faststart the index comes first, so half of this file can still be opened and gives
    // part of its frames. Its twin in the unreadable test loses its index and gives none.
    const std::string indexFirst =
        Contents(Media("index first.mp4",
                       "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
                       "sine=frequency=440 -t 1 -c:v libx264 -pix_fmt yuv420p -c:a aac "
                       "-movflags +faststart"));
    const std::string cut = dir + "/index first, cut in half.mp4";
    Write(cut, indexFirst.substr(0, indexFirst.size() / 2));
    // The pictures are copied as they are, 320 x 240, and only a tag asks for the quarter turn.
    // The expected 240 x 320 therefore shows that the tag is obeyed in the analysis and in the
    // export.
    const std::string turned =
        Media("turned.mp4", "-i " + Quote(BarsMovie(5)) + " -c copy -metadata:s:v:0 rotate=90");
    struct Case {
        const char* what;
        std::string movie;
        int frames;  // to analyse and to export; -1: some, but not the whole movie's 25
        cv::Size size;
        // The preview is 640 wide and its height follows the shape of the picture: 548 x 342 gives
        // 342 * 640 / 548 = 399.4, so 399, and the turned movie gives 320 * 640 / 240 = 853.3, so
        // 853.
        cv::Size preview;
        cv::Size exported;  // H.264 needs even sides
        std::string rate;   // of the export; empty: not checked
        bool sound = false;
    };
    // Frame counts follow from the arguments: the movie with two rates has 0.3 s at 10 fps and 0.3
    // s at 30 fps, 3 + 9 = 12 frames. The 321 x 241 movie loses one column and one row to reach
    // even sides.
    const Case cases[] = {
        {"16 x 16",
         Media("tiny.mp4",
               "-f lavfi -i testsrc=size=16x16:rate=25 -frames:v 6 "
               "-c:v libx264 -pix_fmt yuv420p"),
         6,
         {16, 16},
         {640, 640},
         {16, 16},
         "25/1"},
        {"3840 x 2160",
         Media("uhd.mp4",
               "-f lavfi -i testsrc2=size=3840x2160:rate=25 -frames:v 3 "
               "-c:v libx264 -preset ultrafast -pix_fmt yuv420p"),
         3,
         {3840, 2160},
         {640, 360},
         {3840, 2160},
         "25/1"},
        {"10 fps then 30 fps",
         Media("two rates.mp4",
               "-f lavfi -i testsrc=size=320x240:rate=10:duration=0.3 -f lavfi -i "
               "testsrc=size=320x240:rate=30:duration=0.3 -filter_complex "
               "\"[0][1]concat=n=2:v=1:a=0[v]\" -map '[v]' -fps_mode vfr "
               "-c:v libx264 -pix_fmt yuv420p"),
         12,
         {320, 240},
         {640, 480},
         {320, 240},
         ""},
        {"jittered frame times",
         Media("jitter.mkv",
               "-f lavfi -i testsrc=size=320x240:rate=30 -frames:v 10 -vf "
               "\"setpts='PTS+random(1)*0.02/TB'\" -fps_mode vfr -c:v libx264 "
               "-pix_fmt yuv420p"),
         10,
         {320, 240},
         {640, 480},
         {320, 240},
         ""},
        // Bare JPEG pictures one after another: the file holds no time at all.
        {"no frame rate",
         Media("no rate.mjpeg",
               "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 5 -c:v mjpeg -f mjpeg"),
         5,
         {320, 240},
         {640, 480},
         {320, 240},
         "25/1"},
        // The capture reports a million frames a second for it.
        {"bare MPEG-4 stream",
         Media("bare.m4v",
               "-f lavfi -i testsrc=size=320x240:rate=25 "
               "-frames:v 10 -c:v mpeg4 -f m4v"),
         10,
         {320, 240},
         {640, 480},
         {320, 240},
         "25/1"},
        {"bare H.264 stream",
         Media("bare.h264",
               "-f lavfi -i testsrc=size=320x240:rate=25 "
               "-frames:v 10 -c:v libx264 -pix_fmt yuv420p -f h264"),
         10,
         {320, 240},
         {640, 480},
         {320, 240},
         ""},
        {"a single frame",
         Media("single.mp4",
               "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 1 "
               "-c:v libx264 -pix_fmt yuv420p"),
         1,
         {320, 240},
         {640, 480},
         {320, 240},
         "25/1"},
        // Sound whose only picture is its cover: one frame, and the whole sound.
        {"sound with a cover picture",
         Media("cover.m4a", "-f lavfi -i sine=frequency=440:duration=2 -i " +
                                Quote(FixturePath("messi5.jpg")) +
                                " -map 0 -map 1 -c:a aac -c:v mjpeg -disposition:v attached_pic"),
         1,
         {548, 342},
         {640, 399},
         {548, 342},
         "25/1",
         true},
        {"odd sides",
         Media("odd.mkv",
               "-f lavfi -i testsrc=size=321x241:rate=25 -frames:v 6 "
               "-c:v libx264 -pix_fmt yuv444p"),
         6,
         {321, 241},
         {640, 480},
         {320, 240},
         "25/1"},
        {"turned a quarter by its metadata", turned, 5, {240, 320}, {640, 853}, {240, 320}, "25/1"},
        {"mp4 cut in half, index first", cut, -1, {320, 240}, {640, 480}, {320, 240}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = Contents(c.movie);
        Analyse(c.movie);
        if (c.frames >= 0) {
            EXPECT_EQ(analysis().FrameIndex(), c.frames);
        } else {
            // How much survives the cut depends on where the encoder put its data, so any count
            // from 1 to 24 is accepted.
            EXPECT_GT(analysis().FrameIndex(), 0);
            EXPECT_LT(analysis().FrameIndex(), 25);
        }
        EXPECT_EQ(analysis().Frame().size(), c.size);

        const std::string output = dir + "/export of " + c.what + ".mp4";
        // Filled in while the closing message is up, as the preview window can be measured only
        // while it exists. Without a window it stays empty, and the size check below fails with
        // that.
        cv::Rect shown;
        Save(output, "", [&shown](wxDialog*) {
            try {
                shown = cv::getWindowImageRect("Preview");
            } catch (const cv::Exception&) {
                // no preview window: nothing was shown
            }
        });
        EXPECT_EQ(shown.size(), c.preview) << "the preview window";
        const Picture exported = Probe(output);
        // Compared with the frames analysed and not with c.frames, so the movie cut in half is
        // checked as strictly as the others.
        EXPECT_EQ(exported.frames, analysis().FrameIndex()) << "frames of the export";
        EXPECT_EQ(cv::Size(exported.width, exported.height), c.exported);
        if (!c.rate.empty()) {
            EXPECT_EQ(exported.rate, c.rate);
        }
        EXPECT_EQ(exported.sound, c.sound);
        EXPECT_EQ(Contents(c.movie), before) << "the movie was changed";
    }
}

// --- Names and places ----------------------------------------------------------------

TEST_F(RobustnessTest, UnusualNamesForMovieAndOutputThroughTheDialogs) {
    std::string longName;
    for (int i = 0; i < 80; ++i) {
        // The limit on common file systems is 255 bytes for a name, not characters. The suggested
        // name adds the 12 bytes of "-blurred.mp4" and comes to 252, still within it.
        longName += "顔";  // three bytes each: 240 bytes
    }
    struct Case {
        const char* what;
        std::string movie;   // folder and name under the scratch folder
        std::string output;  // the same
    };
    const Case cases[] = {
        {"spaces, Japanese and accents", "映画 フォルダ/café déjà vu 顔.mp4",
         "出力 été/résumé 完成 ñ.mp4"},
        {"characters a shell would take", "it's $HOME; `ls` & (1)/\"quoted\" \\ *.mp4",
         "it's $HOME; `ls` & (1)/out * ?.mp4"},
        {"a name near the length limit", "long/" + longName + ".mp4", "long/" + longName + "!.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string movie = ScratchDir() + "/" + c.movie;
        const std::string output = ScratchDir() + "/" + c.output;
        fs::create_directories(fs::path(movie).parent_path());
        fs::create_directories(fs::path(output).parent_path());
        // The same movie is copied under each name, so a difference between the cases can come
        // only from the name. Overwriting is allowed because copy_file otherwise throws when the
        // file exists.
        fs::copy_file(FaceMovie(8), movie, fs::copy_options::overwrite_existing);

        OpenThroughMenu(movie);
        // Compared as raw bytes first, which catches a path that was changed into another encoding
        // on its way through the dialog.
        EXPECT_EQ(frame->GetSession().MoviePath(), movie);
        EXPECT_EQ(wxString::FromUTF8(frame->GetSession().MoviePath()), wxString::FromUTF8(movie));
        StepToTheEnd();
        EXPECT_EQ(analysis().FrameIndex(), 8);
        // A movie without a track would still export, so this makes sure that the blur has
        // something to work on.
        ASSERT_FALSE(tracker().Tracks().empty()) << "the face was not found";
        {
            ModalExpectations modals;
            // The callback sees the dialog before the output name is put in, so it can check the
            // suggestion: the movie's own folder and its name with "-blurred" added.
            modals.ExpectFileDialog(wxString::FromUTF8(output), [&](wxFileDialog* dialog) {
                EXPECT_EQ(dialog->GetFilename(),
                          wxString::FromUTF8(fs::path(movie).stem().string() + "-blurred.mp4"));
                EXPECT_EQ(dialog->GetDirectory(),
                          wxString::FromUTF8(fs::path(movie).parent_path().string()));
            });
            modals.ExpectMessage("Finish the pre-process and will save movie to HDD");
            Menu(ID_MENU_FILE_SAVE);
        }
        EXPECT_EQ(Probe(output).frames, 8);
        // A temporary name built from such a path must disappear as well, so the folder is
        // searched after the save.
        EXPECT_TRUE(Leftovers(fs::path(output).parent_path()).empty());
    }

    // A failure names the path as the user knows it.
    const std::string bogus = ScratchDir() + "/映画 フォルダ/ノート ü.mp4";
    Write(bogus, "text");
    OpenThroughMenu(bogus, [&bogus](ModalExpectations& modals) {
        modals.ExpectMessage("The movie could not be read: " + bogus);
    });
}

TEST_F(RobustnessTest, UnwritableOutputsAreReportedAndChangeNothing) {
    // One analysis serves every case, so each failed save must also leave the work ready for the
    // next try.
    Analyse(BarsMovie(6));
    const std::string dir = ScratchDir() + "/unwritable";
    // Starts from an empty folder, so the listings compared below hold nothing from before.
    fs::remove_all(dir);
    fs::create_directories(dir + "/a folder");
    Write(dir + "/a folder/inside.txt", "kept");
    Write(dir + "/notes.txt", "my notes");
    struct Case {
        const char* what;
        std::string output;
    };
    std::vector<Case> cases = {
        {"under a regular file", dir + "/notes.txt/out.mp4"},
        {"in a folder that does not exist", dir + "/no such folder/out.mp4"},
        {"onto an existing folder", dir + "/a folder"},
        // Not even root may create a file here.
        {"in a read-only system folder", "/proc/veloram export.mp4"},
    };
    // Root may write whatever the permission bits say, so this case would not fail for root and is
    // added only for other users.
    if (geteuid() != 0) {
        fs::create_directories(dir + "/locked");
        // The earlier export has to be written before the folder loses its write permission.
        Write(dir + "/locked/out.mp4", "an earlier export");
        fs::permissions(dir + "/locked",
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        cases.push_back({"in a read-only folder", dir + "/locked/out.mp4"});
    } else {
        std::printf(
            "running as root: a read-only folder cannot stop a write, so it is not tried\n");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The listing would show a new, removed, resized or touched file; the texts are compared
        // separately because it does not look at contents.
        const std::string before = Listing(dir);
        const std::string notes = Contents(dir + "/notes.txt");
        Save(c.output, "The movie was not saved");
        EXPECT_EQ(Listing(dir), before);
        EXPECT_EQ(Contents(dir + "/notes.txt"), notes);
        EXPECT_EQ(Contents(dir + "/a folder/inside.txt"), "kept");
    }
    if (geteuid() != 0) {
        EXPECT_EQ(Contents(dir + "/locked/out.mp4"), "an earlier export");
        // Gives the owner write permission back, without which the files in this folder could not
        // be deleted later.
        fs::permissions(dir + "/locked", fs::perms::owner_write, fs::perm_options::add);
    }
}

// --- A full disk -------------------------------------------------------------------

// A small file system mounted for one test, taken down again on every way out.
class SmallFileSystem {
public:
    SmallFileSystem(const std::string& where, const std::string& size) : m_where(where) {
        fs::create_directories(where);
        // Mounting usually needs root. A refusal is only noted, with its message dropped, so that
        // the test can ask Mounted() and skip itself.
        m_mounted = std::system(("mount -t tmpfs -o size=" + size + " veloram-test " +
                                 Quote(where) + " 2>/dev/null")
                                    .c_str()) == 0;
    }
    ~SmallFileSystem() {
        // Unmounts only what was mounted here. The option -l detaches the folder at once, even
        // when a file on it is still open.
        if (m_mounted) {
            std::system(("umount -l " + Quote(m_where)).c_str());
        }
    }
    bool Mounted() const { return m_mounted; }

private:
    std::string m_where;
    bool m_mounted = false;
};

TEST_F(RobustnessTest, FullOrReadOnlyDiskKeepsTheEarlierExport) {
    const std::string where = ScratchDir() + "/small disk";
    // The disk holds 300 * 1024 = 307200 bytes. The earlier export takes 100000 of them, and the
    // sound of the new one alone needs 384000, so the save runs out of room partway.
    SmallFileSystem disk(where, "300k");
    if (!disk.Mounted()) {
        GTEST_SKIP() << "mounting a small tmpfs is not permitted here; "
                        "FileSizeLimit.StopsTheRemuxAndKeepsTheEarlierExport stands in for it";
    }
    const std::string output = where + "/holiday.mp4";
    const std::string earlier = Noise(100000);
    Write(output, earlier);
    Analyse(LoudMovie());

    Save(output, "The movie was not saved");
    EXPECT_EQ(Contents(output), earlier) << "the earlier export was damaged";
    // A partial file would go on filling the disk, and the last save of this test would then fail
    // too.
    EXPECT_TRUE(Leftovers(where).empty());

    // Now the output cannot even be created, a different failure from running full in the middle,
    // with the same message and the same result for the old file.
    RunShell("mount -o remount,ro " + Quote(where));
    Save(output, "The movie was not saved");
    EXPECT_EQ(Contents(output), earlier);
    // Made writable again, because the last part of the test has to succeed on this same disk.
    RunShell("mount -o remount,rw " + Quote(where));

    // Nothing of the failed exports takes room: a small one now replaces the old file.
    Analyse(BarsMovie(5));
    Save(output);
    // Five frames read back from the output show that the earlier noise was replaced by a real
    // movie.
    EXPECT_EQ(Probe(output).frames, 5);
    EXPECT_TRUE(Leftovers(where).empty());
}

TEST_F(RobustnessTest, FullTemporaryFolderFailsTheSaveAndKeepsTheOutput) {
    const std::string where = ScratchDir() + "/small temp";
    SmallFileSystem disk(where, "100k");
    if (!disk.Mounted()) {
        GTEST_SKIP() << "mounting a small tmpfs is not permitted here";
    }
    // Busy pictures make a temporary movie far larger than the folder.
    Analyse(Media("busy.mp4",
                  "-f lavfi -i testsrc2=size=640x360:rate=25 -frames:v 30 "
                  "-c:v libx264 -pix_fmt yuv420p -b:v 4M"));
    const std::string output = ScratchDir() + "/busy export.mp4";
    Write(output, "an earlier export");
    const char* temporary = std::getenv("TMPDIR");
    // Copied into a string at once, because setenv may invalidate the pointer that getenv gave.
    const std::string kept = temporary ? temporary : "";
    // Set after the analysis, so that the save is what meets the small folder.
    setenv("TMPDIR", where.c_str(), 1);
    Save(output, "The movie was not saved");
    // Put back before the checks, so that later tests in this process do not inherit the small
    // folder. A variable that was unset is removed again and not left empty.
    if (kept.empty()) {
        unsetenv("TMPDIR");
    } else {
        setenv("TMPDIR", kept.c_str(), 1);
    }
    EXPECT_EQ(Contents(output), "an earlier export");
    // The output lies in the scratch folder itself, outside the small disk, so leftovers are
    // looked for there.
    EXPECT_TRUE(Leftovers(ScratchDir()).empty());
}

// Where no file system can be mounted, a file size limit fills the disk instead: the
// remux runs in a child process that may write no more than 64 kB to any file.
TEST(FileSizeLimit, StopsTheRemuxAndKeepsTheEarlierExport) {
    // Made before the fork, so that the size limit does not apply to ffmpeg.
    const std::string movie = LoudMovie();
    const std::string folder = ScratchDir() + "/limited";
    const std::string output = folder + "/export.mp4";
    fs::create_directories(folder);
    const std::string earlier = Noise(20000);
    Write(output, earlier);
    // A limit lowered in this process would hold for every later test, so the child takes it and
    // ends with it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The default action of this signal ends the process. When it is ignored, the write
        // returns an error that the remux can report.
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
        // Both the soft and the hard limit are 65536 bytes, far below the 384000 bytes of sound
        // that the remux has to write.
        const rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            // The same movie is given for both inputs, so no analysis or preview is needed here.
            AVMultiplex(movie.c_str(), movie.c_str(), output.c_str());
        } catch (const std::exception& error) {
            // The exit status carries the result to the parent: 0 for the expected error, 2 for a
            // different one, and 1 below when nothing was thrown. _exit skips the exit handlers
            // and buffers inherited from the test program.
            _exit(std::string(error.what()).find("cannot write") != std::string::npos ? 0 : 2);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended by itself, so a signal is ruled out
    // first.
    ASSERT_TRUE(WIFEXITED(status)) << "the remux did not end normally";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the full disk went unreported, 2: another error";
    // The earlier file is 20000 bytes, below the limit, so a remux that wrote straight into it
    // would have been able to replace its contents.
    EXPECT_EQ(Contents(output), earlier);
    EXPECT_TRUE(Leftovers(folder).empty());
}

// --- Missing resources, seen from inside -------------------------------------------

TEST_F(RobustnessTest, WithoutDetectorOrLogoTheUserIsTold) {
    // An empty set of detections puts the session in the state it has without a detector. It is
    // set before the opening, which is where the message has to come.
    frame->EditSession().Edit().SetDetections({});
    OpenThroughMenu(BarsMovie(5), [](ModalExpectations& modals) {
        modals.Expect({"no detector box",
                       [](const wxString& message, const wxString& title) {
                           return message ==
                                      "Veloram cannot analyse movies without its face detector." &&
                                  title == "Error";
                       },
                       wxID_OK,
                       {}});
    });
    // A readable movie is refused as a whole: no frame is analysed and there is nothing to save.
    EXPECT_EQ(analysis().FrameIndex(), 0);
    EXPECT_FALSE(SaveEnabled());

    // An empty picture stands for the missing logo. The answer to it is a warning and not an
    // error, so the title is compared too.
    panel->SetLogo(cv::Mat());
    ModalExpectations modals;
    modals.Expect({"missing logo warning",
                   [](const wxString& message, const wxString& title) {
                       return message == "The logo picture veloram_logo.png is missing" &&
                              title == "Warning";
                   },
                   wxID_OK,
                   {}});
    Menu(wxID_ABOUT);
}

// --- A busy user -------------------------------------------------------------------

TEST_F(RobustnessTest, AnotherMovieWhileRunningStartsAtItsFirstFrame) {
    const std::string first = FaceMovie(60);
    OpenThroughMenu(first);
    PressSpace();
    // Waits up to 60 seconds for five frames, so that the first movie is well under way when the
    // second is opened.
    const wxLongLong end = wxGetLocalTimeMillis() + 60000;
    while (analysis().FrameIndex() < 5 && wxGetLocalTimeMillis() < end) {
        Pump(20);
    }
    ASSERT_GE(analysis().FrameIndex(), 5);
    ASSERT_TRUE(frame->IsRunning());

    OpenThroughMenu(BarsMovie(15));
    // Opening analyses the first frame itself. No events are handled between the opening and this
    // line, so the running loop cannot have added a second one.
    EXPECT_EQ(analysis().FrameIndex(), 1);
    // The second movie is 320 wide and the first 480, so the width tells which of them is on
    // screen.
    EXPECT_EQ(panel->ShownSize().GetWidth(), 320);
    EXPECT_TRUE(tracker().Tracks().empty()) << "tracks of the first movie remain";
    EXPECT_TRUE(frame->IsRunning()) << "the loop goes on with the new movie";
    EXPECT_FALSE(SaveEnabled());
    {
        ModalExpectations modals;
        modals.ExpectMessage("Finish the process");
        // The run started with the first movie carries on to the end of the second, with no
        // further Space.
        RunLoop();
    }
    EXPECT_EQ(analysis().FrameIndex(), 15);
    EXPECT_TRUE(SaveEnabled());

    // An unreadable movie chosen while the loop runs ends that loop with its message.
    const std::string bogus = ScratchDir() + "/not a movie either.mp4";
    Write(bogus, "text");
    OpenThroughMenu(first, [](ModalExpectations& modals) {
        // This movie was partly analysed above, so the window asks about it; No leaves the earlier
        // work aside.
        modals.ExpectMessage("You have worked on this movie before", wxID_NO);
    });
    PressSpace();
    Pump(200);
    ASSERT_TRUE(frame->IsRunning());
    OpenThroughMenu(bogus, [](ModalExpectations& modals) {
        modals.ExpectMessage("The movie could not be read");
    });
    EXPECT_FALSE(frame->IsRunning());
    EXPECT_FALSE(SaveEnabled());
    // A step still waiting in the event queue would run now and show in the frame count.
    Pump(200);
    EXPECT_EQ(analysis().FrameIndex(), 0);
}

TEST_F(RobustnessTest, ClicksKeysAndMenusBetweenStepsOfARun) {
    // The nine actions each wait for 3 frames, 27 in all, so 75 leave room for the frames analysed
    // while dialogs are open.
    const int frames = 75;
    OpenThroughMenu(FaceMovie(frames));
    // The first face in view.
    auto face = [this]() -> const Centroid* {
        for (const auto& [id, track] : tracker().Tracks()) {
            if (!track.Closed() && track.Missed() == 0 && track.Box().area() > 0) {
                return &track;
            }
        }
        return nullptr;
    };
    // Inside the face's box, above the label drawn at its centre.
    auto on = [](const Centroid* track) {
        // For a box at (100, 80) that is 60 wide, this gives (130, 90).
        return cv::Point(track->Box().x + track->Box().width / 2, track->Box().y + 10);
    };
    auto halt = [this](bool on) {
        // Check changes the tick without sending an event, so the menu event is built by hand,
        // with the new state in its integer as a real click would have it.
        frame->GetMenuBar()->Check(ID_MENU_OPTION_HALT, on);
        wxCommandEvent command(wxEVT_MENU, ID_MENU_OPTION_HALT);
        command.SetInt(on ? 1 : 0);
        frame->ProcessWindowEvent(command);
    };
    bool aboutSeen = false;
    struct Action {
        const char* what;
        std::function<void()> act;
    };
    // The order matters: the second action reverses the first, and the run goes on from one to the
    // next, so each must leave it running.
    const Action actions[] = {
        {"right click on the face unmasks it",
         [&] {
             const Centroid* track = face();
             ASSERT_NE(track, nullptr);
             Click(wxEVT_RIGHT_UP, on(track));
             EXPECT_FALSE(track->Masked());
         }},
        {"right click again masks it",
         [&] {
             const Centroid* track = face();
             ASSERT_NE(track, nullptr);
             // The state is noted just before the click, because the face in view may be another
             // track than in the action before.
             const bool was = track->Masked();
             Click(wxEVT_RIGHT_UP, on(track));
             EXPECT_NE(track->Masked(), was);
         }},
        {"left click sets it aside, a second brings it back",
         [&] {
             const Centroid* track = face();
             ASSERT_NE(track, nullptr);
             Click(wxEVT_LEFT_UP, on(track));
             EXPECT_TRUE(track->IsSetAside());
             Click(wxEVT_LEFT_UP, on(track));
             EXPECT_FALSE(track->IsSetAside());
         }},
        {"clicks beside every face change nothing",
         [&] {
             // The face covers y = 80 to y = 280 in every frame, so a point at y = 350 lies below
             // it wherever it has moved to.
             Click(wxEVT_RIGHT_UP, {470, 350});
             Click(wxEVT_LEFT_UP, {470, 350});
             for (const auto& [id, track] : tracker().Tracks()) {
                 EXPECT_FALSE(track.IsSetAside()) << id;
             }
         }},
        {"Stop At New Detect on and off",
         [&] {
             halt(true);
             halt(false);
         }},
        {"Space pauses without losing a frame, Space resumes",
         [&] {
             // The first Space is checked at once and again after 150 ms, which would show a step
             // still waiting. The second restarts the run that the next action needs.
             PressSpace();
             EXPECT_FALSE(frame->IsRunning());
             const int paused = analysis().FrameIndex();
             Pump(150);
             EXPECT_EQ(analysis().FrameIndex(), paused);
             PressSpace();
         }},
        {"About (F1) shows its window and ends on a key",
         [&] {
             const int before = analysis().FrameIndex();
             // Started before the menu call, because that call returns only after the About window
             // has ended, and it takes a key from another thread to end it.
             AboutKeyPresser presser;
             Menu(wxID_ABOUT);
             aboutSeen = presser.Stop();
             std::printf("frames analysed while the About screen was up: %d\n",
                         analysis().FrameIndex() - before);
         }},
        {"File › Open cancelled",
         [&] {
             const int count = analysis().FrameIndex();
             ModalExpectations modals;
             modals.ExpectFileDialog(wxEmptyString);
             Menu(ID_MENU_FILE_OPEN);
             // The run may go on while the dialog is open, so the count may grow; a smaller one
             // would mean that the movie was started again.
             EXPECT_GE(analysis().FrameIndex(), count) << "the run was restarted";
         }},
        {"Quit answered No",
         [&] {
             ModalExpectations modals;
             // Frames are analysed and not saved: Quit says what would be lost.
             modals.ExpectMessage("Quit without saving the blurred movie?", wxID_NO);
             Menu(wxID_EXIT);
         }},
    };
    PressSpace();
    for (const Action& action : actions) {
        SCOPED_TRACE(action.what);
        // A few steps between two actions: a hand is slower than a step.
        const int target = analysis().FrameIndex() + 3;
        const wxLongLong end = wxGetLocalTimeMillis() + 60000;
        // Also ends when the run stops or 60 seconds pass; the check that follows then names the
        // frame where it stopped.
        while (analysis().FrameIndex() < target && frame->IsRunning() &&
               wxGetLocalTimeMillis() < end) {
            Pump(10);
        }
        ASSERT_TRUE(frame->IsRunning())
            << "the run stopped early at frame " << analysis().FrameIndex();
        action.act();
    }
    EXPECT_TRUE(aboutSeen) << "the About window never appeared";
    {
        ModalExpectations modals;
        // Registered only now, because the run must not finish during the actions above.
        modals.ExpectMessage("Finish the process");
        RunLoop();
    }
    // The exact total shows that pauses, dialogs and clicks neither dropped a frame nor repeated
    // one.
    EXPECT_EQ(analysis().FrameIndex(), frames) << "a frame was skipped or analysed twice";
    EXPECT_TRUE(SaveEnabled());
}

}  // namespace
