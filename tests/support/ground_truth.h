// Movies whose true face boxes are known in every frame, because the test moved the
// still pictures itself: each frame is a still (or several) drawn through an affine
// transform, and the still's face box goes through the same transform.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

// A face box after the transform: corners in the still's order top-left, top-right,
// bottom-right, bottom-left, so a rolled face is exact.
using FaceQuad = std::array<cv::Point2f, 4>;

// Whose face it is, so a test can tell two faces at the same place apart.
enum class Person { kAstronaut, kPlayer, kWoman, kGlasses, kDiner };

struct TrueFace {
    Person person;
    FaceQuad box;
};

struct GroundTruthMovie {
    std::string name;
    std::filesystem::path path;
    // Degrees a player turns the stored picture clockwise to show it (its rotation tag).
    int displayRotation = 0;
    // Size of the picture as shown.
    cv::Size displaySize;
    // Per frame: the faces in the picture as shown, and what the frame shows.
    std::vector<std::vector<TrueFace>> faces;
    std::vector<std::string> notes;
};

// Whether a box found in a frame lies on one of its true faces: its centre inside one.
bool OnTrueFace(const cv::Rect& box, const std::vector<TrueFace>& faces);

// Each maker writes its movie into folder (25 fps) and returns its truth.

// The face pans out through the top, bottom, left and right edges, back in after each.
GroundTruthMovie MakeEdgePanMovie(const std::filesystem::path& folder);
// The whole picture rolls to +25 and -25 degrees around its centre.
GroundTruthMovie MakeRollMovie(const std::filesystem::path& folder);
// From a face filling most of the height down to a face about 40 pixels wide.
GroundTruthMovie MakeZoomMovie(const std::filesystem::path& folder);
// A head crosses the whole picture in 0.6 s, three times (an AVI with Motion JPEG).
GroundTruthMovie MakeFastCrossingMovie(const std::filesystem::path& folder);
// The picture stretched 1.3 times wider than high, drifting slowly.
GroundTruthMovie MakeStretchedMovie(const std::filesystem::path& folder);
// A cut from the astronaut to the football player's face at the same place and size.
GroundTruthMovie MakeCutMovie(const std::filesystem::path& folder);
// A movie stored turned, with a rotation tag (90, 180 or 270, clockwise) that shows it
// upright; portrait or landscape as shown.
GroundTruthMovie MakeRotationTaggedMovie(const std::filesystem::path& folder, int displayRotation,
                                         bool portrait);
// The astronaut's suit and helmet panning by, with no face anywhere.
GroundTruthMovie MakeFacelessMovie(const std::filesystem::path& folder);
// A 1280 x 720 wide shot of six people with faces 20 to 26 pixels wide, some mirrored,
// drifting slowly.
GroundTruthMovie MakeSmallFacesMovie(const std::filesystem::path& folder);
// A 3840 x 2160 group of six with faces 86 to 97 pixels wide, drifting slowly; 25 frames.
GroundTruthMovie MakeFourKGroupMovie(const std::filesystem::path& folder);
// A 1920 x 1080 crowd of 48 faces 27 to 33 pixels wide, drifting slowly; 30 frames.
GroundTruthMovie MakeCrowdMovie(const std::filesystem::path& folder);
// A 1280 x 720 zoom out from one face filling the picture's height (480 px wide) to a
// group of four with faces about 60 pixels wide; 3 s.
GroundTruthMovie MakeCloseUpToGroupMovie(const std::filesystem::path& folder);
// A 1280 x 720 wide shot of a room, five faces 34 to 50 pixels wide in a slow pan,
// underexposed and flat (mean about 25 of 255, 46 grey levels in all) with strong,
// fresh sensor noise in every frame.
GroundTruthMovie MakeDimGrainyMovie(const std::filesystem::path& folder);
// A slow camera move over a group of four: faces leave through the left, top, right and
// bottom border, 3 to 4 s for each exit, and come back in as slowly in between.
GroundTruthMovie MakeSlowExitsMovie(const std::filesystem::path& folder);

// Groups at the picture's border (border_movies.cpp), 1280 x 720:
// five people cut by the four borders from the first frame on, held there for 5 s while
// they sway between a third and three quarters inside;
GroundTruthMovie MakeHeldAtBordersMovie(const std::filesystem::path& folder);
// six people drifting in and out through every border under a wandering camera, cut in
// the first frame and again right after a cut to another shot;
GroundTruthMovie MakeDriftAtBordersMovie(const std::filesystem::path& folder);
// five people in a row leaving slowly through the top until only mouths and chins are in;
GroundTruthMovie MakeTopExitMovie(const std::filesystem::path& folder);
// six people, two cut by the top border, the camera rolling to +25 and -25 degrees.
GroundTruthMovie MakeGroupRollMovie(const std::filesystem::path& folder);

// Every maker above by a short name (EdgePan, Cut, Portrait90, Crowd1080p, ...), for
// the benchmarks that run some or all of them.
using GroundTruthMaker = std::function<GroundTruthMovie(const std::filesystem::path& folder)>;
const std::map<std::string, GroundTruthMaker>& GroundTruthMakers();

// Reads a movie's frames upright, as a player shows them, whatever the reader library
// does with rotation tags: the stored picture, turned by the movie's known rotation.
class DisplayedFrames {
public:
    explicit DisplayedFrames(const GroundTruthMovie& movie);
    // False at the end of the movie.
    bool Read(cv::Mat& frame);

private:
    cv::VideoCapture m_capture;
    int m_rotation;
};

// The picture turned clockwise by 0, 90, 180 or 270 degrees.
cv::Mat TurnClockwise(const cv::Mat& picture, int degrees);
