// The check's findings as places over time: one entry per face the save left bare,
// with the frames it was found in, so that a face missed for a second is one entry to
// look at, not one for each frame checked.
#pragma once

#include <vector>

#include "save/save_check.h"

struct FindingPlace {
    std::vector<int> findings;  // indices into the check's findings, in frame order
    float clearest = 0.0f;      // the highest confidence among them
};

// A finding joins a place when it comes at most kPlaceSeconds after the place's latest
// and their boxes overlap (a third of the smaller one at least). Places are ranked: found
// in the most frames first, then the clearest; equal ones in frame order.
constexpr double kPlaceSeconds = 2.0;
std::vector<FindingPlace> FindingPlaces(const std::vector<CheckFinding>& findings);
