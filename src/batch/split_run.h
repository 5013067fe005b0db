// The three steps of one long movie split over many machines, as veloram-batch runs
// them: the plan of its stretches, the analysis of one stretch into a segment project,
// and the join of the segments into the one project --project then saves.
#pragma once

#include <atomic>

#include "batch_options.h"
#include "blur_movie.h"
#include "progress_display.h"

// Exit statuses as veloram-batch gives them.
constexpr int kAllDone = 0;
constexpr int kSomeFailed = 1;
constexpr int kBadUsage = 2;
constexpr int kInterrupted = 130;  // as a shell reports a program ended by Ctrl+C

// Prints the movie's stretches for options.planSegments machines, one "FIRST:LAST" a line.
int RunPlan(const BatchOptions& options);
// Analyses options.frames of the one movie into options.projectOut.
int RunSegment(const BatchOptions& options, const BlurOptions& blur, ProgressDisplay& display,
               const std::atomic<bool>& stop);
// Joins the segment projects given as movies into options.projectOut; kBadUsage when
// they are not one movie's whole analysis.
int RunJoin(const BatchOptions& options);
