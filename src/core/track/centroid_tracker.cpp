#include "track/centroid_tracker.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <utility>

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
    return std::sqrt(static_cast<float>(sum));
}

namespace {

// A faint face at the border is real when seen at about one place in this many frames
// running: faint texture flickers, a face cut by the border stays.
constexpr int kFaintFramesToOpen = 2;
constexpr double kFaintSamePlace = 0.3;

}  // namespace

void CentroidTracker::_init() {
    m_nextID = 0;
    m_maxDisappeared = 20;
    m_objects.clear();
    m_currentFrame = 0;
    m_newObject = true;
    m_shotStart = 0;
    m_faint.clear();
    m_takenBy.clear();
    m_unsure.clear();
    m_nextUnsureID = -1;
}

void CentroidTracker::Reset() {
    _init();
}

const Centroid* CentroidTracker::Find(int id) const {
    const auto track = m_objects.find(id);
    return track == m_objects.end() ? nullptr : &track->second;
}

Centroid* CentroidTracker::FindTrack(int id) {
    std::map<int, Centroid>& tracks = id < 0 ? m_unsure : m_objects;
    const auto track = tracks.find(id);
    return track == tracks.end() ? nullptr : &track->second;
}

void CentroidTracker::Insert(int id, Centroid track) {
    m_objects[id] = std::move(track);
    // Registering must never overwrite a track put here.
    m_nextID = std::max(m_nextID, id + 1);
}

void CentroidTracker::Restore(std::map<int, Centroid> tracks, int nextID, int shotStart,
                              int lastFrame) {
    _init();
    m_objects = std::move(tracks);
    m_nextID = nextID;
    for (const auto& [id, track] : m_objects) m_nextID = std::max(m_nextID, id + 1);
    m_shotStart = shotStart;
    m_currentFrame = std::max(lastFrame, 0);
    m_newObject = false;
}

void CentroidTracker::Erase(int id) {
    m_objects.erase(id);
}

bool CentroidTracker::SetMasked(int id, bool masked) {
    Centroid* track = FindTrack(id);
    if (track) {
        track->SetMasked(masked);
    }
    return track != nullptr;
}

bool CentroidTracker::SetAside(int id, bool aside) {
    Centroid* track = FindTrack(id);
    if (track) {
        track->SetAside(aside);
    }
    return track != nullptr;
}

int CentroidTracker::Register(const Detection& detection) {
    const int id = detection.sure ? m_nextID++ : m_nextUnsureID--;
    Centroid& track = (detection.sure ? m_objects : m_unsure)[id];
    track = Centroid();
    track.m_shotStart = m_shotStart;
    track.m_heldUntil = m_currentFrame;
    track.SetExist(m_currentFrame, Face{detection.box, false, detection.confidence});
    m_newObject = m_newObject || detection.sure;
    return id;
}

// A shot that ends less than kSureRun frames after an unsure track opened, the track
// seen in every frame since, ends its run too soon to tell: a face coming into view in
// the shot's last frames (faint, cut by the border) is taken for one. Every other
// unsure track had its chance, or flickers as texture does, and is dropped.
void CentroidTracker::ConfirmRunsCutShort() {
    std::vector<int> cutShort;
    for (const auto& [id, track] : m_unsure) {
        const int first = track.m_exist.begin()->first;
        const int seen = static_cast<int>(track.m_exist.size());
        if (m_currentFrame - first + 1 < kSureRun && track.m_disappeared == 0 &&
            track.m_exist.rbegin()->first - first + 1 == seen) {
            cutShort.push_back(id);
        }
    }
    ConfirmTracks(cutShort);
    m_unsure.clear();
}

void CentroidTracker::ConfirmTracks(const std::vector<int>& ids) {
    for (const int id : ids) {
        auto unsure = m_unsure.extract(id);
        if (unsure.empty()) continue;
        const int shown = m_nextID++;
        m_objects[shown] = std::move(unsure.mapped());
        std::replace(m_takenBy.begin(), m_takenBy.end(), id, shown);
        m_newObject = true;
    }
}

void CentroidTracker::Disappeared(int id) {
    Centroid* track = FindTrack(id);
    if (track && ++track->m_disappeared > m_maxDisappeared) {
        DeRegister(id);
    }
}

void CentroidTracker::DeRegister(int id) {
    // Closed tracks stay: their history is still masked and exported. A track closes
    // in the frame after the last one that held it.
    if (id < 0) {
        m_unsure.erase(id);
        return;
    }
    Centroid* track = FindTrack(id);
    if (track) {
        track->m_deregistered = true;
        track->m_heldUntil = m_currentFrame - 1;
    }
}

void CentroidTracker::CloseAtCut(int frame) {
    ConfirmRunsCutShort();
    m_currentFrame = frame;
    m_shotStart = frame;
    m_faint.clear();
    m_takenBy.clear();
    for (auto& [id, track] : m_objects) {
        if (!track.m_deregistered) {
            DeRegister(id);
        }
        if (track.m_shotEnd >= frame) {
            track.m_shotEnd = frame - 1;
        }
    }
}

std::vector<int> CentroidTracker::OpenIDs() const {
    std::vector<int> ids;
    for (const auto* tracks : {&m_unsure, &m_objects}) {
        for (const auto& [id, track] : *tracks) {
            if (!track.m_deregistered) ids.push_back(id);
        }
    }
    return ids;
}

void CentroidTracker::HoldOpenTracks() {
    for (auto* tracks : {&m_unsure, &m_objects}) {
        for (auto& [id, track] : *tracks) {
            if (!track.m_deregistered) track.m_heldUntil = m_currentFrame;
        }
    }
}

// A frame without faces: a miss for every open track.
void CentroidTracker::AgeOpenTracks() {
    for (const int id : OpenIDs()) {
        Disappeared(id);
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
        return a.distance * a.distance < b.distance * b.distance;
    }
};

using Candidates = std::multiset<Candidate, Comp>;

// Each face proposes only its nearest open track (column); a face that loses that
// track to a closer face is not retried against the others.
Candidates NearestTracks(const std::vector<Detection>& faces, const std::vector<cv::Rect>& boxes) {
    Candidates candidates;
    for (int i = 0; i < static_cast<int>(faces.size()); ++i) {
        float best = FLT_MAX;
        int bestColumn = -1;
        for (int j = 0; j < static_cast<int>(boxes.size()); ++j) {
            const float d = RectDistance(faces[i].box, boxes[j]);
            if (d < best) {
                best = d;
                bestColumn = j;
            }
        }
        if (bestColumn >= 0) {
            candidates.insert(Candidate{best, bestColumn, i});
        }
    }
    return candidates;
}

// The gate grows with the face: big faces move more pixels between frames.
bool WithinGate(const cv::Rect& box, float distance) {
    const std::int64_t area = static_cast<std::int64_t>(box.width) * box.height;
    const double gate = 2.5 * std::sqrt(static_cast<double>(area));
    return static_cast<double>(distance) <= gate;
}

}  // namespace

struct CentroidTracker::Matching {
    std::vector<bool> usedRows;     // faces given to a track
    std::vector<bool> usedColumns;  // open tracks given a face
    std::vector<int> farRows;       // faces beyond the gate of their nearest track
    std::vector<int> confirmed;     // unsure tracks a sure face joined
};

namespace {

// Whether the track was seen in the kSureRun frames up to frame, this one included.
bool SeenRunning(const Centroid& track, int frame) {
    for (int k = 1; k < kSureRun; ++k) {
        if (track.Faces().count(frame - k) == 0) return false;
    }
    return true;
}

// Half of the smaller box covered: the same face seen twice.
constexpr double kSameFaceCover = 0.5;

bool OnATakenFace(const std::vector<Detection>& faces, const std::vector<bool>& used,
                  const cv::Rect& box) {
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const cv::Rect& taken = faces[i].box;
        if (!used[i]) continue;
        const double smaller = std::min(taken.area(), box.area());
        if (smaller > 0 && (taken & box).area() >= kSameFaceCover * smaller) return true;
    }
    return false;
}

}  // namespace

// Pairs faces and open tracks nearest first; a pair outside the gate is not a match.
CentroidTracker::Matching CentroidTracker::MatchFaces(int frame,
                                                      const std::vector<Detection>& faces,
                                                      const std::vector<int>& openIDs) {
    std::vector<cv::Rect> boxes;
    for (const int id : openIDs) {
        boxes.push_back(FindTrack(id)->m_rect);
    }
    Matching matching{
        std::vector<bool>(faces.size(), false), std::vector<bool>(openIDs.size(), false), {}, {}};
    for (const Candidate& c : NearestTracks(faces, boxes)) {
        if (matching.usedRows[c.row] || matching.usedColumns[c.column]) {
            continue;
        }
        if (!WithinGate(boxes[c.column], c.distance)) {
            matching.farRows.push_back(c.row);
            continue;
        }
        Centroid& track = *FindTrack(openIDs[c.column]);
        const Detection& face = faces[c.row];
        if (openIDs[c.column] < 0 && (face.sure || SeenRunning(track, frame))) {
            matching.confirmed.push_back(openIDs[c.column]);
        }
        track.SetExist(frame, Face{face.box, false, face.confidence});
        track.m_disappeared = 0;
        m_takenBy[static_cast<std::size_t>(c.row)] = openIDs[c.column];
        matching.usedRows[c.row] = true;
        matching.usedColumns[c.column] = true;
    }
    return matching;
}

// A face too far from its nearest track is somebody else: a new track, nearest first.
void CentroidTracker::OpenFarFaces(const std::vector<Detection>& faces, Matching& matching) {
    for (const int row : matching.farRows) {
        if (!matching.usedRows[row]) {
            m_takenBy[static_cast<std::size_t>(row)] = OpenFace(faces[row]);
            matching.usedRows[row] = true;
        }
    }
}

// A face that lost its nearest track to a nearer face opens a track of its own. With
// tracks enough for every face it may be a second box on a face taken this frame, and
// is then dropped; otherwise it is somebody else: tracks held for people who left can
// outnumber the faces, and a newcomer among them is still a face to hide.
void CentroidTracker::OpenUnmatchedFaces(const std::vector<Detection>& faces,
                                         const Matching& matching, bool tracksEnough) {
    for (std::size_t i = 0; i < faces.size(); ++i) {
        if (matching.usedRows[i]) continue;
        if (tracksEnough && OnATakenFace(faces, matching.usedRows, faces[i].box)) continue;
        m_takenBy[i] = OpenFace(faces[i]);
    }
}

int CentroidTracker::OpenFace(const Detection& face) {
    if (!face.weak) return Register(face);
    const Face seen{face.box, false, face.confidence};
    for (auto faint = m_faint.begin(); faint != m_faint.end(); ++faint) {
        const auto& [lastFrame, last] = *faint->seen.rbegin();
        if (lastFrame != m_currentFrame - 1 ||
            OverlapOverUnion(last.rect, face.box) < kFaintSamePlace) {
            continue;
        }
        faint->seen[m_currentFrame] = seen;
        if (static_cast<int>(faint->seen.size()) < kFaintFramesToOpen) return kNoTrack;
        const int id = Register(face);
        FindTrack(id)->m_exist.insert(faint->seen.begin(), faint->seen.end());
        m_faint.erase(faint);
        return id;
    }
    m_faint.push_back({{{m_currentFrame, seen}}});
    return kNoTrack;
}

// A faint face not seen again in the next frame was texture.
void CentroidTracker::ForgetOldFaint() {
    m_faint.erase(std::remove_if(m_faint.begin(), m_faint.end(),
                                 [this](const Faint& faint) {
                                     return faint.seen.rbegin()->first < m_currentFrame - 1;
                                 }),
                  m_faint.end());
}

void CentroidTracker::MissUnmatchedTracks(const std::vector<int>& openIDs,
                                          const Matching& matching) {
    for (std::size_t j = 0; j < openIDs.size(); ++j) {
        if (!matching.usedColumns[j]) {
            Disappeared(openIDs[j]);
        }
    }
}

void CentroidTracker::Update(int frame, const std::vector<Detection>& faces) {
    m_currentFrame = frame;
    m_newObject = false;
    m_takenBy.assign(faces.size(), kNoTrack);
    ForgetOldFaint();
    // Every open track is held through this frame unless it closes in it.
    HoldOpenTracks();
    if (faces.empty()) {
        AgeOpenTracks();
        return;
    }
    const std::vector<int> openIDs = OpenIDs();
    if (openIDs.empty()) {
        for (std::size_t i = 0; i < faces.size(); ++i) m_takenBy[i] = OpenFace(faces[i]);
        return;
    }
    Matching matching = MatchFaces(frame, faces, openIDs);
    OpenFarFaces(faces, matching);
    // With tracks enough for every face, an unmatched track is a miss; with more faces
    // than tracks, it is not counted as missed.
    const bool tracksEnough = openIDs.size() >= faces.size();
    if (tracksEnough) {
        MissUnmatchedTracks(openIDs, matching);
    }
    OpenUnmatchedFaces(faces, matching, tracksEnough);
    ConfirmTracks(matching.confirmed);
}
