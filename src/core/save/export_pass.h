// The parts of the export that need no GUI: which faces are blurred, preview sizing and pacing.
#pragma once

#include <map>

#include <opencv2/core.hpp>

#include "common/blur_margin.h"
#include "common/face_records.h"

// Blurs, in ID order, every masked and visible track whose history has frame index,
// over its box grown by the margin.
void BlurTracksInFrame(cv::Mat& frame, int index, const std::map<int, Centroid>& objects,
                       BlurMargin margin);

// Size of the preview window's picture for a movie of the given size: 640 wide.
cv::Size PreviewSize(int width, int height);

// Frame rate used for writing, pacing and stepping a second; a movie that reports none
// gets kDefaultFrameRate.
double ExportFrameRate(double fps);

// Milliseconds a preview paced at the movie's speed still waits, `elapsed` seconds
// after the export started, before it shows the frame due `due` seconds after the
// start: none for a frame that is late.
int DueWaitMs(double due, double elapsed);

// Whether a preview that is not paced shows the frame written `elapsed` seconds into
// the export, the last picture having been shown at `lastShown` (negative: none yet).
// It shows about 15 pictures a second and the last frame: drawing every frame would
// take a fifth of the time an unpaced export needs, and 15 a second still look like
// the movie.
bool FastPreviewShows(double elapsed, double lastShown, bool lastFrame);

// Seconds the rest of an export takes at its pace so far: `written` of `total` frames
// in `elapsed` seconds.
double SecondsLeft(double elapsed, int written, int total);
