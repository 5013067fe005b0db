#include "analysis_step.h"

#include "utilities.h"

void FollowFaces(int index, const cv::Mat& frame, std::vector<Detection>& detections,
                 ShotChangeDetector& shots, CentroidTracker& tracker) {
    if (shots.IsCut(frame)) {
        tracker.CloseAtCut(index);
    }
    // The blur goes where any network saw the face.
    NonMaximaSuppress(detections, /*grow=*/true);
    tracker.Update(index, detections);
}
