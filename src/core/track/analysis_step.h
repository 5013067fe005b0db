// What the analysis does with one frame's detections, the same for every front end.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "track/centroid_tracker.h"
#include "detect/shot_change.h"

// Frame index of the movie, with the detector's faces: a cut closes every open track
// first, overlapping detections are suppressed (in place), each survivor grown to
// hold what it suppressed, then the tracker follows the
// faces left; a weak detection no track took, and one only a track still unsure holds,
// are dropped from them.
void FollowFaces(int index, const cv::Mat& frame, std::vector<Detection>& detections,
                 ShotChangeDetector& shots, CentroidTracker& tracker);
