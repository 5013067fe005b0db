// Tracks set up by hand, for tests that need a tracker in a given state.
#pragma once

#include "track/centroid_tracker.h"

// A track the detector saw once, in frame, at box with the given confidence.
inline Centroid TrackSeenOnce(int frame, const cv::Rect& box, float confidence) {
    Centroid track;
    track.SetExist(frame, Face{box, false, confidence});
    track.SetSpan(0, frame);
    return track;
}

// Adds that track seen in frame 0 under the tracker's next ID, which it returns.
inline int AddSeenTrack(CentroidTracker& tracker, const cv::Rect& box, float confidence) {
    const int id = tracker.NextID();
    tracker.Insert(id, TrackSeenOnce(0, box, confidence));
    return id;
}
