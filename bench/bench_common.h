// What every benchmark program uses, with or without a window: clocks, the machine's
// load, the summary lines, the bundled network and the quality the blur leaves alone.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "detect/detector_choice.h"

// Seconds on a monotonic clock.
double Now();
// CPU seconds used by this process, all threads: less disturbed by other work on the
// machine than the wall clock.
double CpuNow();

// The one-minute load average, to judge how much the machine was shared.
double LoadAverage();
// VmRSS of this process, in kB.
long RssKb();

// Prints "summary: name = value unit", the lines scripts/bench.sh collects.
void Summary(const std::string& name, double value, const std::string& unit,
             const char* format = "%.2f");

// The face network from the program's resources; throws std::runtime_error when it
// cannot be loaded.
cv::dnn::Net LoadArchiveNetwork();
// The bundled networks, each loaded from the model archive when asked for.
NetworkLoaders ArchiveNetworks();

// The boxes of frame (counted from 0, of this size) that the comparison leaves out.
using FacesInFrame = std::function<std::vector<cv::Rect>(int frame, cv::Size picture)>;

// PSNR in dB of the copy's frames against the source's, both read upright, leaving out
// each frame's faces: what the blur leaves alone must stay as it was. 99 for identical
// pictures, -1 when either movie cannot be opened or their sizes differ.
double PsnrAwayFromFaces(const std::string& source, const std::string& copy,
                         const FacesInFrame& faces);
