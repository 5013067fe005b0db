// What the analysis knows of faces: a detection in one frame, a track's face in one
// frame, and a track (Centroid) with the user's choices for it. The detectors, the
// export, projects and reports need only these; the tracker that makes tracks is in
// centroid_tracker.h.
#pragma once

#include <limits>
#include <map>

#include <opencv2/core.hpp>

class CentroidTracker;

// One face the detector found in a frame: its box and how sure the network was.
struct Detection {
    cv::Rect box;
    float confidence = 0.0f;
    // Below the threshold, taken only because the border cuts it: it may carry a track
    // on, never open one, so that faint texture at the border starts no false face.
    bool weak = false;
    // Sure enough to show a face at once (SureFaceScore). A track of boxes none of which
    // is sure waits apart until one is, or until it has been seen in frames running:
    // the leaves, grass and animals of faceless footage make such tracks.
    bool sure = true;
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

// Overlap over union of two boxes: 1 for the same box, 0 for boxes apart or empty.
double OverlapOverUnion(const cv::Rect& a, const cv::Rect& b);
// Whether two boxes share at least a third of the smaller one: one face boxed twice,
// by different plans or a little later, however different its boxes' sizes.
bool SharesAThird(const cv::Rect& a, const cv::Rect& b);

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
