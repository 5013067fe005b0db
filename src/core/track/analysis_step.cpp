#include "track/analysis_step.h"

#include <algorithm>

#include "common/utilities.h"

namespace {

// Whether some track holds that box in that frame.
bool OnATrack(const CentroidTracker& tracker, int index, const cv::Rect& box) {
    for (const auto& [id, track] : tracker.Tracks()) {
        const auto face = track.Faces().find(index);
        if (face != track.Faces().end() && face->second.rect == box) return true;
    }
    return false;
}

}  // namespace

void FollowFaces(int index, const cv::Mat& frame, std::vector<Detection>& detections,
                 ShotChangeDetector& shots, CentroidTracker& tracker) {
    if (shots.IsCut(frame)) {
        tracker.CloseAtCut(index);
    }
    // The blur goes where any network saw the face.
    NonMaximaSuppress(detections, /*grow=*/true);
    tracker.Update(index, detections);
    // A faint box the tracker took for no track is no face of this frame.
    detections.erase(std::remove_if(detections.begin(), detections.end(),
                                    [&](const Detection& found) {
                                        return found.weak && !OnATrack(tracker, index, found.box);
                                    }),
                     detections.end());
}
