// The privacy of a whole analysis and export, measured on movies whose true faces are
// known in every frame: how many face-frames the export still shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <ostream>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "bundled_networks.h"
#include "detection_pipeline.h"
#include "face_detector.h"
#include "face_network.h"
#include "ground_truth.h"
#include "privacy_measure.h"
#include "save_check.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

const char* const kArchive = VELORAM_RESOURCE_DIR "/rsrc.dat";

// The user right-clicks the astronaut's face in this frame of the cut movie.
constexpr int kClickFrame = 3;

// Frames of each saved movie the check looks at, evenly spread: at the finest plan it
// took 0.3 to 1 s a frame at 480 lines, 1 to 3 s in 720p and 16 s in 4K on the shared
// 2 cores, so every frame of the fifteen movies would more than double the test's time.
constexpr int kCheckedFrames = 5;

struct MovieCase {
    std::string id;
    GroundTruthMaker make;
    // The astronaut's track is unmasked during the analysis: her face must stay sharp,
    // every other face blurred.
    bool unmaskAstronaut = false;
};

void PrintTo(const MovieCase& movieCase, std::ostream* out) {
    *out << movieCase.id;
}

// Every ground-truth movie; in the cut, the user leaves the astronaut visible.
std::vector<MovieCase> Movies() {
    std::vector<MovieCase> movies;
    for (const auto& [id, make] : GroundTruthMakers()) movies.push_back({id, make, id == "Cut"});
    return movies;
}

std::string Name(Person person) {
    return person == Person::kAstronaut ? "astronaut" : "player";
}

bool Expected(const FaceFrame& face, bool unmaskAstronaut) {
    const bool shouldShow = unmaskAstronaut && face.person == Person::kAstronaut;
    return face.visible == shouldShow;
}

// The face-frames that went wrong, in runs of consecutive frames of one face with the
// same cause, each with what its first and last frame show; face by face when a frame
// holds several.
std::string WrongRuns(const PrivacyMeasure& measure, const GroundTruthMovie& movie,
                      bool unmaskAstronaut) {
    std::vector<FaceFrame> faces = measure.faceFrames;
    std::stable_sort(faces.begin(), faces.end(),
                     [](const FaceFrame& a, const FaceFrame& b) { return a.face < b.face; });
    const bool several = std::any_of(faces.begin(), faces.end(),
                                     [](const FaceFrame& face) { return face.face > 0; });
    std::string text;
    for (std::size_t i = 0; i < faces.size();) {
        if (Expected(faces[i], unmaskAstronaut)) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        double lowCover = faces[i].blurCover;
        double highCover = lowCover;
        double lowKept = faces[i].keptSharpness;
        double highKept = lowKept;
        while (end < faces.size() && !Expected(faces[end], unmaskAstronaut) &&
               faces[end].face == faces[i].face && faces[end].frame == faces[end - 1].frame + 1 &&
               faces[end].person == faces[i].person && faces[end].why == faces[i].why) {
            lowCover = std::min(lowCover, faces[end].blurCover);
            highCover = std::max(highCover, faces[end].blurCover);
            lowKept = std::min(lowKept, faces[end].keptSharpness);
            highKept = std::max(highKept, faces[end].keptSharpness);
            ++end;
        }
        const FaceFrame& first = faces[i];
        const FaceFrame& last = faces[end - 1];
        const std::string who =
            Name(first.person) + (several ? " " + std::to_string(first.face + 1) : "");
        char line[400];
        std::snprintf(
            line, sizeof line,
            "    %s %s in frames %d-%d [%s .. %s]: %s, box over %.0f-%.0f%% of the middle, "
            "sharpness kept %.2f-%.2f\n",
            who.c_str(), first.visible ? "shown" : "hidden", first.frame, last.frame,
            movie.notes[first.frame].c_str(), movie.notes[last.frame].c_str(), first.why.c_str(),
            100 * lowCover, 100 * highCover, lowKept, highKept);
        text += line;
        i = end;
    }
    return text;
}

std::string TurnsSeen(const std::vector<int>& turns) {
    std::string text;
    for (const int turn : std::set<int>(turns.begin(), turns.end())) {
        if (turn != 0) {
            text +=
                (text.empty() ? "" : ", ") +
                (turn < 0 ? std::string("another size") : std::to_string(turn) + " deg clockwise");
        }
    }
    return text;
}

// The check of the saved movie, on kCheckedFrames of its frames, with the detectors
// the batch makes for this machine.
SaveCheck CheckSaved(const std::string& saved, const GroundTruthMovie& movie,
                     const CentroidTracker& tracker) {
    const int frames = static_cast<int>(movie.faces.size());
    CheckSettings settings;
    settings.networks = BuiltNetworks();
    settings.detector = ChooseDetectorSetting(std::thread::hardware_concurrency());
    settings.every = std::max(1, frames / kCheckedFrames);
    const std::atomic<bool> go{false};
    return CheckSavedMovie(saved, movie.path.string(), tracker.Tracks(), settings, {}, go);
}

std::string Findings(const SaveCheck& check) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "    check of the saved movie: %zu faces outside the visible tracks in %d "
                  "frames checked, %.2f s a frame\n",
                  check.findings.size(), check.framesChecked,
                  check.seconds / std::max(check.framesChecked, 1));
    std::string text = line;
    for (const CheckFinding& found : check.findings) {
        std::snprintf(line, sizeof line, "      frame %d: %d,%d %dx%d at %.2f\n", found.frame,
                      found.box.x, found.box.y, found.box.width, found.box.height,
                      found.confidence);
        text += line;
    }
    return text;
}

std::string BoxesPerFrame(const std::vector<int>& boxes) {
    std::string text;
    for (const int count : boxes) {
        text += std::to_string(count);
    }
    return text;
}

}  // namespace

class GroundTruthPrivacy : public ::testing::TestWithParam<MovieCase> {
protected:
    static void TearDownTestSuite() {
        if (table_.empty()) {
            return;
        }
        std::printf(
            "\nmovie                       | visible / total face-frames | frames | "
            "seconds (made and run)\n%s",
            table_.c_str());
        table_.clear();
    }

    void SetUp() override {
        if (!fs::exists(kArchive)) {
            GTEST_SKIP() << "no model archive at " << kArchive;
        }
    }

    static std::string table_;
};

std::string GroundTruthPrivacy::table_;

TEST_P(GroundTruthPrivacy, ExportShowsOnlyTheUnmaskedFaces) {
    const MovieCase& movieCase = GetParam();
    const auto start = std::chrono::steady_clock::now();
    const TemporaryFolder folder("veloram_truth_");
    const GroundTruthMovie movie = movieCase.make(folder.path());

    int clicked = -1;
    PipelineOptions options;
    if (movieCase.unmaskAstronaut) {
        options.afterAnalysedFrame = [&](int frame, Session& session) {
            if (frame == kClickFrame) {
                const FaceQuad& box = movie.faces[kClickFrame].at(0).box;
                const cv::Point2f centre = (box[0] + box[2]) * 0.5f;
                clicked = session.ToggleBlurAt(cv::Point(cvRound(centre.x), cvRound(centre.y)));
            }
        };
    }
    SaveCheck check;
    options.afterSave = [&](const std::string& saved, const CentroidTracker& tracker) {
        check = CheckSaved(saved, movie, tracker);
    };
    // The detector every front end starts with.
    const PrivacyMeasure measure = MeasurePrivacy(
        movie,
        ChosenDetection(BuiltNetworks(), kDefaultDetector, DefaultThreshold(kDefaultDetector)),
        options);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    char row[200];
    if (movieCase.unmaskAstronaut) {
        std::snprintf(row, sizeof row,
                      "%-27s | astronaut (unmasked) %d / %d, player %d / %d | %d | %.0f\n",
                      movie.name.c_str(), measure.Visible(Person::kAstronaut),
                      measure.Counted(Person::kAstronaut), measure.Visible(Person::kPlayer),
                      measure.Counted(Person::kPlayer), measure.frames, seconds);
    } else {
        std::snprintf(row, sizeof row, "%-27s | %d / %d | %d | %.0f\n", movie.name.c_str(),
                      measure.Visible(), measure.Counted(), measure.frames, seconds);
    }
    std::string details = WrongRuns(measure, movie, movieCase.unmaskAstronaut);
    if (measure.TurnedFrames() > 0) {
        details += "    export shown turned in " + std::to_string(measure.TurnedFrames()) +
                   " frames: " + TurnsSeen(measure.exportTurns) + "\n";
    }
    if (std::all_of(movie.faces.begin(), movie.faces.end(),
                    [](const std::vector<TrueFace>& faces) { return faces.empty(); })) {
        const int boxes =
            std::accumulate(measure.boxesPerFrame.begin(), measure.boxesPerFrame.end(), 0);
        details += "    false positives: " + std::to_string(boxes) + " boxes in " +
                   std::to_string(measure.frames) + " frames, per frame " +
                   BoxesPerFrame(measure.boxesPerFrame) + "\n";
        // Inside the picture the shape test rejects no less than the one that judged
        // every box: it accepted 10 boxes here. Runs of the same build give 10 or 13
        // (13 seen again on a loaded machine, cause not yet found), so 13 is the limit.
        EXPECT_LE(boxes, 13) << "more false faces than before";
    }
    details += Findings(check);
    table_ += row + details;
    std::printf("%s%s", row, details.c_str());

    EXPECT_EQ(measure.frames, static_cast<int>(movie.faces.size())) << "frames analysed";
    EXPECT_EQ(measure.exportedFrames, static_cast<int>(movie.faces.size())) << "frames exported";
    EXPECT_EQ(measure.TurnedFrames(), 0) << "exported frames not shown the way the source is";
    // Every face was blurred but the one left visible, so the check finds none.
    EXPECT_EQ(check.failure, "");
    EXPECT_GT(check.framesChecked, 0);
    EXPECT_TRUE(check.findings.empty()) << "the check found faces in the saved movie";
    if (movieCase.unmaskAstronaut) {
        EXPECT_EQ(clicked, 1) << "the click in frame " << kClickFrame << " hit no single track";
        EXPECT_EQ(measure.Visible(Person::kAstronaut), measure.Counted(Person::kAstronaut))
            << "the unmasked astronaut was blurred";
        EXPECT_EQ(measure.Visible(Person::kPlayer), 0) << "the player after the cut was shown";
    } else {
        EXPECT_EQ(measure.Visible(), 0) << "masked faces were shown";
    }
}

INSTANTIATE_TEST_SUITE_P(Movies, GroundTruthPrivacy, ::testing::ValuesIn(Movies()),
                         [](const ::testing::TestParamInfo<MovieCase>& info) {
                             return info.param.id;
                         });
