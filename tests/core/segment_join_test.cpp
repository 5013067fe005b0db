// Joining the segments of a split analysis: on scenes whose detections are known, the
// joined project must be the very project one run of the tracker over the whole movie
// makes, wherever the borders fall; and segments that are not one movie's whole
// analysis are refused.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "track/centroid_tracker.h"
#include "track/movie_stretch.h"
#include "document/project.h"
#include "document/segment_join.h"

namespace {

// At this rate StretchOverlap gives 25 frames, which the expected indices below depend on: a
// stretch from frame 60 is read from 35.
constexpr double kFps = 25.0;
const cv::Size kPicture(640, 480);

// A movie as the tracker sees it: the faces found in each frame, and its cuts.
struct Scene {
    std::string name;
    int frames = 0;
    std::set<int> cuts;
    // Must depend on the frame index alone: frames in an overlap are asked for by two segments,
    // and both have to see the same detections as the single run.
    std::function<std::vector<Detection>(int frame)> faces;
};

Detection At(int x, int y, int size = 60) {
    return {cv::Rect(x, y, size, size), 0.9f};
}

// The tracker over frames [from, to] as the analysis steps it, taking up from nothing.
CentroidTracker Track(const Scene& scene, int from, int to, std::vector<int>& cutsSeen) {
    CentroidTracker tracker;
    // The last argument is the frame before the first one updated, so -1 for a run from the
    // movie's start.
    tracker.Restore({}, 0, 0, from - 1);
    for (int frame = from; frame <= to; ++frame) {
        const int shotBefore = tracker.ShotStart();
        if (frame > 0 && scene.cuts.count(frame)) {
            // The old shot's tracks are closed before this frame's faces are handed over; the
            // other way round, a face in the same place after the cut could continue a track from
            // before it.
            tracker.CloseAtCut(frame);
        }
        tracker.Update(frame, scene.faces(frame));
        // A cut is noted when the tracker's shot start moves, not by copying scene.cuts, so the
        // list holds what the tracker itself took as a cut. The comparison spans both calls above,
        // and cuts in the overlap are noted too.
        if (tracker.ShotStart() != shotBefore) cutsSeen.push_back(frame);
    }
    return tracker;
}

// The movie's identity, the same for the single run and each segment, since the join refuses
// segments whose fingerprints differ. The callers fill in the frame count and the analysis.
Project Shell() {
    Project project;
    project.movie.path = "/movies/scene.mp4";
    project.movie.size = kPicture;
    project.movie.fps = kFps;
    project.movie.fingerprint = "sha256:scene";
    return project;
}

// The reference each join is compared with: one tracker over all frames, then corrected.
Project OneRun(const Scene& scene) {
    std::vector<int> cuts;
    CentroidTracker tracker = Track(scene, 0, scene.frames - 1, cuts);
    // Only the single run is corrected here. SegmentOf keeps its tracks uncorrected, so the joined
    // project can match this one only if JoinSegments brings about the same correction over the
    // whole movie.
    tracker.Correction(kPicture);
    Project project = Shell();
    project.movie.frames = scene.frames;
    project.analysis = {scene.frames, true, tracker.NextID(), tracker.ShotStart(),
                        tracker.Tracks()};
    return project;
}

// One segment's project, as an analysis of that stretch alone would leave it. The tracker starts
// up to an overlap before the stretch, so its tracks also hold faces from frames that belong to
// the previous segment.
Project SegmentOf(const Scene& scene, const Stretch& stretch) {
    ProjectSegment segment;
    segment.firstIndex = stretch.firstIndex;
    segment.lastIndex = stretch.lastIndex;
    segment.readFromIndex = std::max(stretch.firstIndex - StretchOverlap(kFps), 0);
    // A negative lastIndex means to the movie's end. A stretch planned beyond the end is cut back
    // to the last frame: for {200, 299} in 150 frames, last is 149 while reading would start at
    // 175, so the tracker steps no frame at all.
    const int last =
        stretch.lastIndex < 0 ? scene.frames - 1 : std::min(stretch.lastIndex, scene.frames - 1);
    segment.reachedEnd = last == scene.frames - 1;
    // Track also fills segment.cutIndices, so it has to run before the segment is copied into the
    // project below.
    const CentroidTracker tracker = Track(scene, segment.readFromIndex, last, segment.cutIndices);
    Project project = Shell();
    project.movie.frames = scene.frames;
    // The frame count is an index in the whole movie, one past the last frame read, and not the
    // stretch's own length.
    project.analysis = {last + 1, true, tracker.NextID(), tracker.ShotStart(), tracker.Tracks()};
    project.segment = segment;
    return project;
}

// The stretches that begin at each of starts (after the first, at 0).
std::vector<SegmentFile> Split(const Scene& scene, const std::vector<int>& starts) {
    std::vector<SegmentFile> segments;
    for (size_t i = 0; i <= starts.size(); ++i) {
        // Starts must be ascending and above 0. With {50, 100} the stretches are 0-49, 50-99 and
        // 100 to the end, whose last index is -1; no starts at all give one stretch over the whole
        // movie.
        const Stretch stretch{i == 0 ? 0 : starts[i - 1], i < starts.size() ? starts[i] - 1 : -1};
        // These names, counted from 1, are what the refusal cases below expect in the error's
        // detail.
        segments.push_back({"segment " + std::to_string(i + 1), SegmentOf(scene, stretch)});
    }
    return segments;
}

// The analysis, a line a track, its faces as a count and a sum: short enough to show
// where two differ.
std::string Tracks(const Project& project) {
    const ProjectAnalysis& analysis = project.analysis;
    std::string text = "frames " + std::to_string(analysis.frames) + " next " +
                       std::to_string(analysis.nextId) + " shot " +
                       std::to_string(analysis.shotStart) + "\n";
    for (const auto& [id, track] : analysis.tracks) {
        long sum = 0;
        for (const auto& [frame, face] : track.Faces()) {
            // Each part of the box has its own weight, so that swapping x with y, or width with
            // height, changes the sum as a rule. Faces marked as added count 13 more, which tells
            // a filled gap from a detected face.
            sum += frame * 7 + face.rect.x * 3 + face.rect.y * 5 + face.rect.width +
                   face.rect.height * 11 + (face.added ? 13 : 0);
        }
        const cv::Rect& box = track.Box();
        text += "track " + std::to_string(id) + ": frames " +
                std::to_string(track.Faces().begin()->first) + "-" +
                std::to_string(track.Faces().rbegin()->first) + " (" +
                std::to_string(track.Faces().size()) + ", sum " + std::to_string(sum) + ") shot " +
                std::to_string(track.ShotStart()) + "-" + std::to_string(track.ShotEnd()) +
                " held " + std::to_string(track.HeldUntil()) +
                (track.Closed() ? " closed" : " open") + " missed " +
                std::to_string(track.Missed()) + " at " + std::to_string(box.x) + "," +
                std::to_string(box.y) + "\n";
    }
    return text;
}

// Later tests pick scenes by position: the first, the second, and the third for its cut at 70. Add
// new scenes at the end, or adjust those tests.
std::vector<Scene> Scenes() {
    std::vector<Scene> scenes;
    scenes.push_back({"a face crossing the picture", 150, {}, [](int f) {
                          return std::vector<Detection>{At(10 + 3 * f, 200)};
                      }});
    scenes.push_back(
        {"two faces passing each other", 150, {}, [](int f) {
             // The faces pass near frame 76, where the boxes span 125-185 and 180-240 in height,
             // so they overlap by a few pixels and the tracker has to keep the two apart.
             return std::vector<Detection>{At(40 + 3 * f, 100 + f / 3), At(500 - 3 * f, 180)};
         }});
    // The same place before and after a cut: two people, never one track.
    scenes.push_back({"a cut to another face in the same place", 150, {70}, [](int f) {
                          return std::vector<Detection>{
                              At(f < 70 ? 200 : 210, 150, f < 70 ? 60 : 70)};
                      }});
    // Missed for a few frames at a time: gaps the correction fills, wherever the border.
    scenes.push_back({"a face the detector misses now and then", 150, {}, [](int f) {
                          // Four frames in each seventeen are missed, 13 to 16 first. Frame 149 is
                          // one of them, so the movie also ends during a miss.
                          if (f % 17 > 12) return std::vector<Detection>{};
                          return std::vector<Detection>{At(100 + 2 * f, 120)};
                      }});
    // Held open after it leaves, then closed: the tracker's misses across a border.
    scenes.push_back({"a face that goes and another that comes", 150, {}, [](int f) {
                          std::vector<Detection> faces;
                          // The picture is empty from frame 60 to 94. Those 35 frames are more
                          // than the 25 of the overlap, so a segment can begin without having seen
                          // the first face.
                          if (f < 60) faces.push_back(At(300 + 4 * f, 200));
                          if (f >= 95) faces.push_back(At(20 + 2 * (f - 95), 50, 80));
                          return faces;
                      }});
    // Out through the right border: the correction carries it out of the picture.
    scenes.push_back({"a face leaving through the border and two cuts", 150, {40, 110}, [](int f) {
                          std::vector<Detection> faces;
                          // By frame 89 the box spans 597-657, past the picture's 640 pixels.
                          // Nothing is found from 90 until the cut at 110.
                          if (f >= 40 && f < 90) faces.push_back(At(450 + 3 * (f - 40), 300));
                          if (f < 40 || f >= 110) faces.push_back(At(100, 100 + (f % 40)));
                          return faces;
                      }});
    // Four faces whose paths cross, some near each other, one coming and going.
    scenes.push_back({"four faces crossing paths", 150, {100}, [](int f) {
                          std::vector<Detection> faces{At(20 + 4 * f, 100), At(600 - 4 * f, 130),
                                                       At(300, 20 + 2 * f, 50)};
                          // The fourth face shows in frames 30-59 and 90-119, so the cut at 100
                          // falls within its second visit.
                          if ((f / 30) % 2 == 1) faces.push_back(At(50 + f, 350, 70));
                          return faces;
                      }});
    return scenes;
}

// GoogleTest finds this overload through the namespace of Scene and prints the name for a failing
// parameter instead of the object's bytes.
void PrintTo(const Scene& scene, std::ostream* out) {
    *out << scene.name;
}

class JoinLikeOneRun : public ::testing::TestWithParam<Scene> {};

TEST_P(JoinLikeOneRun, WhereverTheBordersFall) {
    const Scene& scene = GetParam();
    const std::string one = Tracks(OneRun(scene));
    // Two segments, the border at every frame; then three and five, evenly.
    std::vector<std::vector<int>> splits;
    for (int border = 1; border < scene.frames; ++border) splits.push_back({border});
    for (const int count : {3, 5}) {
        std::vector<int> starts;
        for (const Stretch& stretch : PlanStretches(scene.frames, count)) {
            // Split adds the stretch at 0 itself, so only the later starts are passed: 50 and 100
            // for three stretches, 30, 60, 90 and 120 for five.
            if (stretch.firstIndex > 0) starts.push_back(stretch.firstIndex);
        }
        splits.push_back(starts);
    }
    for (const std::vector<int>& starts : splits) {
        std::string borders;
        for (const int start : starts) borders += " " + std::to_string(start);
        const Project joined = JoinSegments(Split(scene, starts));
        // Stops at the first split that differs, whose borders the message gives. The text covers
        // ids, the next id, shots and misses, so tracks that are merely alike under other numbers
        // do not pass.
        ASSERT_EQ(Tracks(joined), one) << "stretches starting at frames" << borders;
        EXPECT_FALSE(joined.segment.has_value());
        EXPECT_EQ(joined.analysis.frames, scene.frames);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, JoinLikeOneRun, ::testing::ValuesIn(Scenes()),
                         [](const ::testing::TestParamInfo<Scene>& info) {
                             std::string name;
                             for (const char c : info.param.name) {
                                 // GoogleTest allows no spaces in a parameter's name, so only
                                 // letters and digits are kept. Scene names must still differ from
                                 // each other after that.
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             }
                             return name;
                         });

TEST(JoinSegments, TakesTheSegmentsInAnyOrder) {
    const Scene scene = Scenes().front();
    std::vector<SegmentFile> segments = Split(scene, {50, 100});
    std::swap(segments.front(), segments.back());
    EXPECT_EQ(Tracks(JoinSegments(segments)), Tracks(OneRun(scene)));
}

TEST(JoinSegments, RefusesWhatIsNotOneMovieWhole) {
    const Scene scene = Scenes().front();
    // Each case gets its own fresh split into frames 0-49, 50-99 and 100 to the end, with a single
    // change, so no case sees another's damage.
    const auto with = [&](const std::function<void(std::vector<SegmentFile>&)>& change) {
        std::vector<SegmentFile> segments = Split(scene, {50, 100});
        change(segments);
        return segments;
    };
    struct Case {
        std::string name;
        std::vector<SegmentFile> segments;
        JoinError::Kind kind;
        std::string detail;
    };
    // Details give either a segment's name or frames counted from 1, so the missing stretch 50-99
    // reads "51-100". Settings are held against the first segment's: changing the margin of
    // segment 1 therefore names segment 2 as the one that differs.
    const std::vector<Case> cases = {
        {"a whole movie's project", with([](auto& s) { s[1].project.segment.reset(); }),
         JoinError::Kind::NotSegment, "segment 2"},
        {"another movie", with([](auto& s) { s[2].project.movie.fingerprint = "sha256:other"; }),
         JoinError::Kind::OtherMovie, "segment 3"},
        {"another threshold", with([](auto& s) { s[1].project.settings.threshold = 0.7; }),
         JoinError::Kind::OtherSettings, "segment 2"},
        {"another margin", with([](auto& s) { s[0].project.settings.margin = BlurMargin::Wide; }),
         JoinError::Kind::OtherSettings, "segment 2"},
        {"a stretch missing", with([](auto& s) { s.erase(s.begin() + 1); }), JoinError::Kind::Gap,
         "51-100"},
        {"the start missing", with([](auto& s) { s.erase(s.begin()); }), JoinError::Kind::Gap,
         "1-50"},
        {"the end missing", with([](auto& s) { s.pop_back(); }), JoinError::Kind::GapToEnd, "101"},
        {"one stretch twice", with([](auto& s) { s.push_back(s[1]); }), JoinError::Kind::Twice,
         "51-100"},
        {"an analysis stopped", with([](auto& s) { s[1].project.analysis.complete = false; }),
         JoinError::Kind::Unfinished, "segment 2"},
        {"nothing", {}, JoinError::Kind::GapToEnd, "1"},
    };
    for (const Case& c : cases) {
        try {
            JoinSegments(c.segments);
            // Reached only when the join accepted the segments; without it such a case would pass
            // unnoticed.
            ADD_FAILURE() << c.name << ": joined";
        } catch (const JoinError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name;
            EXPECT_EQ(error.detail(), c.detail) << c.name;
        }
    }
}

TEST(JoinSegments, LeavesOutAStretchPlannedPastTheMoviesEnd) {
    const Scene scene = Scenes().front();
    std::vector<SegmentFile> segments = Split(scene, {100});
    segments.push_back({"past the end", SegmentOf(scene, {200, 299})});
    EXPECT_EQ(Tracks(JoinSegments(segments)), Tracks(OneRun(scene)));
}

TEST(JoinSegments, EndsTheMovieWhereAStretchFoundNothingOfItsOwn) {
    // The frame after the first stretch could not be read, so that stretch did not say
    // the movie ends; the next found nothing at its first frame.
    const Scene scene = Scenes()[1];
    // The border is one past the last index, 149, so the second stretch reads only overlap frames,
    // 125-149, and has none of its own.
    std::vector<SegmentFile> segments = Split(scene, {scene.frames});
    segments[0].project.segment->reachedEnd = false;
    const Project joined = JoinSegments(segments);
    EXPECT_EQ(joined.analysis.frames, scene.frames);
    EXPECT_EQ(Tracks(joined), Tracks(OneRun(scene)));
}

TEST(SegmentProject, ComesBackAsWrittenAndIsNotOpenedAsAWholeMovie) {
    const Project segment = SegmentOf(Scenes()[2], {60, 119});
    const std::string text = ProjectJson(segment);
    // Version 2 marks a segment's project and version 1 a whole movie's.
    EXPECT_NE(text.find("\"version\": 2"), std::string::npos);
    const Project read = ParseProject(text);
    ASSERT_TRUE(read.segment);
    EXPECT_EQ(read.segment->firstIndex, 60);
    EXPECT_EQ(read.segment->lastIndex, 119);
    EXPECT_EQ(read.segment->readFromIndex, 35);
    // The cut at 70 is the scene's only one and lies within the frames read, 35-119.
    EXPECT_EQ(read.segment->cutIndices, std::vector<int>{70});
    // Writing the parsed project again must give the same text, which also covers fields not
    // compared one by one above.
    EXPECT_EQ(ProjectJson(read), text);
    EXPECT_THROW(CheckWholeMovie(read, "part.veloram"), ProjectError);
    EXPECT_NO_THROW(CheckWholeMovie(OneRun(Scenes()[2]), "whole.veloram"));

    // A version that does not match what the file holds is damaged.
    std::string whole = ProjectJson(OneRun(Scenes()[2]));
    // The 12 characters replaced are exactly the key, colon, space and digit. Here a whole movie
    // claims to be a segment; below, a segment claims to be a whole movie.
    whole.replace(whole.find("\"version\": 1"), 12, "\"version\": 2");
    std::string stripped = text;
    stripped.replace(stripped.find("\"version\": 2"), 12, "\"version\": 1");
    for (const std::string& damaged : {whole, stripped}) {
        try {
            ParseProject(damaged);
            ADD_FAILURE() << "read";
        } catch (const ProjectError& error) {
            EXPECT_EQ(error.kind(), ProjectError::Kind::Damaged);
        }
    }
}

TEST(PlanStretches, CoverTheMovieAndTheLastRunsToItsEnd) {
    struct Case {
        int frames, count;
        std::vector<Stretch> stretches;
    };
    const std::vector<Case> cases = {
        {300, 3, {{0, 99}, {100, 199}, {200, -1}}},
        {10, 4, {{0, 1}, {2, 4}, {5, 6}, {7, -1}}},
        {2, 5, {{0, 0}, {1, -1}}},  // no stretch without a frame
        {0, 4, {{0, -1}}},          // a length the movie does not tell
        {100000, 1, {{0, -1}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlanStretches(c.frames, c.count), c.stretches) << c.frames << " in " << c.count;
    }
    EXPECT_EQ(StretchOverlap(25), 25);
    EXPECT_EQ(StretchOverlap(59.94), 60);
    // The overlap is about a second of frames, but at low rates it does not fall with the rate: 8
    // frames a second still gives 21.
    EXPECT_EQ(StretchOverlap(8), 21) << "every track open at a border is seen in the overlap";
}

}  // namespace
