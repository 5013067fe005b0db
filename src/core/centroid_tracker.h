// Face and track records, and the tracker that follows faces from frame to frame.
#pragma once

#include <limits>
#include <map>
#include <vector>

#include <opencv2/core.hpp>

// One face the detector found in a frame: its box and how sure the network was.
struct Detection {
    cv::Rect box;
    float confidence = 0.0f;
};

// A track's face in one frame. A face the correction added where the detector saw none
// is marked as such and has no confidence.
struct Face {
    cv::Rect rect;
    bool added = false;
    float confidence = 0.0f;  // the detector's, in this frame
};

// Centre of a rectangle, halves rounded to the even neighbour.
cv::Point RectCentre(const cv::Rect& rect);

// One tracked face: where it is now, the user's choices for it, and its history. The
// tracker keeps its bookkeeping; everybody else reads it through the getters.
class Centroid {
public:
    Centroid() = default;
    Centroid(const Centroid&) = default;
    Centroid& operator=(const Centroid&) = default;
    virtual ~Centroid() = default;

    // Where the track is now: its latest face's box and centre, and the detector's
    // confidence in it.
    const cv::Rect& Box() const { return m_rect; }
    cv::Point Centre() const { return m_centroid; }
    float Score() const { return m_score; }
    // Frames in a row the detector has missed the face since its latest detection.
    int Missed() const { return m_disappeared; }
    // True once the tracker has closed the track; its history is still exported.
    bool Closed() const { return m_deregistered; }

    // The user's choices: the Blur tick, and setting the track aside, which keeps the
    // Blur tick but blurs nothing.
    bool Masked() const { return m_mask; }
    bool IsSetAside() const { return m_hide; }
    // The one rule of what the export blurs.
    bool Blurred() const { return m_mask && !m_hide; }
    // A box the user drew and an object tracker followed, not a face the detector
    // found: the face tracker and its correction leave it alone.
    bool Drawn() const { return m_drawn; }

    // The face of every frame the track holds, detected or added by the correction.
    const std::map<int, Face>& Faces() const { return m_exist; }
    // First frame of the shot the track was opened in: nothing before it is this face.
    int ShotStart() const { return m_shotStart; }
    // Last frame the tracker still held the track, seen or missed.
    int HeldUntil() const { return m_heldUntil; }
    // Last frame of the shot the track was opened in, once a cut has ended it.
    int ShotEnd() const { return m_shotEnd; }

    // Records the face of this track in a frame and makes it the current one: its box,
    // centre and confidence.
    void SetExist(int frame, const Face& face);
    // Records a face the correction found for a frame; a frame already held keeps its
    // face and the current position stays.
    void AddFace(int frame, const Face& face);
    void SetMasked(bool masked) { m_mask = masked; }
    void SetAside(bool aside) { m_hide = aside; }
    // The frames the tracker held the track through, for a track made or restored by
    // hand; the tracker keeps them itself for the tracks it opens.
    void SetSpan(int shotStart, int heldUntil, int shotEnd = std::numeric_limits<int>::max());
    // Makes this a drawn track, closed from the start so no detection joins it.
    void MarkDrawn() {
        m_drawn = true;
        m_deregistered = true;
    }
    // Forgets the faces after frame, as when the user ends a drawn track there.
    void EndAfter(int frame);
    // Where the tracker had the track and how it stood, as a project restores it after
    // its faces.
    void RestoreState(const cv::Rect& box, float score, int missed, bool closed);

private:
    // The tracker opens, matches, ages and closes its tracks.
    friend class CentroidTracker;

    cv::Point m_centroid{0, 0};
    int m_disappeared = 0;
    cv::Rect m_rect{0, 0, 0, 0};
    bool m_mask = true;
    bool m_hide = false;
    float m_score = 0.0f;
    std::map<int, Face> m_exist;
    bool m_deregistered = false;
    int m_shotStart = 0;
    int m_heldUntil = 0;
    int m_shotEnd = std::numeric_limits<int>::max();
    bool m_drawn = false;
};

// Matching distance between two rectangles: the root of the summed squared edge offsets.
float RectDistance(const cv::Rect& a, const cv::Rect& b);

// Adds, as corrected faces, the frames at either end of a track where its face was
// still in the picture but no longer (or not yet) detected: up to maxHeld frames after
// its last detection that the tracker held it, and as many before its first detection
// back to the start of its shot, at a box that continues its recent motion. A face that
// leaves through the border (its box at the border, moving out) is carried on until
// its box has wholly left the picture, and one that came in through it back to where
// it was wholly outside; never past its shot's ends nor past lastFrame.
void ExtendTrackEnds(Centroid& track, int maxHeld, cv::Size picture,
                     int lastFrame = std::numeric_limits<int>::max());

// Where the export will blur a track steps frames after its last detection, while the
// tracker holds it: its last box carried on along its recent motion, clipped to the
// picture (empty once it has left).
cv::Rect CarriedBox(const Centroid& track, int steps, cv::Size picture);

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

    // Every track by ID, open and closed.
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
    void OpenUnmatchedFaces(const std::vector<Detection>& faces, const Matching& matching);
    void MissUnmatchedTracks(const std::vector<int>& openIDs, const Matching& matching);

    int m_nextID = 0;
    int m_maxDisappeared = 20;
    std::map<int, Centroid> m_objects;
    int m_currentFrame = 0;
    bool m_newObject = true;
    int m_shotStart = 0;
};
