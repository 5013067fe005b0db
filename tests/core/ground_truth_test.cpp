// The privacy of a whole analysis and export, measured on movies whose true faces are
// known in every frame: how many face-frames the export still shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <ostream>
#include <set>
#include <thread>
#include <tuple>
#include <string>
#include <vector>

#include "bundled_networks.h"
#include "detect/detection_pipeline.h"
#include "detect/face_detector.h"
#include "face_network.h"
#include "ground_truth.h"
#include "privacy_measure.h"
#include "save/save_check.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

const char* const kArchive = VELORAM_RESOURCE_DIR "/rsrc.dat";

// Frames of each saved movie the check looks at, evenly spread: at the finest plan it
// took 0.3 to 1 s a frame at 480 lines, 1 to 3 s in 720p and 16 s in 4K on the shared
// 2 cores, so every frame of the fifteen movies would more than double the test's time.
constexpr int kCheckedFrames = 5;

// A right click, during the analysis, on the one face of a frame: that person's face
// must stay sharp, every other face blurred.
struct Click {
    Person unmasked;
    int frame;  // -1: the last frame, where the analysis ends
};

struct MovieCase {
    std::string id;
    GroundTruthMaker make;
    std::optional<Click> click;
};

void PrintTo(const MovieCase& movieCase, std::ostream* out) {
    *out << movieCase.id;
}

// Every ground-truth movie. In the cut the user leaves the astronaut of the first scene
// visible; in its twin the player of the second, clicked on the last frame, where the
// astronaut's track of the first scene ended at the same place.
std::vector<MovieCase> Movies() {
    std::vector<MovieCase> movies;
    for (const auto& [id, make] : GroundTruthMakers()) {
        movies.push_back({id, make, std::nullopt});
        if (id == "Cut") {
            movies.back().click = Click{Person::kAstronaut, 3};
            movies.push_back({"CutClickedLast", make, Click{Person::kPlayer, -1}});
        }
    }
    return movies;
}

std::string Name(Person person) {
    switch (person) {
    case Person::kAstronaut:
        return "astronaut";
    case Person::kPlayer:
        return "player";
    case Person::kWoman:
        return "woman";
    case Person::kGlasses:
        return "man in glasses";
    case Person::kDiner:
        return "diner";
    }
    return "";
}

bool Expected(const FaceFrame& face, const std::optional<Click>& click) {
    const bool shouldShow = click && face.person == click->unmasked;
    return face.visible == shouldShow;
}

// The face-frames that went wrong, in runs of consecutive frames of one face with the
// same cause, each with what its first and last frame show; face by face when a frame
// holds several.
std::string WrongRuns(const PrivacyMeasure& measure, const GroundTruthMovie& movie,
                      const std::optional<Click>& click) {
    std::vector<FaceFrame> faces = measure.faceFrames;
    std::stable_sort(faces.begin(), faces.end(),
                     [](const FaceFrame& a, const FaceFrame& b) { return a.face < b.face; });
    const bool several = std::any_of(faces.begin(), faces.end(),
                                     [](const FaceFrame& face) { return face.face > 0; });
    std::string text;
    for (std::size_t i = 0; i < faces.size();) {
        if (Expected(faces[i], click)) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        double lowCover = faces[i].blurCover;
        double highCover = lowCover;
        double lowKept = faces[i].keptSharpness;
        double highKept = lowKept;
        while (end < faces.size() && !Expected(faces[end], click) &&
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

// Each movie with each detector choice: two networks must never hide less than one.
using TruthCase = std::tuple<MovieCase, Detector>;

// The choice's name as a test name can hold it: "small-face" is "SmallFace".
std::string DetectorId(Detector detector) {
    std::string id;
    bool upper = true;
    for (const char c : std::string(DetectorName(detector))) {
        if (c == '-') {
            upper = true;
            continue;
        }
        id += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return id;
}

class GroundTruthPrivacy : public ::testing::TestWithParam<TruthCase> {
protected:
    static void TearDownTestSuite() {
        if (table_.empty()) {
            return;
        }
        std::printf(
            "\nmovie                       | detector   | visible / total face-frames | "
            "frames | seconds (made and run)\n%s",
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
    const MovieCase& movieCase = std::get<0>(GetParam());
    const Detector detector = std::get<1>(GetParam());
    const auto start = std::chrono::steady_clock::now();
    const TemporaryFolder folder("veloram_truth_");
    const GroundTruthMovie movie = movieCase.make(folder.path());

    int clicked = -1;
    PipelineOptions options;
    const std::optional<Click>& click = movieCase.click;
    if (click) {
        const int clickFrame =
            click->frame >= 0 ? click->frame : static_cast<int>(movie.faces.size()) - 1;
        options.afterAnalysedFrame = [&, clickFrame](int frame, Session& session) {
            if (frame == clickFrame) {
                const FaceQuad& box = movie.faces[clickFrame].at(0).box;
                const cv::Point2f centre = (box[0] + box[2]) * 0.5f;
                clicked = session.ToggleBlurAt(cv::Point(cvRound(centre.x), cvRound(centre.y)));
            }
        };
    }
    SaveCheck check;
    options.afterSave = [&](const std::string& saved, const CentroidTracker& tracker) {
        check = CheckSaved(saved, movie, tracker);
    };
    const PrivacyMeasure measure = MeasurePrivacy(
        movie, ChosenDetection(BuiltNetworks(), detector, DefaultThreshold(detector)), options);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    char row[200];
    if (click) {
        const bool astronaut = click->unmasked == Person::kAstronaut;
        std::snprintf(row, sizeof row,
                      "%-27s | %-10s | astronaut%s %d / %d, player%s %d / %d | %d | %.0f\n",
                      movieCase.id.c_str(), DetectorName(detector), astronaut ? " (unmasked)" : "",
                      measure.Visible(Person::kAstronaut), measure.Counted(Person::kAstronaut),
                      astronaut ? "" : " (unmasked)", measure.Visible(Person::kPlayer),
                      measure.Counted(Person::kPlayer), measure.frames, seconds);
    } else {
        std::snprintf(row, sizeof row, "%-27s | %-10s | %d / %d | %d | %.0f\n",
                      movieCase.id.c_str(), DetectorName(detector), measure.Visible(),
                      measure.Counted(), measure.frames, seconds);
    }
    std::string details = WrongRuns(measure, movie, click);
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
        // Faint boxes of the small-face network at the border, seen in two frames
        // running, open a track as a face cut by the border does: with them 9 boxes
        // where there were 2, and with both networks 23 where there were 10. The SSD
        // alone, unchanged, gives 2 to 4 from run to run; its limit stays.
        const int most = detector == Detector::SmallFace ? 9 : detector == Detector::Ssd ? 13 : 23;
        EXPECT_LE(boxes, most) << "more false faces than before";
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
    // The check judges a face by its upright box against the blur of its track's; a face
    // rolled by 25 degrees has a box far larger than the track's, so the roll's blurred
    // faces are reported (seen before the border work too). Its findings are printed.
    // Where faces were left showing (the known ones above) the check rightly finds them
    // when they lie in the frames it samples: its findings are printed, not judged.
    if (measure.Visible() == 0 && movieCase.id != "GroupRoll") {
        EXPECT_TRUE(check.findings.empty()) << "the check found faces in the saved movie";
    }
    if (click) {
        const Person other =
            click->unmasked == Person::kAstronaut ? Person::kPlayer : Person::kAstronaut;
        EXPECT_EQ(clicked, 1) << "the click hit no single track";
        EXPECT_EQ(measure.Visible(click->unmasked), measure.Counted(click->unmasked))
            << "the unmasked face was blurred";
        EXPECT_EQ(measure.Visible(other), 0) << "the face of the other scene was shown";
    } else {
        EXPECT_EQ(measure.Visible(), 0) << "masked faces were shown";
    }
}

// The detector every front end starts with on every movie; the two networks together,
// which must never hide less than either alone, on the group drifting in and out at the
// borders, where the SSD alone left 46 face-frames showing (on the shared 2 cores that
// one case takes about four minutes). VELORAM_EVERY_DETECTOR runs every choice on every
// movie, about ten times the time; veloram_detector_bench prints the same table.
const std::set<std::string> kBothMovies = {"DriftAtBorders"};

std::vector<TruthCase> Cases() {
    const bool every = std::getenv("VELORAM_EVERY_DETECTOR") != nullptr;
    std::vector<TruthCase> cases;
    for (const MovieCase& movie : Movies()) {
        cases.emplace_back(movie, kDefaultDetector);
        if (every) cases.emplace_back(movie, Detector::Ssd);
        if (every || kBothMovies.count(movie.id)) cases.emplace_back(movie, Detector::Both);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Movies, GroundTruthPrivacy, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TruthCase>& info) {
                             return std::get<0>(info.param).id + "_" +
                                    DetectorId(std::get<1>(info.param));
                         });
