// What every benchmark program uses, with or without a window: clocks, the machine's
// load, the summary lines and the bundled network.
#pragma once

#include <string>

#include <opencv2/dnn.hpp>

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
cv::dnn::Net LoadBundledNetwork();
