#include "analysis_step.h"

#include "utilities.h"

void FollowFaces(int index, const cv::Mat& frame, std::vector<Face>& faces,
                 std::vector<float>& scores, ShotChangeDetector& shots, CentroidTracker& tracker)
{
    if (shots.IsCut(frame)) {
        tracker.CloseAtCut(index);
    }
    NonMaximaSuppress(faces, scores);
    tracker.Update(index, faces, scores);
}
