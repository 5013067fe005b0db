/*
 * Makes and changes tracks from boxes drawn by the user or found by a follow, setting the span
 * anew after each change.
 */
#include "track/drawn_track.h"

namespace {

void SpanFaces(Centroid& track) {
    // An empty map has no first or last frame to read.
    if (track.Faces().empty()) return;
    const int first = track.Faces().begin()->first;
    const int last = track.Faces().rbegin()->first;
    track.SetSpan(first, last, last);
}

}  // namespace

Centroid DrawnStart(int start, const cv::Rect& box) {
    Centroid track;
    track.MarkDrawn();
    track.SetExist(start, Face{box, false, 0.0f});
    SpanFaces(track);
    return track;
}

Centroid MovedStart(const Centroid& track, int frame, const cv::Rect& box) {
    Centroid moved = track;
    // Cut before the new box goes in, so no box of the old path stays after it.
    moved.EndAfter(frame - 1);
    moved.SetExist(frame, Face{box, false, 0.0f});
    SpanFaces(moved);
    return moved;
}

void AddFollowed(Centroid& track, const std::map<int, cv::Rect>& boxes) {
    for (const auto& [frame, box] : boxes) {
        track.SetExist(frame, Face{box, false, 0.0f});
    }
    SpanFaces(track);
}
