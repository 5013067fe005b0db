/*
 * Groups the check's findings into places frame by frame, then grades and ranks the places.
 * FindingPlaces sorts indices, not findings, by frame and hands JoinFrame one whole frame at a
 * time, earliest first, so the last index in a place is its latest finding. JoinFrame takes the
 * pairs MayJoin allows and settles them by CentreDistance. Grading needs complete places and
 * ranking needs the grades, so the steps must run in that order.
 */
#include "review/finding_places.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

double CentreDistance(const cv::Rect& a, const cv::Rect& b) {
    // Corners become doubles before they are added, so half pixels survive: a side from 0 to 5 has
    // its centre at 2.5.
    const cv::Point2d between = (cv::Point2d(a.tl()) + cv::Point2d(a.br())) / 2.0 -
                                (cv::Point2d(b.tl()) + cv::Point2d(b.br())) / 2.0;
    return std::hypot(between.x, between.y);
}

// Whether a finding may be the face of a place whose latest finding is latest: the
// two boxes share a third, or are of one size and near (see kPlaceReach).
bool MayJoin(const CheckFinding& latest, const CheckFinding& finding) {
    if (latest.frame >= finding.frame || finding.seconds - latest.seconds > kPlaceSeconds) {
        return false;
    }
    if (SharesAThird(latest.box, finding.box)) return true;
    // For widths 40 and 60 the wider is just 1.5 times the narrower, so the centres may lie up to
    // 120 pixels apart; with 61 the pair is refused. A width of zero never passes this test.
    const double wider = std::max(latest.box.width, finding.box.width);
    const double narrower = std::min(latest.box.width, finding.box.width);
    return narrower > 0 && wider <= kPlaceSize * narrower &&
           CentreDistance(latest.box, finding.box) <= kPlaceReach * wider;
}

struct Pairing {
    double distance;
    std::size_t place;
    int finding;
};

// One frame's findings given to the places they may join, nearest first, a place and a
// finding once each: neighbours in a crowd keep their own places. The rest open places.
void JoinFrame(const std::vector<CheckFinding>& findings, const std::vector<int>& frame,
               std::vector<FindingPlace>& places) {
    std::vector<Pairing> pairings;
    for (std::size_t p = 0; p < places.size(); ++p) {
        const CheckFinding& latest = findings[static_cast<std::size_t>(places[p].findings.back())];
        for (const int index : frame) {
            const CheckFinding& finding = findings[static_cast<std::size_t>(index)];
            if (MayJoin(latest, finding)) {
                pairings.push_back({CentreDistance(latest.box, finding.box), p, index});
            }
        }
    }
    // At equal distances the stable sort keeps the place opened first, then the finding that comes
    // earlier in the frame.
    std::stable_sort(pairings.begin(), pairings.end(),
                     [](const Pairing& a, const Pairing& b) { return a.distance < b.distance; });
    std::vector<bool> placeTaken(places.size(), false);
    std::vector<int> joined;
    for (const Pairing& pairing : pairings) {
        if (placeTaken[pairing.place] ||
            std::find(joined.begin(), joined.end(), pairing.finding) != joined.end()) {
            continue;
        }
        placeTaken[pairing.place] = true;
        joined.push_back(pairing.finding);
        places[pairing.place].findings.push_back(pairing.finding);
    }
    // New places are opened only once the pairings are settled: placeTaken has entries just for
    // the places there before, and two findings of one frame cannot join each other.
    for (const int index : frame) {
        if (std::find(joined.begin(), joined.end(), index) == joined.end()) {
            places.emplace_back().findings.push_back(index);
        }
    }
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
    // Frames 0, 0, 15 make a batch of two, then one of one. The finding at first matches its own
    // frame, so last moves on and the loop ends.
    for (std::size_t first = 0; first < order.size();) {
        const int frame = findings[static_cast<std::size_t>(order[first])].frame;
        std::size_t last = first;
        while (last < order.size() &&
               findings[static_cast<std::size_t>(order[last])].frame == frame) {
            ++last;
        }
        JoinFrame(findings,
                  std::vector<int>(order.begin() + static_cast<std::ptrdiff_t>(first),
                                   order.begin() + static_cast<std::ptrdiff_t>(last)),
                  places);
        first = last;
    }
    for (FindingPlace& place : places) {
        bool besideTrack = false;
        for (const int index : place.findings) {
            const CheckFinding& finding = findings[static_cast<std::size_t>(index)];
            place.clearest = std::max(place.clearest, finding.confidence);
            besideTrack = besideTrack || finding.besideTrack;
        }
        // A place holds at most one finding per frame, so the length of its list is the number of
        // frames it was found in.
        place.likely = static_cast<int>(place.findings.size()) >= kLikelyFrames ||
                       place.clearest >= kLikelyConfidence || besideTrack;
    }
    // An unlikely place has a single finding, as two would make it likely, so among those only the
    // confidence decides. Full ties keep the order in which the places were opened.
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
