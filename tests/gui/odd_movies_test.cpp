// Movies that are odd but readable: every one is analysed and exported frame for
// frame, at the size and rate it is shown, and left as it was.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/highgui.hpp>

#include "file_contents.h"
#include "robustness_fixture.h"
#include "shell_command.h"

namespace {

namespace fs = std::filesystem;

// Makes odd movies with ffmpeg and runs them through the window's analysis and export, checking
// both against a table of expected values. OddMovies builds the movies and their rows; the test at
// the end walks the rows in one window, so a movie is opened after the ones before it. For a row
// it analyses first, then saves, reading the preview window's size while the save is under way,
// and last probes the exported file. The frame count reached by the analysis is what the export is
// measured against.
struct OddMovie {
    const char* what;
    std::string movie;
    int frames;  // to analyse and to export; -1: some, but not the whole movie's 25
    cv::Size size;
    // The sizes expected are 640 wide with the height in proportion, for small and large movies
    // alike: 548 x 342 gives 342 * 640 / 548 = 399.4, so 399, and 3840 x 2160 gives 360.
    cv::Size preview;
    cv::Size exported;  // H.264 needs even sides
    std::string rate;   // of the export; empty: not checked
    bool sound = false;
};

// The odd movies, and in dir one cut from another.
std::vector<OddMovie> OddMovies(const std::string& dir) {
    // The faststart flag puts the index ahead of the pictures and sound. Without it the index
    // would be at the end and be lost with the second half, leaving nothing that could be opened.
    const std::string indexFirst =
        ReadFile(Media("index first.mp4",
                       "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
                       "sine=frequency=440 -t 1 -c:v libx264 -pix_fmt yuv420p -c:a aac "
                       "-movflags +faststart"));
    const std::string cut = dir + "/index first, cut in half.mp4";
    WriteFile(cut, indexFirst.substr(0, indexFirst.size() / 2));
    // The stream is copied, not encoded again, so the stored pixels stay as they are and only the
    // metadata asks for the turn. The sizes expected for it are those after turning, 240 x 320.
    const std::string turned =
        Media("turned.mp4", "-i " + Quote(BarsMovie(5)) + " -c copy -metadata:s:v:0 rotate=90");
    // Frame counts follow from the ffmpeg arguments. For the two rates, 0.3 s at 10 fps gives 3
    // frames and 0.3 s at 30 fps gives 9, so 12; the vfr mode keeps ffmpeg from adding or dropping
    // frames to even out the rate.
    return {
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
}

// The size of the preview window the save showed: none, empty.
cv::Size PreviewShown(RobustnessTest& test, const std::string& output) {
    // Stays empty when the window cannot be found, so the caller's comparison fails with a size of
    // 0 x 0 and no exception leaves the callback.
    cv::Rect shown;
    test.Save(output, "", [&shown](wxDialog*) {
        try {
            shown = cv::getWindowImageRect("Preview");
        } catch (const cv::Exception&) {
            // no preview window: nothing was shown
        }
    });
    return shown.size();
}

// Needs the analysis to have run to its end, as the frame index then equals the number of frames
// analysed.
void ExpectAnalysed(const RobustnessTest& test, const OddMovie& c) {
    if (c.frames >= 0) {
        EXPECT_EQ(test.analysis().FrameIndex(), c.frames);
    } else {
        // How many frames survive the cut depends on the encoder's file layout, so only bounds are
        // checked: at least one frame, and fewer than the 25 of the whole second.
        EXPECT_GT(test.analysis().FrameIndex(), 0);
        EXPECT_LT(test.analysis().FrameIndex(), 25);
    }
    EXPECT_EQ(test.analysis().Frame().size(), c.size);
}

void ExpectExported(const RobustnessTest& test, const OddMovie& c, const std::string& output) {
    const Picture exported = Probe(output);
    // Compared with the analysis and not with c.frames, which is -1 for the cut movie; this way
    // the same check covers that row too.
    EXPECT_EQ(exported.frames, test.analysis().FrameIndex()) << "frames of the export";
    EXPECT_EQ(cv::Size(exported.width, exported.height), c.exported);
    if (!c.rate.empty()) {
        EXPECT_EQ(exported.rate, c.rate);
    }
    // Checked both ways: a movie with sound must keep it, and a silent one must not gain a sound
    // track.
    EXPECT_EQ(exported.sound, c.sound);
}

}  // namespace

TEST_F(RobustnessTest, OddMoviesAreAnalysedAndExportedFrameForFrame) {
    const std::string dir = ScratchDir() + "/odd";
    // Must come before OddMovies, which writes the cut movie into this folder.
    fs::create_directories(dir);
    for (const OddMovie& c : OddMovies(dir)) {
        SCOPED_TRACE(c.what);
        // Read before the movie is opened, so the comparison at the end covers the analysis as
        // well as the export.
        const std::string before = ReadFile(c.movie);
        Analyse(c.movie);
        ExpectAnalysed(*this, c);
        const std::string output = dir + "/export of " + c.what + ".mp4";
        EXPECT_EQ(PreviewShown(*this, output), c.preview) << "the preview window";
        ExpectExported(*this, c, output);
        EXPECT_EQ(ReadFile(c.movie), before) << "the movie was changed";
    }
}
