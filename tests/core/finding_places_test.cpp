// The check's findings grouped into the faces they are, so nobody reads one entry per
// frame checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "review/finding_places.h"

namespace {

// A finding at frame of a 25 frames/s movie.
CheckFinding At(int frame, cv::Rect box, float confidence = 0.8f) {
    CheckFinding finding;
    finding.frame = frame;
    // The time is derived from the frame, so the two agree: frame 14 becomes 0.56 s. Fields not
    // set here, such as besideTrack, keep their defaults.
    finding.seconds = frame / 25.0;
    finding.box = box;
    finding.confidence = confidence;
    return finding;
}

}  // namespace

// The cases pin where one place ends and the next begins. A face panned by 57 pixels between
// checks no longer overlaps its 40-pixel box, yet stays one place. In the crowd the neighbours are
// only 45 pixels apart and frame 14 lists them in swapped order, so pairing by list order would
// mix them up. The newcomer is listed before the face found again, but must not take its place:
// the box at the old spot fits better.
TEST(FindingPlaces, GroupsAFaceOverTimeAndKeepsDifferentFacesApart) {
    const cv::Rect face(100, 100, 40, 40);
    const cv::Rect beside(300, 100, 40, 40);
    const struct {
        const char* name;
        std::vector<CheckFinding> findings;
        // The numbers are indexes into findings, not frames: {1, 0} means the second finding, at
        // frame 0, comes before the first, at frame 20.
        std::vector<std::vector<int>> places;  // ranked, each in frame order
    } cases[] = {
        {"one face in every frame checked", {At(0, face), At(10, face), At(20, face)}, {{0, 1, 2}}},
        {"one face moving",
         {At(0, face), At(5, face + cv::Point(20, 0)), At(10, face + cv::Point(40, 0))},
         {{0, 1, 2}}},
        {"two faces side by side",
         {At(0, face), At(0, beside), At(10, face), At(10, beside)},
         {{0, 2}, {1, 3}}},
        {"one face panned past further than its width between frames checked",
         {At(0, face), At(14, face + cv::Point(57, 8)), At(28, face + cv::Point(114, 16))},
         {{0, 1, 2}}},
        {"a crowd: neighbours keep their own places",
         {At(0, face), At(0, face + cv::Point(45, 0)), At(14, face + cv::Point(45, 0)),
          At(14, face)},
         {{0, 3}, {1, 2}}},
        {"a newcomer beside a face found again",
         {At(0, face), At(14, face + cv::Point(60, 0)), At(14, face)},
         {{0, 2}, {1}}},
        {"near, but of another size",
         {At(0, face), At(14, cv::Rect(150, 100, 80, 80))},
         {{0}, {1}}},
        {"one place, far apart in time", {At(0, face), At(100, face)}, {{0}, {1}}},
        {"in the list out of frame order", {At(20, face), At(0, face)}, {{1, 0}}},
        {"the longest first, then the clearest",
         {At(0, beside, 0.6f), At(0, face, 0.9f), At(50, cv::Rect(500, 300, 40, 40), 0.7f),
          At(60, face, 0.9f)},
         {{1}, {3}, {2}, {0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<int>> places;
        for (const FindingPlace& place : FindingPlaces(c.findings))
            places.push_back(place.findings);
        // The comparison is exact, so both the ranking of the places and the order within each one
        // count.
        EXPECT_EQ(places, c.places);
    }
}

// Likely faces are said, and listed first: found in two frames, once clearly, or beside
// a face the analysis tracked; a faint box seen once is not.
TEST(FindingPlaces, SaysWhichAreLikelyFacesAndListsThemFirst) {
    const cv::Rect face(100, 100, 40, 40);
    // Far enough from face, 300 pixels to the right, that findings on the two never share a place.
    const cv::Rect other(400, 100, 40, 40);
    // At 0.55 and seen once, this box would be faint by itself, so only the flag set below can
    // make it a likely face.
    CheckFinding besideTrack = At(30, other, 0.55f);
    besideTrack.besideTrack = true;
    const struct {
        const char* name;
        std::vector<CheckFinding> findings;
        std::vector<bool> likely;  // of the places, ranked
    } cases[] = {
        {"a faint box once", {At(0, face, 0.6f)}, {false}},
        {"a clear box once", {At(0, face, 0.85f)}, {true}},
        {"a faint box in two frames", {At(0, face, 0.55f), At(10, face, 0.55f)}, {true}},
        {"beside a track, listed before a clearer faint box",
         {At(0, face, 0.7f), besideTrack},
         {true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<FindingPlace> places = FindingPlaces(c.findings);
        std::vector<bool> likely;
        for (const FindingPlace& place : places) likely.push_back(place.likely);
        EXPECT_EQ(likely, c.likely);
        // The count must agree with the flags: {true, false} gives 1.
        EXPECT_EQ(LikelyFaces(places),
                  static_cast<int>(std::count(likely.begin(), likely.end(), true)));
    }
    // The flags alone do not tell which finding leads. Finding 1 must come first although its 0.55
    // is below the 0.7 of finding 0 and it appears later in the movie.
    const std::vector<FindingPlace> ranked = FindingPlaces({At(0, face, 0.7f), besideTrack});
    EXPECT_EQ(ranked.front().findings, std::vector<int>{1});
}
