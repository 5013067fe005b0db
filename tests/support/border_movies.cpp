// Ground-truth movies of groups at the picture's border, as people film them: faces
// cut by a border and staying there, drifting in and out, cut in the first frame and
// after a cut, leaving through the top with mouth and chin still in, and a roll.
#include <cmath>
#include <string>
#include <vector>

#include "ground_truth.h"
#include "ground_truth_parts.h"

namespace fs = std::filesystem;
using namespace truth;

namespace {

const cv::Size kPicture(1280, 720);

enum class Border { kLeft, kTop, kRight, kBottom };

// A face of this width cut by a border with this share of it (across the border)
// inside the picture; along the border it sits at along (0 to 1).
struct CutFace {
    const Still* head;
    double faceWidth;
    Border border;
    double along;
};

double FaceHeight(const CutFace& face) {
    return face.faceWidth * face.head->face.height / face.head->face.width;
}

// Where the face's centre is when share of it is inside, plus a shake.
cv::Point2d CutCentre(const CutFace& face, double share, cv::Point2d shake) {
    const double w = face.faceWidth;
    const double h = FaceHeight(face);
    cv::Point2d at;
    switch (face.border) {
    case Border::kLeft:
        at = {share * w - w / 2, face.along * kPicture.height};
        break;
    case Border::kTop:
        at = {face.along * kPicture.width, share * h - h / 2};
        break;
    case Border::kRight:
        at = {kPicture.width - share * w + w / 2, face.along * kPicture.height};
        break;
    case Border::kBottom:
        at = {face.along * kPicture.width, kPicture.height - share * h + h / 2};
        break;
    }
    return at + shake;
}

Placement Put(const Still* head, double faceWidth, cv::Point2d centre, double degrees = 0.0) {
    const double scale = faceWidth / head->face.width;
    return {head, Place(FaceCentre(*head), centre, scale, scale, degrees)};
}

// A hand-held camera's small shake: a few pixels, a couple of times a second.
cv::Point2d Shake(int i, double phase) {
    const double t = i / kFps;
    return {3.0 * std::sin(2 * CV_PI * 1.7 * t + phase),
            2.0 * std::sin(2 * CV_PI * 2.3 * t + phase)};
}

}  // namespace

GroundTruthMovie MakeHeldAtBordersMovie(const fs::path& folder) {
    // Five people, each cut by a border from the first frame on and staying there for
    // the whole 5 s, swaying slowly between a third and three quarters inside: the woman
    // cut at the eyes by the top, the astronaut at the cheek by the left, the man in
    // glasses by the right, the player at the eyes by the bottom, the diner by the left.
    const std::vector<CutFace> faces = {
        {&WomanHead(), 110, Border::kTop, 0.35},     {&AstronautHead(), 120, Border::kLeft, 0.3},
        {&GlassesHead(), 130, Border::kRight, 0.55}, {&PlayerHead(), 90, Border::kBottom, 0.6},
        {&DinerHead(), 70, Border::kLeft, 0.8},
    };
    constexpr int kFrames = 125;
    return Record("held at the borders", folder / "held_at_borders.mp4", kAvc1, kPicture, kFrames,
                  [&](int i) {
                      Shot shot;
                      for (std::size_t k = 0; k < faces.size(); ++k) {
                          const double phase = 1.3 * static_cast<double>(k);
                          const double share =
                              0.54 + 0.21 * std::sin(2 * CV_PI * i / 100.0 + phase);
                          const CutFace& face = faces[k];
                          shot.placements.push_back(Put(face.head, face.faceWidth,
                                                        CutCentre(face, share, Shake(i, phase))));
                      }
                      shot.note = Format("%.2f s in", i / kFps);
                      return shot;
                  });
}

GroundTruthMovie MakeDriftAtBordersMovie(const fs::path& folder) {
    // A hand-held camera wandering over a group of six near the picture's edges, so that
    // faces drift in and out through every border for seconds; the first frame cuts a
    // face at the left border in half. At 3 s a cut to another shot of them, where the
    // faces are cut by the borders from its first frame.
    constexpr int kFrames = 150;
    constexpr int kCut = 75;
    const std::vector<CutFace> first = {
        {&AstronautHead(), 100, Border::kLeft, 0.45},
        {&WomanHead(), 95, Border::kTop, 0.6},
        {&GlassesHead(), 110, Border::kRight, 0.35},
        {&PlayerHead(), 80, Border::kBottom, 0.3},
        {&MirroredAstronautHead(), 70, Border::kBottom, 0.75},
        {&DinerHead(), 60, Border::kTop, 0.2},
    };
    const std::vector<CutFace> second = {
        {&GlassesHead(), 90, Border::kLeft, 0.5},
        {&PlayerHead(), 75, Border::kTop, 0.45},
        {&WomanHead(), 120, Border::kRight, 0.6},
        {&AstronautHead(), 85, Border::kBottom, 0.55},
        {&MirroredPlayerHead(), 65, Border::kRight, 0.15},
        {&DinerHead(), 55, Border::kBottom, 0.15},
    };
    return Record(
        "drift at the borders", folder / "drift_at_borders.mp4", kAvc1, kPicture, kFrames,
        [&](int i) {
            const bool before = i < kCut;
            const std::vector<CutFace>& faces = before ? first : second;
            const double t = (before ? i : i - kCut) / kFps;
            // The camera's wander: each face goes from a fifth to four fifths inside.
            Shot shot;
            for (std::size_t k = 0; k < faces.size(); ++k) {
                const double phase = 0.9 * static_cast<double>(k) + (before ? 0.0 : 2.0);
                const double share = 0.5 + 0.3 * std::sin(2 * CV_PI * t / (1.6 + 0.25 * k) +
                                                          (k == 0 && before ? 0.0 : phase));
                const CutFace& face = faces[k];
                shot.placements.push_back(
                    Put(face.head, face.faceWidth, CutCentre(face, share, Shake(i, phase))));
            }
            shot.note = Format(before ? "first shot, %.2f s in" : "second shot, %.2f s in", t);
            return shot;
        });
}

GroundTruthMovie MakeTopExitMovie(const fs::path& folder) {
    // A group of five in a row; the camera tilts down over 4 s until the top border cuts
    // every face between the eyes and the mouth, then rests 2 s: mouths and chins stay in.
    constexpr int kTilt = 100;
    constexpr int kFrames = 150;
    const struct {
        const Still* head;
        double faceWidth;
        double x;
        double lastShare;  // of the face inside at the end of the tilt
    } row[] = {
        {&WomanHead(), 100, 170, 0.45},  {&PlayerHead(), 80, 400, 0.35},
        {&GlassesHead(), 115, 640, 0.4}, {&AstronautHead(), 95, 880, 0.3},
        {&DinerHead(), 70, 1100, 0.5},
    };
    return Record(
        "slow exit through the top", folder / "top_exit.mp4", kAvc1, kPicture, kFrames, [&](int i) {
            const double done = std::min(1.0, static_cast<double>(i) / kTilt);
            Shot shot;
            for (const auto& person : row) {
                const double h =
                    person.faceWidth * person.head->face.height / person.head->face.width;
                // From the face's top 60 px below the border to lastShare inside.
                const double startY = 60 + h / 2;
                const double endY = person.lastShare * h - h / 2;
                const cv::Point2d at(person.x, startY + (endY - startY) * done);
                shot.placements.push_back(
                    Put(person.head, person.faceWidth, at + Shake(i, person.x)));
            }
            shot.note = Format(i < kTilt ? "tilting, %.2f s in" : "resting, %.2f s in", i / kFps);
            return shot;
        });
}

GroundTruthMovie MakeGroupRollMovie(const fs::path& folder) {
    // A group of six, two of them standing high so the top border cuts their faces, as
    // the camera rolls to +25 and -25 degrees around the picture's centre.
    constexpr int kFrames = 100;
    const cv::Point2d middle(kPicture.width / 2.0, kPicture.height / 2.0);
    const struct {
        const Still* head;
        double faceWidth;
        cv::Point2d at;  // unrolled
    } group[] = {
        {&GlassesHead(), 110, {300, 20}},   {&WomanHead(), 100, {620, 35}},
        {&AstronautHead(), 90, {950, 240}}, {&PlayerHead(), 50, {250, 420}},
        {&DinerHead(), 65, {1180, 520}},    {&MirroredAstronautHead(), 85, {660, 560}},
    };
    return Record("group rolling", folder / "group_roll.mp4", kAvc1, kPicture, kFrames, [&](int i) {
        const double degrees = 25.0 * std::sin(2 * CV_PI * i / kFrames);
        const double angle = degrees * CV_PI / 180.0;
        Shot shot;
        for (const auto& person : group) {
            // The scene turns counter-clockwise as seen by degrees around the middle.
            const cv::Point2d d = person.at - middle;
            const cv::Point2d turned(d.x * std::cos(angle) + d.y * std::sin(angle),
                                     -d.x * std::sin(angle) + d.y * std::cos(angle));
            shot.placements.push_back(Put(person.head, person.faceWidth, middle + turned, degrees));
        }
        shot.note = Format("rolled %+.0f deg", degrees);
        return shot;
    });
}
