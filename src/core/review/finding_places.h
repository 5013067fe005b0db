// The check's findings as places over time: one entry per face the save left bare,
// with the frames it was found in, so that a face missed for a second is one entry to
// look at, not one for each frame checked.
#pragma once

#include <vector>

#include "save/save_check.h"

struct FindingPlace {
    std::vector<int> findings;  // indices into the check's findings, in frame order
    float clearest = 0.0f;      // the highest confidence among them
    bool likely = false;        // worth looking at first: see kLikelyFrames
};

// A finding joins a place when it comes at most kPlaceSeconds after the place's latest
// and their boxes share a third of the smaller one (SharesAThird), or are as wide within
// kPlaceSize and their centres at most kPlaceReach of the wider apart: the frames
// checked are half a second apart or more, and a face panned past moves further than
// its width in that time. Each place takes at most one finding of a frame, the nearest
// first. Places are ranked:
// likely faces first, then found in the most frames, then the clearest; equal ones in
// frame order.
constexpr double kPlaceSeconds = 2.0;
constexpr double kPlaceSize = 1.5;
constexpr double kPlaceReach = 2.0;
// A place is likely a face when it was found in at least kLikelyFrames frames checked,
// once at kLikelyConfidence or more, or beside a face the analysis tracked
// (CheckFinding::besideTrack). Measured by bench/findings_bench.cpp: every place on a
// true face of the ground-truth movies, saved with nothing blurred, is likely (158 of
// 158); on 72 s of faceless 1080p movies 1 place of 12 is.
constexpr int kLikelyFrames = 2;
constexpr float kLikelyConfidence = 0.8f;
std::vector<FindingPlace> FindingPlaces(const std::vector<CheckFinding>& findings);
// How many of them are likely faces.
int LikelyFaces(const std::vector<FindingPlace>& places);
