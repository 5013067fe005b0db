// The window and veloram-batch are two faces of one core: the same movie, analysed and
// saved by each with the same settings, gives the same bytes and the same report.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "blur_movie.h"
#include "gui_harness.h"
#include "save/output_name.h"
#include "save/redaction_report.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A movie of a few seconds with faces, made by ffmpeg from a fixture.
struct MovieCase {
    const char* name;
    const char* filter;  // over a 640x360 test picture [0] and the face [1]
};

const MovieCase kMovies[] = {
    {"two faces",
     "[1]scale=160:160,split[a][b];[0][a]overlay=x='30+t*50':y=60[v0];"
     "[v0][b]overlay=x=420:y=140[v]"},
    {"small face crossing", "[1]scale=40:40[a];[0][a]overlay=x='600-t*200':y=200[v]"},
};

std::string MakeMovie(const MovieCase& movie) {
    const std::string path = ScratchDir() + "/front ends " + movie.name + ".mp4";
    RunShell("test -f '" + path +
             "' || ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=25 -loop 1 -i '" +
             FixturePath("astronaut.png") + "' -filter_complex \"" + movie.filter +
             "\" -map '[v]' -t 2 -c:v libx264 -pix_fmt yuv420p '" + path + "'");
    return path;
}

struct FrontEndsTest : MainWindowTest {
    // The copy and report veloram-batch writes, with the window's settings.
    BlurResult Batch(const std::string& movie, const std::string& output) {
        BlurOptions options;
        options.networks = BundledNetworks();
        options.detector = WindowDetectorSetting();
        options.check = true;  // sampled, as the window's default
        options.report = true;
        const std::atomic<bool> stop{false};
        return BlurMovie(movie, output, options, {}, stop);
    }
};

}  // namespace

TEST_F(FrontEndsTest, TheWindowAndTheBatchSaveTheSameBytesAndReport) {
    for (const MovieCase& movieCase : kMovies) {
        SCOPED_TRACE(movieCase.name);
        const std::string movie = fs::absolute(MakeMovie(movieCase)).string();
        // Both save where veloram-batch saves by default, one after the other.
        const std::string output = OutputPathFor(movie, "");
        const std::string report = ReportPathFor(output);
        ChooseMenuItem(*frame, ItemOf(CheckChoices(), CheckScope::Sampled));
        AnalyseToItsEnd(movie);
        SaveTo(output);
        ASSERT_TRUE(fs::exists(output));
        ASSERT_TRUE(fs::exists(report));
        const std::string windowMovie = Bytes(output), windowReport = Bytes(report);
        fs::remove(output);
        fs::remove(report);

        const BlurResult batch = Batch(movie, output);
        ASSERT_EQ(batch.status, BlurResult::Status::Done) << batch.failure;
        ASSERT_TRUE(batch.check.has_value());
        EXPECT_TRUE(Bytes(output) == windowMovie) << "the saved movies differ";
        EXPECT_EQ(Bytes(report), windowReport);
        EXPECT_NE(windowReport.find("blurred"), std::string::npos) << windowReport;
        fs::remove(output);
        fs::remove(report);
    }
}
