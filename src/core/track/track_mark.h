// How a view shows a track in the latest frame analysed: the state the user chose for
// it, and where its face is.
#pragma once

#include <opencv2/core.hpp>

#include "common/face_records.h"

enum class TrackMark {
    Blurred,     // coloured box: blurred on export
    NotBlurred,  // thin dashed outline: the user unmasked it
    SetAside,    // faint dotted outline: the user set it aside
};
TrackMark MarkOf(const Centroid& track);

// Where a track's face is in the latest frame: a track the detector lost for a few
// frames is still blurred where its face went on moving, and shown there. Empty: not
// shown (closed, flat, or carried out of the picture).
cv::Rect ShownFace(const Centroid& track, cv::Size picture);
