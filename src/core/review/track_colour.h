// The colour each track is shown in, the same wherever it is shown.
#pragma once

#include <opencv2/core.hpp>

// Track colours, blue-green-red.
extern const cv::Scalar colors[8];

// A track's colour, by its ID alone: a track keeps its colour when others open or
// close, and the picture, the list of faces and the timeline agree on it. Neighbouring
// IDs get colours far apart, and IDs eight apart differ in tone; 24 colours in all.
const cv::Scalar& TrackColour(int id);
