#include "review/finding_places.h"

#include <algorithm>
#include <cstdint>

namespace {

bool SamePlace(const cv::Rect& a, const cv::Rect& b) {
    const std::int64_t shared = (a & b).area();
    const std::int64_t smaller = std::min(a.area(), b.area());
    return smaller > 0 && 3 * shared >= smaller;
}

}  // namespace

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
                SamePlace(latest.box, finding.box)) {
                joined = &place;
                break;
            }
        }
        if (!joined) joined = &places.emplace_back();
        joined->findings.push_back(index);
        joined->clearest = std::max(joined->clearest, finding.confidence);
    }
    std::stable_sort(places.begin(), places.end(),
                     [](const FindingPlace& a, const FindingPlace& b) {
                         if (a.findings.size() != b.findings.size()) {
                             return a.findings.size() > b.findings.size();
                         }
                         return a.clearest > b.clearest;
                     });
    return places;
}
