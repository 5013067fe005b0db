/*
 * Turns a box drawn on one frame into a track by storing the boxes FollowBox returns as its faces.
 * A new track is followed in both directions, a moved one only forward from the moved frame.
 * Either way the result has at least one face, and its span is set last, from the faces present.
 */
#include "drawn_track.h"

#include <map>

namespace {

void AddBoxes(Centroid& track, const std::map<int, cv::Rect>& boxes) {
    for (const auto& [frame, box] : boxes) {
        track.SetExist(frame, Face{box, false, 0.0f});
    }
}

void SpanFaces(Centroid& track) {
    // With no faces, begin() and rbegin() would have nothing to point at.
    if (track.Faces().empty()) return;
    const int first = track.Faces().begin()->first;
    const int last = track.Faces().rbegin()->first;
    track.SetSpan(first, last, last);
}

}  // namespace

Centroid DrawnTrack(const FrameAt& frameAt, int start, cv::Rect box, int lastFrame,
                    const KeepFollowing& keepFollowing) {
    Centroid track;
    track.MarkDrawn();
    AddBoxes(track, FollowBox(frameAt, start, box, FollowDirection::Backward, 0, keepFollowing));
    AddBoxes(track,
             FollowBox(frameAt, start, box, FollowDirection::Forward, lastFrame, keepFollowing));
    if (track.Faces().empty()) {
        track.SetExist(start, Face{box, false, 0.0f});  // a frame the follower could not read
    }
    SpanFaces(track);
    return track;
}

Centroid MovedDrawnTrack(const Centroid& track, const FrameAt& frameAt, int frame, cv::Rect box,
                         int lastFrame, const KeepFollowing& keepFollowing) {
    Centroid moved = track;
    // Cut before the new boxes go in, so old boxes from this frame on cannot mix with them.
    moved.EndAfter(frame - 1);
    AddBoxes(moved,
             FollowBox(frameAt, frame, box, FollowDirection::Forward, lastFrame, keepFollowing));
    if (moved.Faces().count(frame) == 0) {
        moved.SetExist(frame, Face{box, false, 0.0f});
    }
    SpanFaces(moved);
    return moved;
}
