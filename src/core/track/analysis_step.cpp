#include "track/analysis_step.h"

#include "common/utilities.h"

void FollowFaces(int index, const cv::Mat& frame, std::vector<Detection>& detections,
                 ShotChangeDetector& shots, CentroidTracker& tracker) {
    if (shots.IsCut(frame)) {
        tracker.CloseAtCut(index);
    }
    // The blur goes where any network saw the face.
    NonMaximaSuppress(detections, /*grow=*/true);
    tracker.Update(index, detections);
    // A faint box the tracker took for no track, or one only a track still unsure
    // holds, is no face of this frame.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < detections.size(); ++i) {
        const bool shown = tracker.Took(i) ? tracker.Shows(i) : !detections[i].weak;
        if (shown) detections[kept++] = detections[i];
    }
    detections.resize(kept);
}
