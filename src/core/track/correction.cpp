#include "track/correction.h"

#include "track/centroid_tracker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <vector>

namespace {

int Lerp(int a, int b, double t) {
    return static_cast<int>(std::lround(a + (static_cast<double>(b) - a) * t));
}

// The tracker held a track through every frame between two of its detections (it
// closes a track after maxHeld misses), so the face was there, only missed by the
// detector: each such frame gets the box on the way from one detection to the next.
void FillGaps(Centroid& track, int maxHeld) {
    const std::map<int, Face>& exist = track.Faces();
    std::vector<std::pair<int, Face>> filled;
    for (auto next = exist.begin(); next != exist.end(); ++next) {
        if (next == exist.begin()) continue;
        const auto& [fromFrame, from] = *std::prev(next);
        const auto& [toFrame, to] = *next;
        const std::int64_t gap = static_cast<std::int64_t>(toFrame) - fromFrame - 1;
        if (gap < 1 || gap > maxHeld) continue;
        for (int frame = fromFrame + 1; frame < toFrame; ++frame) {
            const double t = static_cast<double>(frame - fromFrame) / (toFrame - fromFrame);
            const cv::Rect box(Lerp(from.rect.x, to.rect.x, t), Lerp(from.rect.y, to.rect.y, t),
                               Lerp(from.rect.width, to.rect.width, t),
                               Lerp(from.rect.height, to.rect.height, t));
            filled.emplace_back(frame, Face{box, true});
        }
    }
    for (const auto& [frame, face] : filled) {
        track.AddFace(frame, face);
    }
}

cv::Point2d Centre(const cv::Rect& rect) {
    return {rect.x + rect.width / 2.0, rect.y + rect.height / 2.0};
}

// Motion of the box centre per frame over the detections within ten frames of the
// track's end (its last detection when forward, its first when not). Ten frames
// average out the detector's jitter yet follow a face that turns.
cv::Point2d RecentMotion(const std::map<int, Face>& exist, bool forward) {
    constexpr int window = 10;
    std::vector<std::pair<int, cv::Point2d>> seen;
    const auto collect = [&](int frame, const Face& face) {
        if (!face.added) seen.emplace_back(frame, Centre(face.rect));
    };
    if (forward) {
        const int end = exist.rbegin()->first;
        for (auto it = exist.rbegin(); it != exist.rend() && end - it->first <= window; ++it)
            collect(it->first, it->second);
    } else {
        const int end = exist.begin()->first;
        for (auto it = exist.begin(); it != exist.end() && it->first - end <= window; ++it)
            collect(it->first, it->second);
    }
    if (seen.size() < 2) return {0.0, 0.0};
    const auto& [nearFrame, nearCentre] = seen.front();
    const auto& [farFrame, farCentre] = seen.back();
    return (nearCentre - farCentre) / static_cast<double>(nearFrame - farFrame);
}

// The box at one end of the track moved steps frames on along its recent motion, at
// its own size, clipped to the picture (empty once it has left the picture).
cv::Rect MovedFromEnd(const Centroid& track, int steps, bool forward, cv::Size picture) {
    const std::map<int, Face>& exist = track.Faces();
    const cv::Rect box = (forward ? std::prev(exist.end()) : exist.begin())->second.rect;
    const cv::Point2d centre =
        Centre(box) + RecentMotion(exist, forward) * (forward ? steps : -steps);
    const cv::Rect moved(static_cast<int>(std::lround(centre.x - box.width / 2.0)),
                         static_cast<int>(std::lround(centre.y - box.height / 2.0)), box.width,
                         box.height);
    return moved & cv::Rect(0, 0, picture.width, picture.height);
}

// Carries the track on over frames frames past one of its ends; stops once the box
// has left the picture.
void ExtendEnd(Centroid& track, int frames, bool forward, cv::Size picture) {
    const int endFrame = forward ? track.Faces().rbegin()->first : track.Faces().begin()->first;
    std::vector<std::pair<int, cv::Rect>> carried;
    for (int k = 1; k <= frames; ++k) {
        const cv::Rect box = MovedFromEnd(track, k, forward, picture);
        if (box.empty()) break;
        carried.emplace_back(endFrame + (forward ? k : -k), box);
    }
    for (const auto& [frame, box] : carried) {
        track.AddFace(frame, Face{box, true});
    }
}

// A face is carried out through the border for at most this many frames (6 s at 25
// fps): slower than that, it is taken as standing at the border, not leaving.
constexpr int kLongestExit = 150;

// Frames the box at one end of the track takes to leave the picture wholly along its
// recent motion, or 0 when it does not leave within kLongestExit frames or only after
// travelling more than twice its size: the face was not at the border it leaves by, so
// the detector did not lose it for being partly out.
int FramesToLeave(const Centroid& track, bool forward, cv::Size picture) {
    const std::map<int, Face>& exist = track.Faces();
    const cv::Rect box = (forward ? std::prev(exist.end()) : exist.begin())->second.rect;
    const double speed = cv::norm(RecentMotion(exist, forward));
    const double reach = 2.0 * std::max(box.width, box.height);
    for (int k = 1; k <= kLongestExit + 1 && (k - 1) * speed <= reach; ++k) {
        if (MovedFromEnd(track, k, forward, picture).empty()) {
            return k - 1;
        }
    }
    return 0;
}

}  // namespace

cv::Rect CarriedBox(const Centroid& track, int steps, cv::Size picture) {
    if (track.Faces().empty()) {
        return {};
    }
    return MovedFromEnd(track, steps, true, picture);
}

void ExtendTrackEnds(Centroid& track, int maxHeld, cv::Size picture, int lastFrame) {
    if (track.Faces().empty()) {
        return;
    }
    // The detector stops firing a few frames before a face has left and starts a few
    // after it came in: the frames the tracker still held it after its last detection,
    // and as many before its first (never across a cut), are the face's too. A face
    // that slowly leaves through the border is lost while much of it is still in the
    // picture, for longer than the tracker holds it.
    const int last = track.Faces().rbegin()->first;
    const int first = track.Faces().begin()->first;
    const int roomAfter = std::max(std::min(track.ShotEnd(), lastFrame) - last, 0);
    const int roomBefore = std::max(first - track.ShotStart(), 0);
    const int after = std::max(std::clamp(track.HeldUntil() - last, 0, maxHeld),
                               std::min(FramesToLeave(track, true, picture), roomAfter));
    const int before =
        std::min(std::max(maxHeld, FramesToLeave(track, false, picture)), roomBefore);
    ExtendEnd(track, after, true, picture);
    ExtendEnd(track, before, false, picture);
}

void CentroidTracker::Correction(cv::Size picture) {
    ConfirmRunsCutShort();
    for (auto& [id, track] : m_objects) {
        // Closed tracks are filled too: their frames are still masked on export.
        // A drawn track ends where its object tracker lost it.
        if (track.Blurred() && !track.Drawn()) {
            FillGaps(track, m_maxDisappeared);
            ExtendTrackEnds(track, m_maxDisappeared, picture, m_currentFrame);
        }
    }
}
