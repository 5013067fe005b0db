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

// One tracked face: where it is now, the user's choices for it, and its history.
class Centroid {
public:
    Centroid() = default;
    Centroid(const Centroid&) = default;
    Centroid& operator=(const Centroid&) = default;
    virtual ~Centroid() = default;

    // Records the face of this track in a frame and makes it the current position.
    void SetExist(int frame, const Face& face);

    cv::Point m_centroid{0, 0};
    int m_disappeared = 0;
    cv::Rect m_rect{0, 0, 0, 0};
    bool m_mask = true;
    bool m_hide = false;
    float m_score = 0.0f;
    std::map<int, Face> m_exist;
    bool m_deregistered = false;
    // First frame of the shot the track was opened in: nothing before it is this face.
    int m_shotStart = 0;
    // Last frame the tracker still held the track, seen or missed.
    int m_heldUntil = 0;
    // Last frame of the shot the track was opened in, once a cut has ended it.
    int m_shotEnd = std::numeric_limits<int>::max();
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

    int m_nextID = 0;
    int m_maxDisappeared = 20;
    std::map<int, Centroid> m_objects;
    int m_currentFrame = 0;
    bool m_newObject = true;
    int m_shotStart = 0;

private:
    void HoldOpenTracks();
};
