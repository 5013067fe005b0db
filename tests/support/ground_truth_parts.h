// What the ground-truth movies are made of: stills whose face box is known, placed in
// a frame through an affine transform, and recorded frame by frame with their truth.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ground_truth.h"

namespace truth {

constexpr double kFps = 25.0;

struct Still {
    cv::Mat image;
    Person person;
    bool hasFace;
    cv::Rect2f face;  // in the still's pixels
};

// Head and shoulders of each person, and the first two seen in a mirror.
const Still& AstronautHead();
const Still& PlayerHead();
const Still& MirroredAstronautHead();
const Still& MirroredPlayerHead();
// Three people of the Megamind clip: a woman facing the camera, a man in glasses with
// his head tilted, and a dim, soft diner in the background.
const Still& WomanHead();
const Still& GlassesHead();
const Still& DinerHead();

cv::Point2d FaceCentre(const Still& still);

// Maps stillPoint onto framePoint, scaling the still by (scaleX, scaleY) and turning it
// counter-clockwise as seen by degrees around that point.
cv::Matx23d Place(cv::Point2d stillPoint, cv::Point2d framePoint, double scaleX, double scaleY,
                  double degrees = 0.0);

struct Placement {
    const Still* still;
    cv::Matx23d toFrame;
};

// What one frame shows: stills drawn in order over a grey backdrop.
struct Shot {
    std::vector<Placement> placements;
    std::string note;
};

// What the camera does to frame i's picture after the stills are drawn (light, noise);
// it moves nothing, so the true boxes stay.
using Develop = std::function<void(int, cv::Mat&)>;

extern const int kAvc1;
extern const int kMotionJpeg;

GroundTruthMovie Record(const std::string& name, const std::filesystem::path& path, int fourcc,
                        cv::Size size, int frames, const std::function<Shot(int)>& shotAt,
                        const Develop& develop = nullptr);

std::string Format(const char* pattern, double value);
std::string Format(const char* pattern, double a, double b);

// One person of a group: a head, its face's width in the frame, where the face's centre
// starts and how far it drifts each frame.
struct Member {
    const Still* head;
    double faceWidth;
    cv::Point2d start;
    cv::Point2d drift;
};

// The whole group in frame i, each face where its own drift has taken it.
Shot GroupShot(const std::vector<Member>& group, int i, cv::Point2d pan = {});

}  // namespace truth
