#include "document/segment_join.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "track/centroid_tracker.h"
#include "document/settings_table.h"

JoinError::JoinError(Kind kind, const std::string& detail)
    : std::runtime_error(detail), m_kind(kind), m_detail(detail) {}

const char* JoinError::Text(Kind kind) {
    switch (kind) {
    case Kind::NotSegment:
        return N_("%s is not one stretch of a split analysis (veloram-batch --frames)");
    case Kind::Unfinished:
        return N_("%s: the analysis of its stretch did not finish");
    case Kind::OtherMovie:
        return N_("%s is a stretch of another movie");
    case Kind::OtherSettings:
        return N_("%s was analysed with other settings");
    case Kind::Gap:
        return N_("no stretch covers frames %s");
    case Kind::GapToEnd:
        return N_("no stretch covers the frames from %s to the movie's end");
    case Kind::Twice:
        return N_("frames %s are in two stretches");
    }
    return N_("the stretches cannot be joined: %s");
}

namespace {

constexpr int kNoEnd = std::numeric_limits<int>::max();

// Frames as people count them, from 1.
std::string FramesText(int firstIndex, int lastIndex) {
    return std::to_string(firstIndex + 1) + "-" + std::to_string(lastIndex + 1);
}

void CheckEach(const std::vector<SegmentFile>& segments) {
    const Project& first = segments.front().project;
    for (const SegmentFile& file : segments) {
        const Project& project = file.project;
        if (!project.segment) throw JoinError(JoinError::Kind::NotSegment, file.path);
        const bool toEnd = project.segment->lastIndex < 0;
        if (!project.analysis.complete || (toEnd && !project.segment->reachedEnd)) {
            throw JoinError(JoinError::Kind::Unfinished, file.path);
        }
        if (project.movie.fingerprint != first.movie.fingerprint) {
            throw JoinError(JoinError::Kind::OtherMovie, file.path);
        }
        if (project.settings != first.settings) {
            throw JoinError(JoinError::Kind::OtherSettings, file.path);
        }
    }
}

// The segments that cover the movie, in order, without a gap or a frame twice; those
// wholly past its end (planned from a length it only claimed) read nothing and go.
// frames becomes the movie's length.
std::vector<SegmentFile> Covering(std::vector<SegmentFile> segments, int& frames) {
    std::vector<SegmentFile> used;
    int expected = 0;
    std::optional<int> end;
    for (SegmentFile& file : segments) {
        const ProjectSegment& stretch = *file.project.segment;
        if (end && stretch.firstIndex >= *end) continue;
        if (end || stretch.firstIndex < expected) {
            const int last = end ? *end - 1 : expected - 1;
            throw JoinError(JoinError::Kind::Twice, FramesText(stretch.firstIndex, last));
        }
        if (stretch.firstIndex > expected) {
            throw JoinError(JoinError::Kind::Gap, FramesText(expected, stretch.firstIndex - 1));
        }
        if (stretch.reachedEnd) {
            // A stretch that read nothing of its own ends the movie at its first frame.
            end = std::max(file.project.analysis.frames, stretch.firstIndex);
        } else {
            expected = stretch.lastIndex + 1;
        }
        used.push_back(std::move(file));
    }
    if (!end) throw JoinError(JoinError::Kind::GapToEnd, std::to_string(expected + 1));
    frames = *end;
    return used;
}

// Each segment's cuts within its own stretch: the overlap's are the earlier segment's.
std::vector<int> Cuts(const std::vector<SegmentFile>& segments) {
    std::vector<int> cuts;
    for (size_t i = 0; i < segments.size(); ++i) {
        const int from = segments[i].project.segment->firstIndex;
        const int to =
            i + 1 < segments.size() ? segments[i + 1].project.segment->firstIndex : kNoEnd;
        for (const int cut : segments[i].project.segment->cutIndices) {
            if (cut >= from && cut < to) cuts.push_back(cut);
        }
    }
    return cuts;
}

bool CutBetween(const std::vector<int>& cuts, int after, int atOrBefore) {
    const auto cut = std::upper_bound(cuts.begin(), cuts.end(), after);
    return cut != cuts.end() && *cut <= atOrBefore;
}

// Where a segment's stretch begins; CheckEach has made sure it is one.
int FirstIndexOf(const SegmentFile& file) {
    return file.project.segment ? file.project.segment->firstIndex : 0;
}

int FirstFrame(const Centroid& track) {
    return track.Faces().empty() ? kNoEnd : track.Faces().begin()->first;
}

// Frames of the overlap [from, to) where both tracks have the same face, or nothing
// when that is not most of the frames both have a face in.
std::optional<int> SameFaceFrames(const Centroid& earlier, const Centroid& later, int from,
                                  int to) {
    int both = 0, same = 0;
    const auto& faces = earlier.Faces();
    for (auto face = faces.lower_bound(from); face != faces.end() && face->first < to; ++face) {
        const auto other = later.Faces().find(face->first);
        if (other == later.Faces().end()) continue;
        ++both;
        same += OverlapOverUnion(face->second.rect, other->second.rect) >= kSameFaceOverlap ? 1 : 0;
    }
    if (same == 0 || 2 * same < both) return std::nullopt;
    return same;
}

// The earlier track's faces before the border, then the later one's and how the
// tracker left it.
Centroid Continued(const Centroid& earlier, const Centroid& later, int border) {
    Centroid joined;
    for (const auto& [frame, face] : earlier.Faces()) {
        if (frame < border) joined.AddFace(frame, face);
    }
    for (const auto& [frame, face] : later.Faces()) {
        if (frame >= border) joined.AddFace(frame, face);
    }
    joined.SetMasked(earlier.Masked() || later.Masked());
    joined.SetAside(earlier.IsSetAside() && later.IsSetAside());
    joined.SetSpan(0, later.HeldUntil());
    joined.RestoreState(later.Box(), later.Score(), later.Missed(), later.Closed());
    return joined;
}

// A track open at an earlier stretch's end that nothing continued: the tracker would
// have held it for its misses after its last face, up to the next cut, and closed it;
// or held it open to the movie's last frame.
void CloseUncontinued(Centroid& track, const std::vector<int>& cuts, int maxMissed, int lastFrame) {
    const int last = track.Faces().rbegin()->first;
    // Closed by one miss too many, or before that by a cut.
    int held = last + maxMissed;
    int missed = maxMissed + 1;
    const auto cut = std::upper_bound(cuts.begin(), cuts.end(), last);
    if (cut != cuts.end() && *cut - 1 <= held) {
        held = *cut - 1;
        missed = held - last;
    }
    const bool open = held >= lastFrame && (cut == cuts.end() || *cut > lastFrame);
    if (open) {
        held = lastFrame;
        missed = held - last;
    }
    track.SetSpan(track.ShotStart(), held, track.ShotEnd());
    track.RestoreState(track.Box(), track.Score(), missed, !open);
}

struct JoinedTrack {
    Centroid track;
    int order = 0;  // tells apart tracks that appear in the same frame
};

struct Pairing {
    int same;
    size_t earlier;
    int later;
};

// Adds one later segment's tracks to those joined so far.
void JoinNext(std::vector<JoinedTrack>& joined, const Project& next, const std::vector<int>& cuts,
              int maxMissed, int lastFrame, int& order) {
    const int border = next.segment->firstIndex;
    const int from = next.segment->readFromIndex;
    std::vector<Pairing> pairings;
    for (const auto& [id, later] : next.analysis.tracks) {
        if (later.Drawn() || later.Faces().lower_bound(border) == later.Faces().end()) continue;
        for (size_t j = 0; j < joined.size(); ++j) {
            if (joined[j].track.Drawn()) continue;
            if (const auto same = SameFaceFrames(joined[j].track, later, from, border)) {
                pairings.push_back({*same, j, id});
            }
        }
    }
    std::stable_sort(pairings.begin(), pairings.end(),
                     [](const Pairing& a, const Pairing& b) { return a.same > b.same; });
    std::vector<bool> continued(joined.size(), false);
    std::map<int, bool> taken;
    for (const Pairing& pairing : pairings) {
        if (continued[pairing.earlier] || taken[pairing.later]) continue;
        const Centroid& earlier = joined[pairing.earlier].track;
        const Centroid& later = next.analysis.tracks.at(pairing.later);
        const int earlierLast = std::prev(earlier.Faces().lower_bound(border))->first;
        if (CutBetween(cuts, earlierLast, later.Faces().lower_bound(border)->first)) continue;
        joined[pairing.earlier].track = Continued(earlier, later, border);
        continued[pairing.earlier] = true;
        taken[pairing.later] = true;
    }
    for (size_t j = 0; j < continued.size(); ++j) {
        if (!continued[j] && !joined[j].track.Closed()) {
            CloseUncontinued(joined[j].track, cuts, maxMissed, lastFrame);
        }
    }
    for (const auto& [id, later] : next.analysis.tracks) {
        // A track seen only in the overlap was the earlier segment's to find.
        const bool past = later.Faces().lower_bound(border) != later.Faces().end();
        if (!taken[id] && (past || later.Drawn())) joined.push_back({later, order++});
    }
}

// The shot a track's first face is in, as one run's tracker gives it: it opens at the
// latest cut and ends before the next.
void PlaceInShot(Centroid& track, const std::vector<int>& cuts) {
    if (track.Drawn() || track.Faces().empty()) return;
    const int first = FirstFrame(track);
    const auto next = std::upper_bound(cuts.begin(), cuts.end(), first);
    const int start = next == cuts.begin() ? 0 : *std::prev(next);
    track.SetSpan(start, track.HeldUntil(), next == cuts.end() ? kNoEnd : *next - 1);
}

}  // namespace

Project JoinSegments(std::vector<SegmentFile> segments) {
    if (segments.empty()) throw JoinError(JoinError::Kind::GapToEnd, "1");
    CheckEach(segments);
    std::stable_sort(segments.begin(), segments.end(),
                     [](const SegmentFile& a, const SegmentFile& b) {
                         return FirstIndexOf(a) < FirstIndexOf(b);
                     });
    int frames = 0;
    segments = Covering(std::move(segments), frames);
    const std::vector<int> cuts = Cuts(segments);

    CentroidTracker tracker;
    std::vector<JoinedTrack> joined;
    int order = 0;
    for (const auto& [id, track] : segments.front().project.analysis.tracks) {
        joined.push_back({track, order++});
    }
    for (size_t i = 1; i < segments.size(); ++i) {
        JoinNext(joined, segments[i].project, cuts, tracker.MaxMissed(), frames - 1, order);
    }
    std::stable_sort(joined.begin(), joined.end(), [](const JoinedTrack& a, const JoinedTrack& b) {
        return std::make_pair(FirstFrame(a.track), a.order) <
               std::make_pair(FirstFrame(b.track), b.order);
    });

    std::map<int, Centroid> tracks;
    for (JoinedTrack& entry : joined) {
        PlaceInShot(entry.track, cuts);
        tracks.emplace(static_cast<int>(tracks.size()), std::move(entry.track));
    }
    Project whole;
    whole.movie = segments.front().project.movie;
    for (const SegmentFile& file : segments) {
        if (whole.movie.size.empty()) whole.movie.size = file.project.movie.size;
    }
    whole.settings = segments.front().project.settings;
    const int shotStart = cuts.empty() ? 0 : cuts.back();
    const int count = static_cast<int>(tracks.size());
    tracker.Restore(std::move(tracks), count, shotStart, frames - 1);
    // The correction of one run's end, over the whole movie.
    tracker.Correction(whole.movie.size);
    whole.analysis.frames = frames;
    whole.analysis.complete = true;
    whole.analysis.nextId = count;
    whole.analysis.shotStart = shotStart;
    whole.analysis.tracks = tracker.Tracks();
    return whole;
}
