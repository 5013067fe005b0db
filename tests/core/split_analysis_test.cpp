// One movie's analysis split over machines and joined, measured on movies whose true
// faces are known: every face stays hidden, each face has as many tracks as in one
// run of the whole movie, and the frames the save blurs differently from that run are
// named. VELORAM_EVERY_SPLIT_MOVIE=1 measures every ground-truth movie, not the few the
// suite takes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "bundled_networks.h"
#include "detect/detection_pipeline.h"
#include "common/face_records.h"
#include "ground_truth.h"
#include "track/movie_stretch.h"
#include "privacy_measure.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

const char* const kArchive = VELORAM_RESOURCE_DIR "/rsrc.dat";

// Faces that move all the time, a cut, and faces that leave through every border.
const std::set<std::string> kSuiteMovies = {"FastCrossing", "Cut", "EdgePan"};
// The cut movie cuts at this frame: one border lies in the overlap read before it.
constexpr int kCutFrame = 40;

// Which true face a track follows most often (its person, and its place in each
// frame's list, as 100 * person + place); -1 for a track of something else.
int FaceOf(const Centroid& track, const GroundTruthMovie& movie) {
    std::map<int, int> votes;
    for (const auto& [frame, face] : track.Faces()) {
        if (face.added || frame >= static_cast<int>(movie.faces.size())) continue;
        int best = -1;
        double bestOverlap = 0.3;
        const std::vector<TrueFace>& truth = movie.faces[static_cast<size_t>(frame)];
        for (size_t k = 0; k < truth.size(); ++k) {
            const std::vector<cv::Point2f> corners(truth[k].box.begin(), truth[k].box.end());
            const double overlap = OverlapOverUnion(face.rect, cv::boundingRect(corners));
            if (overlap > bestOverlap) {
                bestOverlap = overlap;
                best = 100 * static_cast<int>(truth[k].person) + static_cast<int>(k);
            }
        }
        ++votes[best];
    }
    int face = -1, most = 0;
    for (const auto& [k, count] : votes) {
        if (count > most) std::tie(face, most) = std::tie(k, count);
    }
    return face;
}

std::map<int, int> TracksPerFace(const CentroidTracker& tracker, const GroundTruthMovie& movie) {
    std::map<int, int> tracks;
    for (const auto& [id, track] : tracker.Tracks()) ++tracks[FaceOf(track, movie)];
    return tracks;
}

// How many faces have one track, two, ..., and how many tracks follow no face.
std::string Counts(const std::map<int, int>& tracks) {
    std::map<int, int> faces;
    for (const auto& [face, count] : tracks) {
        if (face >= 0) ++faces[count];
    }
    std::string text;
    for (const auto& [count, many] : faces) {
        text += (text.empty() ? "" : ", ") + std::to_string(many) +
                (many == 1 ? " face" : " faces") + " with " + std::to_string(count) +
                (count == 1 ? " track" : " tracks");
    }
    const auto other = tracks.find(-1);
    if (other != tracks.end()) {
        text += (text.empty() ? "" : ", ") + std::to_string(other->second) + " other";
    }
    return text.empty() ? "no tracks" : text;
}

// The boxes the save blurs in each frame.
std::map<int, std::multiset<std::vector<int>>> Blurred(const CentroidTracker& tracker) {
    std::map<int, std::multiset<std::vector<int>>> boxes;
    for (const auto& [id, track] : tracker.Tracks()) {
        if (!track.Blurred()) continue;
        for (const auto& [frame, face] : track.Faces()) {
            boxes[frame].insert({face.rect.x, face.rect.y, face.rect.width, face.rect.height});
        }
    }
    return boxes;
}

// Frames (from 1) the two runs blur differently, as runs "12-20, 31".
std::string DifferentFrames(const CentroidTracker& one, const CentroidTracker& split) {
    const auto a = Blurred(one), b = Blurred(split);
    std::set<int> frames;
    for (const auto& [frame, boxes] : a) {
        const auto other = b.find(frame);
        if (other == b.end() || other->second != boxes) frames.insert(frame);
    }
    for (const auto& [frame, boxes] : b) {
        if (!a.count(frame)) frames.insert(frame);
    }
    std::string text;
    for (auto it = frames.begin(); it != frames.end();) {
        auto end = std::next(it);
        int last = *it;
        while (end != frames.end() && *end == last + 1) last = *end++;
        text += (text.empty() ? "" : ", ") + std::to_string(*it + 1) +
                (last != *it ? "-" + std::to_string(last + 1) : "");
        it = end;
    }
    return text.empty() ? "none" : text;
}

struct Split {
    std::string name;
    std::vector<int> starts;  // of the second and later stretches
};

std::vector<Split> Splits(const std::string& id, int frames) {
    std::vector<Split> splits;
    for (const int count : {2, 3, 5}) {
        Split split{std::to_string(count) + " segments", {}};
        for (const Stretch& stretch : PlanStretches(frames, count)) {
            if (stretch.firstIndex > 0) split.starts.push_back(stretch.firstIndex);
        }
        splits.push_back(split);
    }
    if (id == "Cut") splits.push_back({"border 5 frames after the cut", {kCutFrame + 5}});
    return splits;
}

class SplitAnalysis : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!fs::exists(kArchive)) GTEST_SKIP() << "no model archive at " << kArchive;
    }
    static void TearDownTestSuite() {
        if (!table_.empty()) std::printf("\n%s", table_.c_str());
        table_.clear();
    }
    static std::string table_;
};

std::string SplitAnalysis::table_;

TEST_P(SplitAnalysis, HidesEveryFaceWithTheTracksOfOneRun) {
    const TemporaryFolder folder("veloram_split_");
    const GroundTruthMovie movie = GroundTruthMakers().at(GetParam())(folder.path());
    const FaceDetection detection =
        ChosenDetection(BuiltNetworks(), kDefaultDetector, DefaultThreshold(kDefaultDetector));

    CentroidTracker oneRun;
    PipelineOptions whole;
    whole.afterSave = [&](const std::string&, const CentroidTracker& tracker) { oneRun = tracker; };
    const PrivacyMeasure first = MeasurePrivacy(movie, detection, whole);
    const std::map<int, int> expected = TracksPerFace(oneRun, movie);
    char row[400];
    std::snprintf(row, sizeof row, "%-27s | one run      | %d / %d | %s\n", movie.name.c_str(),
                  first.Visible(), first.Counted(), Counts(expected).c_str());
    table_ += row;

    for (const Split& split : Splits(GetParam(), static_cast<int>(movie.faces.size()))) {
        CentroidTracker joined;
        PipelineOptions options;
        options.segmentStarts = split.starts;
        options.afterSave = [&](const std::string&, const CentroidTracker& tracker) {
            joined = tracker;
        };
        const PrivacyMeasure measure = MeasurePrivacy(movie, detection, options);
        const std::map<int, int> tracks = TracksPerFace(joined, movie);
        std::string borders;
        for (const int start : split.starts) borders += " " + std::to_string(start + 1);
        std::snprintf(row, sizeof row,
                      "%-27s | %-12s | %d / %d | %s | borders at%s | frames "
                      "blurred otherwise: %s\n",
                      "", split.name.c_str(), measure.Visible(), measure.Counted(),
                      Counts(tracks).c_str(), borders.c_str(),
                      DifferentFrames(oneRun, joined).c_str());
        table_ += row;
        EXPECT_EQ(measure.Visible(), 0) << split.name << ": faces shown";
        EXPECT_EQ(measure.exportedFrames, static_cast<int>(movie.faces.size())) << split.name;
        EXPECT_EQ(tracks, expected)
            << split.name << ": " << Counts(tracks) << " against one run's " << Counts(expected);
    }
}

std::vector<std::string> Movies() {
    const bool every = std::getenv("VELORAM_EVERY_SPLIT_MOVIE") != nullptr;
    std::vector<std::string> ids;
    for (const auto& [id, make] : GroundTruthMakers()) {
        if (every || kSuiteMovies.count(id)) ids.push_back(id);
    }
    return ids;
}

INSTANTIATE_TEST_SUITE_P(Movies, SplitAnalysis, ::testing::ValuesIn(Movies()));

}  // namespace
