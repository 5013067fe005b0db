/*
 * Links the detections of successive frames into tracks, pairing a face with the open track whose
 * last box lies nearest. Update does this once per frame; CloseAtCut comes before it on a frame
 * that starts a new shot, so the faces there find no open track to join. Both set m_currentFrame
 * first, because Register and DeRegister date tracks by it. Closing only flags a track, so its
 * faces stay in m_objects under its ID.
 */
#include "centroid_tracker.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <set>
#include <stdexcept>

cv::Point RectCentre(const cv::Rect& rect) {
    // 64-bit sums keep absurd rectangles from overflowing; sane ones give the same result.
    const double x = static_cast<double>(2 * static_cast<std::int64_t>(rect.x) + rect.width) * 0.5;
    const double y = static_cast<double>(2 * static_cast<std::int64_t>(rect.y) + rect.height) * 0.5;
    // Under the default rounding mode, x 0 with width 5 gives 2.5 and rounds to 2, while x 1 gives
    // 3.5 and rounds to 4.
    return {static_cast<int>(std::nearbyint(x)), static_cast<int>(std::nearbyint(y))};
}

void Centroid::SetExist(int frame, const Face& face) {
    m_exist[frame] = face;
    m_rect = face.rect;
    m_centroid = RectCentre(face.rect);
}

float RectDistance(const cv::Rect& a, const cv::Rect& b) {
    // Squares in double: exact for any real picture, and no overflow for garbage boxes.
    const auto square = [](std::int64_t v) {
        return static_cast<double>(v) * static_cast<double>(v);
    };
    const std::int64_t left = static_cast<std::int64_t>(a.x) - b.x;
    const std::int64_t top = static_cast<std::int64_t>(a.y) - b.y;
    const std::int64_t right =
        (static_cast<std::int64_t>(a.x) + a.width) - (static_cast<std::int64_t>(b.x) + b.width);
    const std::int64_t bottom =
        (static_cast<std::int64_t>(a.y) + a.height) - (static_cast<std::int64_t>(b.y) + b.height);
    const double sum = square(left) + square(top) + square(right) + square(bottom);
    // Two 40 x 40 boxes shifted by 3 and 4 px give 9 + 16 + 9 + 16 = 50, so about 7.07: a pure
    // shift counts root two times its length.
    return std::sqrt(static_cast<float>(sum));
}

void CentroidTracker::_init() {
    m_nextID = 0;
    m_maxDisappeared = 20;
    m_objects.clear();
    m_currentFrame = 0;
    m_newObject = true;
    m_shotStart = 0;
}

void CentroidTracker::Reset() {
    _init();
}

// Opens a track at m_currentFrame, which must already be the detection's frame.
int CentroidTracker::Register(const Detection& detection) {
    const int id = m_nextID;
    Centroid& track = m_objects[id];
    track = Centroid();
    track.m_score = detection.confidence;
    track.m_shotStart = m_shotStart;
    track.m_heldUntil = m_currentFrame;
    track.SetExist(m_currentFrame, Face{detection.box, false, detection.confidence});
    ++m_nextID;
    m_newObject = true;
    return id;
}

void CentroidTracker::Disappeared(int id) {
    // The count rises before the test: with a limit of 20, the twentieth miss in a row is survived
    // and the twenty-first closes the track.
    if (++m_objects[id].m_disappeared > m_maxDisappeared) {
        DeRegister(id);
    }
}

void CentroidTracker::DeRegister(int id) {
    // Closed tracks stay: their history is still masked and exported. A track closes
    // in the frame after the last one that held it.
    Centroid& track = m_objects[id];
    track.m_deregistered = true;
    // Takes back the hold Update gave for the current frame: a track closed in frame 31 was held
    // until 30.
    track.m_heldUntil = m_currentFrame - 1;
}

void CentroidTracker::CloseAtCut(int frame) {
    m_currentFrame = frame;
    m_shotStart = frame;
    for (auto& [id, track] : m_objects) {
        if (!track.m_deregistered) {
            DeRegister(id);
        }
        // Closed tracks are included, since their shot ends here too. Only the first cut after a
        // track opens counts: a cut at 50 sets 49, and one at 90 leaves it.
        if (track.m_shotEnd >= frame) {
            track.m_shotEnd = frame - 1;
        }
    }
}

void CentroidTracker::HoldOpenTracks() {
    for (auto& [id, track] : m_objects) {
        if (!track.m_deregistered) {
            track.m_heldUntil = m_currentFrame;
        }
    }
}

namespace {

struct Candidate {
    float distance;
    int column;
    int row;
};

// Orders candidates by distance; a multiset keeps equal ones in insertion order.
struct Comp {
    bool operator()(const Candidate& a, const Candidate& b) const {
        // Distances are roots, never negative, so comparing squares keeps their order.
        return a.distance * a.distance < b.distance * b.distance;
    }
};

}  // namespace

void CentroidTracker::Update(int frame, const std::vector<Detection>& faces) {
    m_currentFrame = frame;
    m_newObject = false;
    // Every open track is held through this frame unless it closes in it.
    HoldOpenTracks();

    if (faces.empty()) {
        for (auto& [id, track] : m_objects) {
            if (!track.m_deregistered) {
                ++track.m_disappeared;
            }
        }
        // DeRegister erases nothing, so calling it inside the loop over m_objects is valid.
        for (auto& [id, track] : m_objects) {
            if (!track.m_deregistered && track.m_disappeared > m_maxDisappeared) {
                DeRegister(id);
            }
        }
        return;
    }

    std::vector<int> openIDs;
    for (const auto& [id, track] : m_objects) {
        if (!track.m_deregistered) {
            openIDs.push_back(id);
        }
    }
    const int faceCount = static_cast<int>(faces.size());
    const int trackCount = static_cast<int>(openIDs.size());

    if (openIDs.empty()) {
        for (int i = 0; i < faceCount; ++i) {
            Register(faces[i]);
        }
        return;
    }

    // Each face proposes only its nearest open track; a face that loses that track
    // to a closer face is not retried against the others.
    std::multiset<Candidate, Comp> candidates;
    for (int i = 0; i < faceCount; ++i) {
        float best = FLT_MAX;
        int bestColumn = -1;
        for (int j = 0; j < trackCount; ++j) {
            const float d = RectDistance(faces[i].box, m_objects[openIDs[j]].m_rect);
            // On a tie the strict comparison keeps the earlier column, which is the lower ID.
            if (d < best) {
                best = d;
                bestColumn = j;
            }
        }
        if (bestColumn >= 0) {
            candidates.insert(Candidate{best, bestColumn, i});
        }
    }

    std::vector<bool> usedRows(faces.size(), false);
    std::vector<bool> usedColumns(openIDs.size(), false);
    std::vector<int> farRows;
    for (const Candidate& c : candidates) {
        if (usedRows[c.row] || usedColumns[c.column]) {
            continue;
        }
        Centroid& track = m_objects[openIDs[c.column]];
        // The gate grows with the face: big faces move more pixels between frames.
        const std::int64_t area =
            static_cast<std::int64_t>(track.m_rect.width) * track.m_rect.height;
        // A last box of 40 x 40 gives a gate of 100, which a face of the same size passes when
        // shifted by up to about 70 px.
        const double gate = 2.5 * std::sqrt(static_cast<double>(area));
        if (static_cast<double>(c.distance) > gate) {
            // The column stays unused, so the track can still take a miss below.
            farRows.push_back(c.row);
            continue;
        }
        track.m_score = faces[c.row].confidence;
        track.SetExist(frame, Face{faces[c.row].box, false, faces[c.row].confidence});
        track.m_disappeared = 0;
        usedRows[c.row] = true;
        usedColumns[c.column] = true;
    }

    for (const int row : farRows) {
        if (!usedRows[row]) {
            Register(faces[row]);
            usedRows[row] = true;
        }
    }

    // Only one side is settled here: with 3 tracks and 2 faces, unmatched tracks take a miss; with
    // 2 tracks and 3 faces, leftover faces open tracks and no miss is counted.
    if (trackCount >= faceCount) {
        for (int j = 0; j < trackCount; ++j) {
            if (!usedColumns[j]) {
                Disappeared(openIDs[j]);
            }
        }
    } else {
        for (int i = 0; i < faceCount; ++i) {
            if (!usedRows[i]) {
                Register(faces[i]);
            }
        }
    }
}
