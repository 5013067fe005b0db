/*
 * Turns one frame's detections into track updates, shot by shot.
 */
#include "analysis_step.h"

#include "utilities.h"

void FollowFaces(int index, const cv::Mat& frame, std::vector<Detection>& detections,
                 ShotChangeDetector& shots, CentroidTracker& tracker) {
    // Must precede Update, which would otherwise match new faces to the old shot's tracks.
    if (shots.IsCut(frame)) {
        tracker.CloseAtCut(index);
    }
    NonMaximaSuppress(detections);
    tracker.Update(index, detections);
}
