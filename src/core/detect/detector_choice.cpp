/*
 * Translates detector choices to names and back through one table, and tells which networks a
 * choice runs.
 */
#include "detect/detector_choice.h"

namespace {

struct Named {
    Detector detector;
    const char* name;
};

constexpr Named kNames[] = {
    {Detector::SmallFace, "small-face"},
    {Detector::Ssd, "ssd"},
    {Detector::Both, "both"},
};

}  // namespace

const char* DetectorName(Detector detector) {
    for (const Named& named : kNames) {
        if (named.detector == detector) return named.name;
    }
    // Reached only by a value missing from the table.
    return "small-face";
}

std::optional<Detector> DetectorNamed(const std::string& name) {
    for (const Named& named : kNames) {
        // The match is exact, case included: "SSD" finds nothing.
        if (name == named.name) return named.detector;
    }
    return std::nullopt;
}

bool UsesSsd(Detector detector) {
    // Ruling out only the other network lets Both pass here.
    return detector != Detector::SmallFace;
}

bool UsesSmallFace(Detector detector) {
    return detector != Detector::Ssd;
}
