// Stretches of one movie for an analysis split over many machines: where each begins
// and ends, and how much of the movie before its start each reads again.
#pragma once

#include <vector>

// One stretch: 0-based frame indices, last included; -1: to the movie's end.
struct Stretch {
    int firstIndex = 0;
    int lastIndex = -1;
    bool operator==(const Stretch& other) const {
        return firstIndex == other.firstIndex && lastIndex == other.lastIndex;
    }
};

// Frames a stretch reads before its first: about a second, so that the tracker and
// the shot test are settled at its start, and never fewer than a track survives
// missed, so that every track still open at a border was seen in the overlap and the
// join can match it there.
int StretchOverlap(double fps);

// The movie's frames (as it claims them; 0 when unknown) in count stretches of about
// the same length; the last runs to the movie's end, whatever its true length.
std::vector<Stretch> PlanStretches(int frames, int count);
