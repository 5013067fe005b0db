// The check's outcome on a movie's line: frames as people count them, from 1, in runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch_run.h"

namespace {

SaveCheck FoundIn(const std::vector<int>& indices) {
    SaveCheck check;
    check.framesChecked = 100;
    for (const int index : indices) check.findings.push_back({index, index / 25.0, {1, 2, 3, 4}});
    return check;
}

// Faces are counted as places over time: one box found again within two seconds is
// one face, however many frames it was found in.
TEST(CheckOutcome, CountsPlacesAndNamesTheFramesFromOneInRuns) {
    const struct {
        std::vector<int> indices;
        int faces;
        int likely;  // found in two frames or more
        const char* frames;
    } cases[] = {
        {{0}, 1, 0, "1"},
        {{0, 1, 2, 9}, 1, 1, "1-3, 10"},
        // Two faces in frame 11, one of them found again in 12; 76 is 2.6 s later.
        {{11, 11, 12, 76, 89, 90}, 3, 2, "12-13, 77, 90-91"},
    };
    for (const auto& c : cases) {
        const std::string outcome = CheckOutcome(FoundIn(c.indices));
        EXPECT_EQ(outcome, "checked 100 frames: " + std::to_string(c.faces) +
                               " faces found outside the blur (" + std::to_string(c.likely) +
                               " likely faces), in frames " + c.frames);
    }
    SaveCheck clean;
    clean.framesChecked = 25;
    EXPECT_EQ(CheckOutcome(clean), "checked 25 frames: no face found");
}

}  // namespace
