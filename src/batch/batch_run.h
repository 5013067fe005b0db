// Runs the planned movies, several at once, each through BlurMovie.
#pragma once

#include <atomic>
#include <vector>

#include "batch_plan.h"
#include "blur_movie.h"
#include "progress_display.h"

// Movies worked on at once by default on a machine with this many cores. A movie's
// frames in flight (ChooseDetectorSetting) keep up to four cores busy by themselves,
// so a second movie only runs beside it where cores would otherwise idle.
int DefaultJobs(unsigned cores);

// A result for each planned movie, in the plan's order. Movies planned to be skipped
// or failed are not touched and keep a default result; after a stop, the movies not
// started are Stopped.
std::vector<BlurResult> RunBatch(const std::vector<PlannedMovie>& plan, int jobs,
                                 const BlurOptions& options, ProgressDisplay& display,
                                 const std::atomic<bool>& stop);

// What the check of a copy found, in a few words for its line and the summary.
std::string CheckOutcome(const SaveCheck& check);

// The line a finished movie leaves in the progress display.
std::string Outcome(const PlannedMovie& movie, const BlurResult& result, double seconds);
