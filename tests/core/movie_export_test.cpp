// The core's export: its observer sees every frame in order at its due time, and a
// save stopped at any point leaves nothing behind and an earlier file as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "file_contents.h"
#include "folder_listing.h"
#include "save/movie_export.h"
#include "movie_reader.h"
#include "shell_command.h"
#include "test_files.h"
#include "tmpdir_setting.h"

namespace fs = std::filesystem;

namespace {

// 30 frames at 25 fps last 1.2 s, the length given to ffmpeg in SetUp; the two must change
// together.
constexpr int kMovieFrames = 30;         // at 25 fps
// Lies wholly inside the 320x240 picture, since the tests cut this region out of frames.
const cv::Rect kFace(100, 60, 80, 100);  // where the one track's face is blurred

// Records what the export reports; stops it after `stopAfter` frames or at the end of
// the picture when asked to.
class Recorder : public ExportObserver {
public:
    // Returning false asks the export to stop. The frame is recorded before the test, so with
    // stopAfter 1 the first call already returns false and one index is held. The default of -1
    // never equals a size, so such a recorder lets every frame through.
    bool FrameWritten(const ExportedFrame& frame) override {
        indices.push_back(frame.index);
        dues.push_back(frame.due);
        totals.insert(frame.total);
        if (frame.index == 0) {
            // Copying a cv::Mat shares its pixels, so the clone keeps frame 0 as it was even if
            // the export reuses its buffer.
            first = frame.picture.clone();
        }
        return static_cast<int>(indices.size()) != stopAfter;
    }
    bool PictureComplete() override {
        completed = true;
        return !stopAtEnd;
    }

    int stopAfter = -1;
    bool stopAtEnd = false;
    std::vector<int> indices;
    std::vector<double> dues;
    // A set, so that a total that changed during the export would show as a second element.
    std::set<int> totals;
    cv::Mat first;
    bool completed = false;
};

class MovieExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        movie_ = folder_.path() / "movie.mp4";
        // The picture ends after kMovieFrames frames and -t bounds the sound, as both generated
        // sources would otherwise run on without end. The sound gives the export an audio stream
        // to deal with too.
        RunProgram({"ffmpeg",
                    "-nostdin",
                    "-v",
                    "error",
                    "-y",
                    "-f",
                    "lavfi",
                    "-i",
                    "testsrc2=size=320x240:rate=25",
                    "-f",
                    "lavfi",
                    "-i",
                    "sine=frequency=440",
                    "-frames:v",
                    std::to_string(kMovieFrames),
                    "-t",
                    "1.2",
                    "-c:v",
                    "libx264",
                    "-pix_fmt",
                    "yuv420p",
                    "-c:a",
                    "aac",
                    movie_.string()});
        fs::create_directory(out_);
        fs::create_directory(tmp_);
        // The temporary picture goes here, so the test sees anything it leaves.
        tmpdir_.emplace(tmp_.string());
        // One track with the same box in every frame from 0 to 29, so each exported frame has a
        // face to blur.
        Centroid face;
        for (int i = 0; i < kMovieFrames; ++i) {
            face.SetExist(i, Face{kFace});
        }
        tracks_[0] = face;
    }
    // The order of these members matters: out_ and tmp_ are built from folder_, so it must come
    // first. Destruction runs in reverse, so tmpdir_ goes before the folder it points into. It is
    // optional because it can be set only once SetUp has created that folder.
    const TemporaryFolder folder_{"veloram_movie_export_"};
    fs::path movie_;
    const fs::path out_ = folder_.path() / "out";
    const fs::path tmp_ = folder_.path() / "tmp";
    std::map<int, Centroid> tracks_;
    std::optional<TmpDirSetting> tmpdir_;
};

TEST_F(MovieExportTest, ObserverSeesEveryAnalysedFrameInOrderAtItsTime) {
    // Fewer frames analysed than the movie holds: only those are saved.
    const int frames = 24;
    const fs::path output = out_ / "saved.mp4";
    Recorder recorder;
    // Without a margin the blur stays inside kFace, which the comparison of the pixels outside it
    // at the end relies on.
    const ExportOutcome outcome =
        ExportMovie(movie_.string(), output.string(), tracks_, BlurMargin::None, frames, recorder);

    EXPECT_FALSE(outcome.stopped);
    EXPECT_TRUE(outcome.lost.empty());
    EXPECT_TRUE(recorder.completed);
    // An assertion that ends the test, because the loop below indexes both lists up to frames.
    ASSERT_EQ(recorder.indices.size(), static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        EXPECT_EQ(recorder.indices[i], i);
        EXPECT_NEAR(recorder.dues[i], i / 25.0, 1e-6) << i;
    }
    // The total reported is the 24 frames asked for, not the 30 the movie holds.
    EXPECT_EQ(recorder.totals, std::set<int>{frames});
    // ffprobe decodes the saved picture and counts its frames, so the number does not rest on what
    // the file's header claims.
    EXPECT_EQ(Capture("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                      "stream=nb_read_frames -of csv=p=0 " +
                      Quote(output.string())),
              std::to_string(frames) + "\n");
    EXPECT_TRUE(FileNames(tmp_).empty());

    // The reported frame is the blurred one: the face changed, nothing else.
    MovieReader reader;
    cv::Mat source;
    // The first frame read is index 0, the one the recorder kept.
    ASSERT_TRUE(reader.Open(movie_.string()) && reader.Read(source));
    // The mask is 1 outside the face and 0 inside, and cv::norm skips the zeros. A largest
    // difference of 0 then means that not one pixel outside the face changed.
    cv::Mat outside = cv::Mat::ones(source.size(), CV_8U);
    outside(kFace).setTo(0);
    EXPECT_GT(cv::norm(recorder.first(kFace), source(kFace), cv::NORM_L1), 0.0);
    EXPECT_EQ(cv::norm(recorder.first, source, cv::NORM_INF, outside), 0.0);
}

TEST_F(MovieExportTest, StoppedSaveLeavesNothingAndKeepsTheEarlierFile) {
    const struct {
        const char* what;
        int stopAfter;
        bool stopAtEnd;
        bool earlierFile;
    } cases[] = {
        {"at the first frame", 1, false, true},
        {"half way", kMovieFrames / 2, false, true},
        {"when the picture is complete", -1, true, true},
        {"half way, no earlier file", kMovieFrames / 2, false, false},
    };
    const std::string earlier = "an earlier export";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path output = out_ / "saved.mp4";
        // The cases share one output path, so a file left by the case before must go first; the
        // last case depends on starting without one.
        fs::remove(output);
        if (c.earlierFile) {
            // The temporary stream is closed at the end of this statement, so the text is on disk
            // before the export starts.
            std::ofstream(output, std::ios::binary) << earlier;
        }
        Recorder recorder;
        recorder.stopAfter = c.stopAfter;
        recorder.stopAtEnd = c.stopAtEnd;
        const ExportOutcome outcome = ExportMovie(movie_.string(), output.string(), tracks_,
                                                  BlurMargin::Normal, kMovieFrames, recorder);

        EXPECT_TRUE(outcome.stopped);
        // Not a frame more once it was told to stop.
        EXPECT_EQ(recorder.indices.size(),
                  static_cast<size_t>(c.stopAfter > 0 ? c.stopAfter : kMovieFrames));
        // Only a save that got through the whole picture may report it complete; one stopped at
        // frame 1 or 15 must not.
        EXPECT_EQ(recorder.completed, c.stopAtEnd);
        if (c.earlierFile) {
            EXPECT_EQ(ReadFile(output), earlier);
            // Comparing the whole listing also catches a partial file left beside the earlier one.
            EXPECT_EQ(FileNames(out_), std::set<std::string>{"saved.mp4"});
        } else {
            EXPECT_TRUE(FileNames(out_).empty());
        }
        EXPECT_TRUE(FileNames(tmp_).empty());
    }
}

TEST_F(MovieExportTest, MovieThatCannotBeReadAgainIsReportedBeforeAnyFrame) {
    // Removed after SetUp built the tracks, as when a movie disappears between its analysis and
    // the save.
    fs::remove(movie_);
    Recorder recorder;
    EXPECT_THROW(ExportMovie(movie_.string(), (out_ / "saved.mp4").string(), tracks_,
                             BlurMargin::Normal, kMovieFrames, recorder),
                 std::runtime_error);
    // The error has to come before the first call to the observer, and neither folder may hold a
    // file begun for the save.
    EXPECT_TRUE(recorder.indices.empty());
    EXPECT_TRUE(FileNames(out_).empty());
    EXPECT_TRUE(FileNames(tmp_).empty());
}

}  // namespace
