// Telling a cut from motion. At a cut the picture's colours change and nothing of the
// previous frame can be found in the new one; in a pan, however fast, the colours
// change too, but the middle of the previous frame is still there, shifted.
#pragma once

#include <opencv2/core.hpp>

#include "detect/face_detector.h"

class ShotChangeDetector {
public:
    // Distance between the colour histograms of consecutive frames (Bhattacharyya,
    // 0 same to 1 disjoint) from which a new shot is suspected, and above which it is
    // certain. Within one shot of the fixtures it stays under 0.06 for slow motion and
    // reaches 0.24 in pans of a sixth of the picture a frame; their cuts measure 0.27.
    static constexpr double kSuspectDistance = 0.12;
    static constexpr double kCertainDistance = 0.5;
    // Best normalised correlation of the previous frame's middle anywhere in the new
    // frame under which a suspected change is a cut. Fast pans keep it at 0.95 or more;
    // the fixtures' cuts between two people in the same room give 0.55 to 0.70.
    static constexpr double kLostCorrelation = 0.85;

    // Whether frame starts a new shot after the frame given before it. The first
    // frame after construction or Reset is not a cut.
    bool IsCut(const cv::Mat& frame);
    // The last measures IsCut took, for tuning and diagnostics.
    double LastDistance() const { return m_lastDistance; }
    double LastCorrelation() const { return m_lastCorrelation; }
    void Reset();

private:
    InputScratch m_scratch;  // the halves of the frame, kept from frame to frame
    cv::Mat m_previousHistogram;
    cv::Mat m_previousThumbnail;
    double m_lastDistance = 0.0;
    double m_lastCorrelation = 1.0;
};
