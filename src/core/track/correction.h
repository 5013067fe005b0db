// The correction after the analysis: a track carried over the frames at its ends where
// its face was still in the picture but not detected.
#pragma once

#include <limits>

#include <opencv2/core.hpp>

#include "common/face_records.h"

// Adds, as corrected faces, the frames at either end of a track where its face was
// still in the picture but no longer (or not yet) detected: up to maxHeld frames after
// its last detection that the tracker held it, and as many before its first detection
// back to the start of its shot, at a box that continues its recent motion. A face that
// leaves through the border (its box at the border, moving out) is carried on until
// its box has wholly left the picture, and one that came in through it back to where
// it was wholly outside; never past its shot's ends nor past lastFrame.
void ExtendTrackEnds(Centroid& track, int maxHeld, cv::Size picture,
                     int lastFrame = std::numeric_limits<int>::max());

// Where the export will blur a track steps frames after its last detection, while the
// tracker holds it: its last box carried on along its recent motion, clipped to the
// picture (empty once it has left).
cv::Rect CarriedBox(const Centroid& track, int steps, cv::Size picture);
