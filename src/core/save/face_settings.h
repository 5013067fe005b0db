// The settings faces are found and blurred with, as one movie's work keeps them: the
// project, the session and the report name the same four, with one default each.
#pragma once

#include "common/blur_margin.h"
#include "detect/detector_choice.h"

struct FaceSettings {
    double threshold = DefaultThreshold(kDefaultDetector);  // the detector's own
    BlurMargin margin = kDefaultMargin;
    int smallestFace = 0;  // pixels wide; 0: the default for the movie's size
    Detector detector = kDefaultDetector;

    bool operator==(const FaceSettings& other) const {
        return threshold == other.threshold && margin == other.margin &&
               smallestFace == other.smallestFace && detector == other.detector;
    }
    bool operator!=(const FaceSettings& other) const { return !(*this == other); }
};
