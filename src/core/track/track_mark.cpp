/*
 * Derives a track's mark and the box to show for it from its current state.
 */
#include "track/track_mark.h"

#include "track/correction.h"

TrackMark MarkOf(const Centroid& track) {
    // Tested first, so being set aside hides whether the track is blurred.
    if (track.IsSetAside()) {
        return TrackMark::SetAside;
    }
    return track.Blurred() ? TrackMark::Blurred : TrackMark::NotBlurred;
}

cv::Rect ShownFace(const Centroid& track, cv::Size picture) {
    if (track.Closed() || track.Box().width * track.Box().height == 0) {
        return cv::Rect();
    }
    if (track.Missed() != 0) {
        return CarriedBox(track, track.Missed(), picture);
    }
    return track.Box();
}
