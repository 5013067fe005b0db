#include "ground_truth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <utility>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ground_truth_parts.h"
#include "noise.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace truth {

const cv::Scalar kBackdrop(128, 128, 128);

// The one face in each still, found once with the detector on the whole still at its
// own size (DetectFacesWith with inputSize = the still's size, threshold 0.4; scores
// 0.9998 and 0.97; the 500 x 500 input gives the same boxes within 2 pixels). Nothing
// else in either still passed, even at threshold 0.2.
const cv::Rect2f kAstronautFace(180, 58, 91, 118);
const cv::Rect2f kPlayerFace(227, 91, 28, 42);

cv::Mat ReadFixture(const char* name) {
    const std::string path = std::string(VELORAM_FIXTURES_DIR) + "/" + name;
    cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
    if (image.empty()) {
        throw std::runtime_error("cannot read the fixture " + path);
    }
    return image;
}

const Still& Astronaut() {
    static const Still still{ReadFixture("astronaut.png"), Person::kAstronaut, true,
                             kAstronautFace};
    return still;
}

const Still& Player() {
    static const Still still{ReadFixture("messi5.jpg"), Person::kPlayer, true, kPlayerFace};
    return still;
}

// A part of a still; it keeps the face only when the part holds all of it.
Still Crop(const Still& still, const cv::Rect& part) {
    const bool keepsFace = still.hasFace && (cv::Rect2f(part) & still.face) == still.face;
    const cv::Rect2f face = keepsFace ? still.face - cv::Point2f(part.tl()) : cv::Rect2f();
    return Still{still.image(part).clone(), still.person, keepsFace, face};
}

// The still seen in a mirror, its face box flipped with it. The picture itself is
// flipped, not the transform, so every face box keeps its corners' turning order.
Still Mirrored(const Still& still) {
    cv::Mat image;
    cv::flip(still.image, image, 1);
    cv::Rect2f face = still.face;
    face.x = static_cast<float>(still.image.cols) - still.face.x - still.face.width;
    return Still{image, still.person, still.hasFace, face};
}

// A frame of the Megamind clip.
cv::Mat ClipFrame(int index) {
    const std::string path = std::string(VELORAM_FIXTURES_DIR) + "/Megamind.avi";
    cv::VideoCapture clip(path, cv::CAP_FFMPEG);
    cv::Mat frame;
    for (int i = 0; i <= index; ++i) {
        if (!clip.read(frame))
            throw std::runtime_error("cannot read frame " + std::to_string(index) + " of " + path);
    }
    return frame.clone();
}

// Faces of the clip found as the stills' were (the SSD on the whole frame at its own
// size, 0.999 for both people in front, 0.887 for the diner) and looked at.
const cv::Rect2f kWomanFace(227, 136, 123, 196);
const cv::Rect2f kDinerFace(456, 171, 78, 96);
const cv::Rect2f kGlassesFace(408, 130, 141, 222);

// Head and shoulders only, so that faces side by side do not cover each other.
const Still& AstronautHead() {
    static const Still head = Crop(Astronaut(), cv::Rect(130, 10, 200, 220));
    return head;
}

const Still& PlayerHead() {
    static const Still head = Crop(Player(), cv::Rect(195, 55, 90, 100));
    return head;
}

const Still& MirroredAstronautHead() {
    static const Still head = Mirrored(AstronautHead());
    return head;
}

const Still& MirroredPlayerHead() {
    static const Still head = Mirrored(PlayerHead());
    return head;
}

const Still& WomanHead() {
    static const Still head =
        Crop(Still{ClipFrame(40), Person::kWoman, true, kWomanFace}, cv::Rect(160, 60, 250, 300));
    return head;
}

const Still& DinerHead() {
    static const Still head =
        Crop(Still{ClipFrame(40), Person::kDiner, true, kDinerFace}, cv::Rect(420, 140, 150, 160));
    return head;
}

const Still& GlassesHead() {
    static const Still head = Crop(Still{ClipFrame(120), Person::kGlasses, true, kGlassesFace},
                                   cv::Rect(340, 60, 280, 330));
    return head;
}

cv::Point2d FaceCentre(const Still& still) {
    return (still.face.tl() + still.face.br()) * 0.5;
}

cv::Matx23d Place(cv::Point2d stillPoint, cv::Point2d framePoint, double scaleX, double scaleY,
                  double degrees) {
    const double angle = degrees * CV_PI / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Rows go down the picture, so a turn that looks counter-clockwise is this matrix.
    const cv::Matx22d linear = cv::Matx22d(c, s, -s, c) * cv::Matx22d(scaleX, 0, 0, scaleY);
    const cv::Vec2d offset =
        cv::Vec2d(framePoint.x, framePoint.y) - linear * cv::Vec2d(stillPoint.x, stillPoint.y);
    return {linear(0, 0), linear(0, 1), offset[0], linear(1, 0), linear(1, 1), offset[1]};
}

FaceQuad Transform(const cv::Matx23d& toFrame, const cv::Rect2f& box) {
    const cv::Point2f corners[4] = {
        box.tl(), {box.x + box.width, box.y}, box.br(), {box.x, box.y + box.height}};
    FaceQuad quad;
    for (int k = 0; k < 4; ++k) {
        const cv::Vec3d corner(corners[k].x, corners[k].y, 1.0);
        const cv::Vec2d moved = toFrame * corner;
        quad[k] = cv::Point2f(static_cast<float>(moved[0]), static_cast<float>(moved[1]));
    }
    return quad;
}

cv::Mat Render(cv::Size size, const Shot& shot, std::vector<TrueFace>& faces) {
    cv::Mat frame(size, CV_8UC3, kBackdrop);
    for (const Placement& placement : shot.placements) {
        // Transparent borders leave whatever is already there around the still.
        cv::warpAffine(placement.still->image, frame, cv::Mat(placement.toFrame), size,
                       cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
        if (placement.still->hasFace) {
            faces.push_back(
                {placement.still->person, Transform(placement.toFrame, placement.still->face)});
        }
    }
    return frame;
}

GroundTruthMovie Record(const std::string& name, const fs::path& path, int fourcc, cv::Size size,
                        int frames, const std::function<Shot(int)>& shotAt,
                        const Develop& develop) {
    cv::VideoWriter writer(path.string(), cv::CAP_FFMPEG, fourcc, kFps, size, true);
    if (!writer.isOpened()) {
        throw std::runtime_error("cannot write the movie " + path.string());
    }
    GroundTruthMovie movie{name, path, 0, size, {}, {}};
    for (int i = 0; i < frames; ++i) {
        const Shot shot = shotAt(i);
        std::vector<TrueFace> faces;
        cv::Mat frame = Render(size, shot, faces);
        if (develop) {
            develop(i, frame);
        }
        writer.write(frame);
        movie.faces.push_back(faces);
        movie.notes.push_back(shot.note);
    }
    writer.release();
    return movie;
}

extern const int kAvc1 = cv::VideoWriter::fourcc('a', 'v', 'c', '1');
extern const int kMotionJpeg = cv::VideoWriter::fourcc('M', 'J', 'P', 'G');

std::string Format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string Format(const char* pattern, double a, double b) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

Shot GroupShot(const std::vector<Member>& group, int i, cv::Point2d pan) {
    Shot shot;
    for (const Member& member : group) {
        const double scale = member.faceWidth / member.head->face.width;
        const cv::Point2d at = member.start + member.drift * i + pan;
        shot.placements.push_back({member.head, Place(FaceCentre(*member.head), at, scale, scale)});
    }
    shot.note = Format("%.2f s in", i / kFps);
    return shot;
}

}  // namespace truth

using namespace truth;

bool OnTrueFace(const cv::Rect& box, const std::vector<TrueFace>& faces) {
    const cv::Point2f centre(box.x + box.width / 2.0f, box.y + box.height / 2.0f);
    for (const TrueFace& face : faces) {
        const std::vector<cv::Point2f> quad(face.box.begin(), face.box.end());
        if (cv::pointPolygonTest(quad, centre, false) >= 0) return true;
    }
    return false;
}

const std::map<std::string, GroundTruthMaker>& GroundTruthMakers() {
    static const std::map<std::string, GroundTruthMaker> makers = {
        {"EdgePan", MakeEdgePanMovie},
        {"Roll", MakeRollMovie},
        {"Zoom", MakeZoomMovie},
        {"FastCrossing", MakeFastCrossingMovie},
        {"Stretched", MakeStretchedMovie},
        {"Cut", MakeCutMovie},
        {"Portrait90", [](const fs::path& f) { return MakeRotationTaggedMovie(f, 90, true); }},
        {"Portrait270", [](const fs::path& f) { return MakeRotationTaggedMovie(f, 270, true); }},
        {"Landscape90", [](const fs::path& f) { return MakeRotationTaggedMovie(f, 90, false); }},
        {"Landscape180", [](const fs::path& f) { return MakeRotationTaggedMovie(f, 180, false); }},
        {"Faceless", MakeFacelessMovie},
        {"SmallFaces720p", MakeSmallFacesMovie},
        {"FourKGroup", MakeFourKGroupMovie},
        {"DimGrainy", MakeDimGrainyMovie},
        {"SlowExits", MakeSlowExitsMovie},
        {"Crowd1080p", MakeCrowdMovie},
        {"CloseUpToGroup", MakeCloseUpToGroupMovie},
        {"HeldAtBorders", MakeHeldAtBordersMovie},
        {"DriftAtBorders", MakeDriftAtBordersMovie},
        {"TopExit", MakeTopExitMovie},
        {"GroupRoll", MakeGroupRollMovie},
    };
    return makers;
}

cv::Mat TurnClockwise(const cv::Mat& picture, int degrees) {
    cv::Mat turned;
    switch (degrees) {
    case 0:
        return picture;
    case 90:
        cv::rotate(picture, turned, cv::ROTATE_90_CLOCKWISE);
        return turned;
    case 180:
        cv::rotate(picture, turned, cv::ROTATE_180);
        return turned;
    case 270:
        cv::rotate(picture, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
        return turned;
    default:
        throw std::invalid_argument("TurnClockwise: not a quarter turn");
    }
}

GroundTruthMovie MakeEdgePanMovie(const fs::path& folder) {
    // Face 68 x 89 at this scale; each stop is more than a face beyond its edge.
    constexpr double kScale = 0.75;
    constexpr int kLeg = 15;
    const cv::Point2d centre(240, 180);
    const cv::Point2d stops[] = {centre,     {240, -70}, centre,     {240, 430}, centre,
                                 {-60, 180}, centre,     {540, 180}, centre};
    const Still& still = Astronaut();
    return Record("pan out of each edge", folder / "edge_pan.mp4", kAvc1, {480, 360}, 8 * kLeg,
                  [&](int i) {
                      const int leg = i / kLeg;
                      const double along = static_cast<double>(i % kLeg) / kLeg;
                      const cv::Point2d at = stops[leg] + (stops[leg + 1] - stops[leg]) * along;
                      return Shot{{{&still, Place(FaceCentre(still), at, kScale, kScale)}},
                                  Format("face centre (%.0f, %.0f)", at.x, at.y)};
                  });
}

GroundTruthMovie MakeRollMovie(const fs::path& folder) {
    constexpr int kFrames = 96;
    const Still& still = Astronaut();
    const cv::Point2d middle(still.image.cols / 2.0, still.image.rows / 2.0);
    return Record("roll +-25 deg", folder / "roll.mp4", kAvc1, {480, 480}, kFrames, [&](int i) {
        const double degrees = 25.0 * std::sin(2.0 * CV_PI * i / kFrames);
        return Shot{{{&still, Place(middle, {240, 240}, 0.9, 0.9, degrees)}},
                    Format("roll %+.1f deg", degrees)};
    });
}

GroundTruthMovie MakeZoomMovie(const fs::path& folder) {
    constexpr int kFrames = 90;
    constexpr double kFirst = 2.5;  // face 228 px wide
    constexpr double kLast = 0.42;  // face 38 px wide
    const Still& still = Astronaut();
    return Record("zoom out to 40 px", folder / "zoom.mp4", kAvc1, {480, 360}, kFrames, [&](int i) {
        const double scale =
            kFirst * std::pow(kLast / kFirst, static_cast<double>(i) / (kFrames - 1));
        return Shot{{{&still, Place(FaceCentre(still), {240, 180}, scale, scale)}},
                    Format("face %.0f px wide", scale * kAstronautFace.width)};
    });
}

GroundTruthMovie MakeFastCrossingMovie(const fs::path& folder) {
    // Head and shoulders, face 64 x 83; each crossing takes 15 frames at 25 fps, about
    // 53 pixels a frame, with 10 frames of empty picture between crossings.
    constexpr double kScale = 0.7;
    constexpr int kCrossing = 15;
    constexpr int kPause = 10;
    const Still& head = AstronautHead();
    const struct {
        double fromX, toX, y;
    } crossings[] = {{-80, 720, 120}, {720, -80, 240}, {-80, 720, 180}};
    return Record("fast crossing", folder / "fast_crossing.avi", kMotionJpeg, {640, 360},
                  3 * (kCrossing + kPause), [&](int i) {
                      const auto& crossing = crossings[i / (kCrossing + kPause)];
                      const int step = i % (kCrossing + kPause);
                      if (step >= kCrossing) {
                          return Shot{{}, "no face"};
                      }
                      const double x =
                          crossing.fromX + (crossing.toX - crossing.fromX) * step / (kCrossing - 1);
                      return Shot{
                          {{&head, Place(FaceCentre(head), {x, crossing.y}, kScale, kScale)}},
                          Format("face centre (%.0f, %.0f)", x, crossing.y)};
                  });
}

GroundTruthMovie MakeStretchedMovie(const fs::path& folder) {
    constexpr int kFrames = 60;
    const Still& still = Astronaut();
    const cv::Point2d middle(still.image.cols / 2.0, still.image.rows / 2.0);
    return Record("stretched 1.3x wide", folder / "stretched.mp4", kAvc1, {640, 480}, kFrames,
                  [&](int i) {
                      const double shift = 20.0 * std::sin(2.0 * CV_PI * i / kFrames);
                      return Shot{{{&still, Place(middle, {320 + shift, 240}, 1.3 * 0.9, 0.9)}},
                                  Format("shifted %+.0f px", shift)};
                  });
}

GroundTruthMovie MakeCutMovie(const fs::path& folder) {
    constexpr int kCut = 40;
    const Still& first = Astronaut();
    const Still& second = Player();
    // The player's face scaled to the astronaut's face height, centred on the same point.
    constexpr double kFirstScale = 0.8;
    const double secondScale = kFirstScale * kAstronautFace.height / kPlayerFace.height;
    return Record(
        "cut to another face", folder / "cut.mp4", kAvc1, {480, 360}, 2 * kCut, [&](int i) {
            const cv::Point2d at(236 + 0.2 * i, 160);
            if (i < kCut) {
                return Shot{{{&first, Place(FaceCentre(first), at, kFirstScale, kFirstScale)}},
                            "astronaut"};
            }
            return Shot{{{&second, Place(FaceCentre(second), at, secondScale, secondScale)}},
                        "player"};
        });
}

namespace {

// ffmpeg's filter that turns the upright picture into the stored one, which a player
// turns back by the tag's degrees clockwise.
const char* StoredTurn(int displayRotation) {
    switch (displayRotation) {
    case 90:
        return "transpose=cclock";
    case 180:
        return "hflip,vflip";
    case 270:
        return "transpose=clock";
    default:
        throw std::invalid_argument("MakeRotationTaggedMovie: rotation must be 90, 180 or 270");
    }
}

// ffmpeg decodes the first frame turned by the tag, as players do; it must be the
// upright picture, not one of the others.
void CheckShownUpright(const fs::path& movie, const cv::Mat& upright) {
    const fs::path shown = movie.parent_path() / (movie.stem().string() + "_shown.png");
    RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", movie.string(), "-frames:v",
                "1", shown.string()});
    const cv::Mat first = cv::imread(shown.string(), cv::IMREAD_COLOR);
    fs::remove(shown);
    if (first.size() != upright.size()) {
        throw std::runtime_error(movie.string() + " is not shown upright: wrong picture size");
    }
    const double straight = cv::norm(first, upright, cv::NORM_L1);
    const double upsideDown = cv::norm(first, TurnClockwise(upright, 180), cv::NORM_L1);
    if (!(straight * 3 < upsideDown)) {
        throw std::runtime_error(movie.string() + " is not shown upright");
    }
}

}  // namespace

GroundTruthMovie MakeRotationTaggedMovie(const fs::path& folder, int displayRotation,
                                         bool portrait) {
    constexpr int kFrames = 50;
    const Still& still = Astronaut();
    const cv::Size size = portrait ? cv::Size(360, 480) : cv::Size(480, 360);
    const double scale = portrait ? 0.9 : 0.7;
    const std::function<Shot(int)> shotAt = [&](int i) {
        const cv::Point2d at(size.width / 2.0 - 20 + 0.8 * i, 150);
        return Shot{{{&still, Place(FaceCentre(still), at, scale, scale)}},
                    Format("turned %.0f, face x %.0f", displayRotation, at.x)};
    };
    const std::string tag = std::to_string(displayRotation);
    const std::string shape = portrait ? "portrait" : "landscape";
    const fs::path upright = folder / (shape + "_upright_" + tag + ".mp4");
    GroundTruthMovie movie =
        Record(shape + ", rotation tag " + tag, upright, kAvc1, size, kFrames, shotAt);

    const fs::path stored = folder / (shape + "_stored_" + tag + ".mp4");
    RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", upright.string(), "-vf",
                StoredTurn(displayRotation), "-c:v", "libx264", "-crf", "18", "-pix_fmt", "yuv420p",
                stored.string()});
    // ffmpeg 5.1 has no -display_rotation; its "rotate" stream tag is written as the
    // display matrix's counter-clockwise angle, so a clockwise turn is 360 minus it.
    movie.path = folder / (shape + "_tagged_" + tag + ".mp4");
    RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", stored.string(), "-c",
                "copy", "-metadata:s:v:0",
                "rotate=" + std::to_string((360 - displayRotation) % 360), movie.path.string()});
    fs::remove(upright);
    fs::remove(stored);
    movie.displayRotation = displayRotation;

    std::vector<TrueFace> ignored;
    CheckShownUpright(movie.path, Render(size, shotAt(0), ignored));
    return movie;
}

GroundTruthMovie MakeFacelessMovie(const fs::path& folder) {
    // Below the astronaut's chin: suit, badges, helmet, flag.
    static const Still suit = Crop(Astronaut(), cv::Rect(0, 250, 512, 262));
    constexpr int kFrames = 60;
    constexpr double kScale = 1.4;  // 717 x 367, so the pan always fills the picture
    return Record("no faces", folder / "faceless.mp4", kAvc1, {480, 360}, kFrames, [&](int i) {
        const double left = -237.0 * i / (kFrames - 1);
        return Shot{{{&suit, Place({0, 0}, {left, -3}, kScale, kScale)}},
                    Format("pan %.0f px", left)};
    });
}

GroundTruthMovie MakeSmallFacesMovie(const fs::path& folder) {
    // A wide shot of six people: faces 20 to 26 pixels wide, each drifting up to half a
    // pixel a frame; heads 50 to 80 pixels wide, far apart.
    constexpr int kFrames = 50;
    const std::vector<Member> group = {
        {&AstronautHead(), 24, {170, 190}, {0.4, 0.1}},
        {&MirroredPlayerHead(), 21, {470, 330}, {0.3, -0.1}},
        {&MirroredAstronautHead(), 26, {820, 170}, {-0.3, 0.2}},
        {&PlayerHead(), 20, {1110, 300}, {-0.5, 0.0}},
        {&AstronautHead(), 22, {330, 540}, {0.2, -0.2}},
        {&MirroredPlayerHead(), 25, {930, 560}, {0.4, 0.1}},
    };
    return Record("small faces in 720p", folder / "small_faces.mp4", kAvc1, {1280, 720}, kFrames,
                  [&](int i) { return GroupShot(group, i); });
}

GroundTruthMovie MakeFourKGroupMovie(const fs::path& folder) {
    // Six faces 86 to 97 pixels wide in 3840 x 2160; one second, as analysing 4K is slow.
    constexpr int kFrames = 25;
    const std::vector<Member> group = {
        {&AstronautHead(), 90, {600, 700}, {1.5, 0.5}},
        {&MirroredPlayerHead(), 86, {1500, 1100}, {1.0, -0.5}},
        {&MirroredAstronautHead(), 97, {2400, 650}, {-1.0, 0.8}},
        {&PlayerHead(), 92, {3250, 1000}, {-1.5, 0.0}},
        {&AstronautHead(), 88, {1000, 1650}, {0.8, -0.8}},
        {&MirroredPlayerHead(), 95, {2800, 1650}, {1.2, 0.4}},
    };
    return Record("4K group", folder / "four_k_group.mp4", kAvc1, {3840, 2160}, kFrames,
                  [&](int i) { return GroupShot(group, i); });
}

GroundTruthMovie MakeCrowdMovie(const fs::path& folder) {
    // Six rows of eight: faces 27 to 33 pixels wide, every other one mirrored, each
    // drifting a little; 30 frames, as the crowd's cost is in its size, not its length.
    constexpr int kFrames = 30;
    const Still* const heads[] = {&AstronautHead(), &MirroredPlayerHead(), &MirroredAstronautHead(),
                                  &PlayerHead()};
    std::vector<Member> crowd;
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 8; ++column) {
            const int k = row * 8 + column;
            crowd.push_back({heads[k % 4],
                             27.0 + (k * 7) % 7,
                             {130.0 + 236 * column + 20 * (row % 2), 110.0 + 172 * row},
                             {0.3 * ((k % 3) - 1), 0.2 * ((k % 5) - 2) / 2.0}});
        }
    }
    return Record("crowd of 48 in 1080p", folder / "crowd.mp4", kAvc1, {1920, 1080}, kFrames,
                  [&](int i) { return GroupShot(crowd, i); });
}

GroundTruthMovie MakeCloseUpToGroupMovie(const fs::path& folder) {
    // The camera zooms out from one face filling the picture's height to a group of
    // four with faces 60 px wide, the others coming in through the borders as it does.
    constexpr int kFrames = 75;
    constexpr double kFirst = 8.0;  // the middle face 480 px wide
    const cv::Point2d middle(640, 360);
    const std::vector<Member> group = {
        {&AstronautHead(), 60, middle, {}},
        {&MirroredPlayerHead(), 58, {360, 300}, {}},
        {&MirroredAstronautHead(), 62, {930, 330}, {}},
        {&PlayerHead(), 56, {650, 600}, {}},
    };
    return Record("close-up out to a group", folder / "close_up_to_group.mp4", kAvc1, {1280, 720},
                  kFrames, [&](int i) {
                      const double zoom =
                          std::pow(kFirst, 1.0 - static_cast<double>(i) / (kFrames - 1));
                      std::vector<Member> seen = group;
                      for (Member& member : seen) {
                          member.faceWidth *= zoom;
                          member.start = middle + (member.start - middle) * zoom;
                      }
                      Shot shot = GroupShot(seen, 0);
                      shot.note = Format("middle face %.0f px wide", 60 * zoom);
                      return shot;
                  });
}

GroundTruthMovie MakeDimGrainyMovie(const fs::path& folder) {
    // A wide shot of a room: five faces 34 to 50 pixels wide; the camera pans 1.5 pixels
    // a frame to the right.
    constexpr int kFrames = 60;
    const std::vector<Member> group = {
        {&AstronautHead(), 50, {230, 250}, {}},         {&MirroredPlayerHead(), 38, {520, 420}, {}},
        {&MirroredAstronautHead(), 46, {800, 260}, {}}, {&PlayerHead(), 34, {1010, 450}, {}},
        {&AstronautHead(), 40, {330, 560}, {}},
    };
    // An underexposed, flat room: black lifted to 8, white pulled down to 54 with a gamma
    // of 1.3, so the mean is about 25 and the whole picture spans 46 grey levels, under
    // grain of 7 levels. With more grain or less light the smallest faces are lost even in
    // a crop around them brightened to mid-grey: no longer a room anyone films.
    cv::Mat light(1, 256, CV_8U);
    for (int v = 0; v < 256; ++v) {
        light.at<uchar>(v) = cv::saturate_cast<uchar>(8.0 + 46.0 * std::pow(v / 255.0, 1.3));
    }
    const Develop dimAndGrainy = [light](int i, cv::Mat& frame) {
        cv::LUT(frame, light, frame);
        // Sensor noise of its own in every frame, the same on every run.
        AddGrain(frame, 7, 7100 + i);
    };
    const auto panned = [&](int i) { return GroupShot(group, i, {-1.5 * i, 0.0}); };
    return Record("dim grainy room", folder / "dim_grainy.mp4", kAvc1, {1280, 720}, kFrames, panned,
                  dimAndGrainy);
}

GroundTruthMovie MakeSlowExitsMovie(const fs::path& folder) {
    // A slow camera move around a rectangle over a group of four: each leg carries one
    // face out through a border, from its box touching the border inside to wholly
    // outside in 3 to 4 s, while another comes in through the opposite border as slowly.
    // The camera rests 10 frames between legs.
    const cv::Size size(640, 360);
    const cv::Size2d leftFace(70, 70 * kAstronautFace.height / kAstronautFace.width);
    const cv::Size2d topFace(64, 64 * kPlayerFace.height / kPlayerFace.width);
    const cv::Size2d rightFace(66, 66 * kAstronautFace.height / kAstronautFace.width);
    const cv::Size2d bottomFace(60, 60 * kPlayerFace.height / kPlayerFace.width);
    // Each leg moves the camera 10 pixels beyond the larger face crossing its borders.
    const double across = std::max(leftFace.width, rightFace.width) + 10;
    const double down = std::max(topFace.height, bottomFace.height) + 10;
    // Face centres in the scene, which the camera sees from (0, 0) at the start: each
    // face touches its exit border inside when its leg starts, and stays inside the
    // other borders while the camera is over it.
    const std::vector<Member> group = {
        {&AstronautHead(), leftFace.width, {leftFace.width / 2, 250}, {}},
        {&MirroredPlayerHead(), topFace.width, {250, topFace.height / 2}, {}},
        {&MirroredAstronautHead(),
         rightFace.width,
         {size.width + across - rightFace.width / 2, 190},
         {}},
        {&PlayerHead(), bottomFace.width, {460, size.height + down - bottomFace.height / 2}, {}},
    };
    const cv::Point2d start(0, 0), panned(across, 0), pannedAndTilted(across, down),
        tilted(0, down);
    const struct {
        const char* what;
        cv::Point2d from, to;
        double exitSeconds;  // of the face leaving, which sets the camera's speed
        double exitExtent;
    } legs[] = {
        {"pan right: face 1 leaves left, face 3 enters right", start, panned, 3.5, leftFace.width},
        {"tilt down: face 2 leaves top, face 4 enters bottom", panned, pannedAndTilted, 4.0,
         topFace.height},
        {"pan left: face 3 leaves right, face 1 enters left", pannedAndTilted, tilted, 3.0,
         rightFace.width},
        {"tilt up: face 4 leaves bottom, face 2 enters top", tilted, start, 3.5, bottomFace.height},
    };
    constexpr int kRest = 10;
    // Per frame: where the camera is and what it is doing.
    std::vector<std::pair<cv::Point2d, std::string>> camera;
    const auto rest = [&](cv::Point2d at) {
        for (int k = 0; k < kRest; ++k) {
            camera.emplace_back(at, "camera still");
        }
    };
    rest(start);
    for (const auto& leg : legs) {
        const double speed = leg.exitExtent / (leg.exitSeconds * kFps);
        const int frames = static_cast<int>(std::ceil(cv::norm(leg.to - leg.from) / speed));
        for (int k = 1; k <= frames; ++k) {
            const cv::Point2d at =
                leg.from + (leg.to - leg.from) * (static_cast<double>(k) / frames);
            camera.emplace_back(at, leg.what);
        }
        rest(leg.to);
    }
    return Record("slow exits through each border", folder / "slow_exits.mp4", kAvc1, size,
                  static_cast<int>(camera.size()), [&](int i) {
                      const auto& [at, what] = camera[static_cast<std::size_t>(i)];
                      Shot shot = GroupShot(group, i, -at);
                      shot.note = what + Format(", camera (%.0f, %.0f)", at.x, at.y);
                      return shot;
                  });
}

DisplayedFrames::DisplayedFrames(const GroundTruthMovie& movie)
    : m_capture(movie.path.string(), cv::CAP_FFMPEG), m_rotation(movie.displayRotation) {
    if (!m_capture.isOpened()) {
        throw std::runtime_error("cannot read " + movie.path.string());
    }
    // The stored picture, turned here by the tag this test wrote itself.
    m_capture.set(cv::CAP_PROP_ORIENTATION_AUTO, 0);
}

bool DisplayedFrames::Read(cv::Mat& frame) {
    cv::Mat stored;
    if (!m_capture.read(stored) || stored.empty()) {
        return false;
    }
    frame = TurnClockwise(stored, m_rotation);
    return true;
}
