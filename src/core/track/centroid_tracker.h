// The tracker that follows faces from frame to frame under an ID each, opening,
// matching, ageing and closing its tracks.
#pragma once

#include <cstddef>
#include <limits>
#include <map>
#include <vector>

#include <opencv2/core.hpp>

#include "common/face_records.h"

// An unsure track seen in this many frames running is taken for a face too: a face the
// network is never sure of (small, far, cut by the border) is still seen again and
// again, while texture flickers. Measured by bench/findings_bench.cpp on 3.6 minutes of
// faceless footage: 8 or 9 false tracks in all with runs of 5 or 6, 5 with runs of 7
// (the networks' boxes vary a little from run to run); on the ground-truth movies runs
// of 9 leave a face cut by the border visible, 8 do not.
constexpr int kSureRun = 7;

// Matching distance between two rectangles: the root of the summed squared edge offsets.
float RectDistance(const cv::Rect& a, const cv::Rect& b);

class CentroidTracker {
public:
    virtual ~CentroidTracker() = default;

    void _init();
    void Reset();
    void Update(int frame, const std::vector<Detection>& detections);
    int Register(const Detection& detection);
    // A miss for an open track, which closes it past the limit. Unknown IDs are ignored,
    // as by DeRegister.
    void Disappeared(int id);
    void DeRegister(int id);
    // A shot change at frame: every open track closes, so nobody after the cut
    // inherits a track, or the user's choice for it, from somebody before it.
    void CloseAtCut(int frame);
    // Once the whole movie has been analysed: fills the gaps the tracker held masked
    // tracks through (on the way from one detection to the next) and
    // carries them over the frames the detector missed at their ends (see
    // ExtendTrackEnds), clipped to a picture of the given size.
    void Correction(cv::Size picture);

    // Every track by ID, open and closed; tracks still unsure are not among them.
    const std::map<int, Centroid>& Tracks() const { return m_objects; }
    // The track of that ID, or nullptr.
    const Centroid* Find(int id) const;
    // Puts a track made elsewhere (restored, or set up by hand) under id, replacing any
    // track there; tracks opened later get higher IDs.
    void Insert(int id, Centroid track);
    // Takes up the tracking of an earlier run that had updated frame lastFrame (-1:
    // none), with its tracks, the ID the next gets and the start of its shot.
    void Restore(std::map<int, Centroid> tracks, int nextID, int shotStart, int lastFrame);
    // Removes the track of that ID, as when the user takes back a box drawn. Its ID is
    // not given again.
    void Erase(int id);
    // The user's choices for a track. False when there is no such track.
    bool SetMasked(int id, bool masked);
    bool SetAside(int id, bool aside);

    // The ID the next track opened gets.
    int NextID() const { return m_nextID; }
    // Misses in a row a track survives; the next closes it.
    int MaxMissed() const { return m_maxDisappeared; }
    void SetMaxMissed(int misses) { m_maxDisappeared = misses; }
    // The latest frame updated, and whether it opened a track.
    int CurrentFrame() const { return m_currentFrame; }
    bool OpenedTrack() const { return m_newObject; }
    // Whether a track holds the detection of that index in the latest update; one that
    // none holds was a second box on a face taken, or faint and not yet seen twice.
    bool Took(std::size_t detection) const {
        return detection < m_takenBy.size() && m_takenBy[detection] != kNoTrack;
    }
    // Whether a track shown holds it, not one still unsure.
    bool Shows(std::size_t detection) const {
        return detection < m_takenBy.size() && m_takenBy[detection] >= 0;
    }
    // First frame of the current shot.
    int ShotStart() const { return m_shotStart; }

private:
    // Which faces and open tracks one frame's matching paired, and the faces it found
    // too far from their nearest track.
    struct Matching;

    Centroid* FindTrack(int id);
    std::vector<int> OpenIDs() const;
    void HoldOpenTracks();
    void AgeOpenTracks();
    Matching MatchFaces(int frame, const std::vector<Detection>& faces,
                        const std::vector<int>& openIDs);
    void OpenFarFaces(const std::vector<Detection>& faces, Matching& matching);
    void OpenUnmatchedFaces(const std::vector<Detection>& faces, const Matching& matching,
                            bool tracksEnough);
    // A detection no track took: opened as a track, or, when weak, kept faint until it
    // is seen again. The ID of the track that holds it now, or kNoTrack.
    int OpenFace(const Detection& face);
    void ForgetOldFaint();
    void ConfirmTracks(const std::vector<int>& ids);
    void ConfirmRunsCutShort();
    void MissUnmatchedTracks(const std::vector<int>& openIDs, const Matching& matching);

    int m_nextID = 0;
    int m_maxDisappeared = 20;
    std::map<int, Centroid> m_objects;
    int m_currentFrame = 0;
    bool m_newObject = true;
    int m_shotStart = 0;
    // Weak faces no track took, by place: the frames each was seen in a row. Seen in
    // kFaintFramesToOpen frames it opens a track holding all of them.
    struct Faint {
        std::map<int, Face> seen;
    };
    std::vector<Faint> m_faint;
    // Tracks opened by a box not sure (Detection::sure), kept apart under negative IDs
    // until a sure box joins one or it is seen in frames running (kSureRun): it then
    // moves to the tracks under the next ID with every frame it held, so none of its
    // frames is left unblurred (ConfirmTracks). One closed before that is dropped; at a
    // cut or the movie's end, so is one that had the frames to be seen in a run, or
    // missed one (ConfirmRunsCutShort).
    std::map<int, Centroid> m_unsure;
    int m_nextUnsureID = -1;
    static constexpr int kNoTrack = std::numeric_limits<int>::min();
    std::vector<int> m_takenBy;  // the holder's ID by detection, of the latest update
};
