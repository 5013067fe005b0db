// The frames each track spans, as the timeline lays them out in lanes and the review
// keys move from one track's first or last frame to the next.
#pragma once

#include <map>

#include "common/face_records.h"

// The lane of every track with a face, by ID: bars that overlap in frames never share
// one, and the fewest lanes are used (each track, in order of its first frame, takes
// the lowest lane free there). lanes counts them.
std::map<int, int> TrackLanes(const std::map<int, Centroid>& tracks, int* lanes);

enum class TrackEdge { Start, End };

// The nearest frame after `from` (forward) or before it (backward) where some track
// starts (its first face) or ends (its last face); -1 when there is none.
int NextTrackEdge(const std::map<int, Centroid>& tracks, int from, TrackEdge edge, bool forward);
