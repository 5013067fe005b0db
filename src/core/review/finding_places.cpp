#include "review/finding_places.h"

#include <algorithm>

std::vector<FindingPlace> FindingPlaces(const std::vector<CheckFinding>& findings) {
    std::vector<int> order(findings.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&findings](int a, int b) {
        return findings[static_cast<std::size_t>(a)].frame <
               findings[static_cast<std::size_t>(b)].frame;
    });
    std::vector<FindingPlace> places;
    for (const int index : order) {
        const CheckFinding& finding = findings[static_cast<std::size_t>(index)];
        FindingPlace* joined = nullptr;
        for (FindingPlace& place : places) {
            const CheckFinding& latest = findings[static_cast<std::size_t>(place.findings.back())];
            if (latest.frame < finding.frame && finding.seconds - latest.seconds <= kPlaceSeconds &&
                SharesAThird(latest.box, finding.box)) {
                joined = &place;
                break;
            }
        }
        if (!joined) joined = &places.emplace_back();
        joined->findings.push_back(index);
        joined->clearest = std::max(joined->clearest, finding.confidence);
    }
    for (FindingPlace& place : places) {
        place.likely = static_cast<int>(place.findings.size()) >= kLikelyFrames ||
                       place.clearest >= kLikelyConfidence;
        for (const int index : place.findings) {
            place.likely = place.likely || findings[static_cast<std::size_t>(index)].besideTrack;
        }
    }
    std::stable_sort(places.begin(), places.end(),
                     [](const FindingPlace& a, const FindingPlace& b) {
                         if (a.likely != b.likely) return a.likely;
                         if (a.findings.size() != b.findings.size()) {
                             return a.findings.size() > b.findings.size();
                         }
                         return a.clearest > b.clearest;
                     });
    return places;
}

int LikelyFaces(const std::vector<FindingPlace>& places) {
    return static_cast<int>(std::count_if(places.begin(), places.end(),
                                          [](const FindingPlace& place) { return place.likely; }));
}
