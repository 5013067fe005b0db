// Face and track records, and the tracker that follows faces from frame to frame.
#pragma once

#include <map>
#include <vector>

#include <opencv2/core.hpp>

// One detection in one frame. Its confidence travels in a parallel vector.
struct Face {
    cv::Rect rect;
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
};

// Matching distance between two rectangles: the root of the summed squared edge offsets.
float RectDistance(const cv::Rect& a, const cv::Rect& b);

class CentroidTracker {
public:
    virtual ~CentroidTracker() = default;

    void _init();
    void Reset();
    void Update(int frame, std::vector<Face>& faces, std::vector<float>& scores);
    int Register(const Face& face, float score);
    void Disappeared(int id);
    void DeRegister(int id);
    // Fills short gaps in masked tracks once the whole movie has been analysed.
    void Correction();

    int m_nextID = 0;
    int m_maxDisappeared = 20;
    std::map<int, Centroid> m_objects;
    int m_currentFrame = 0;
    bool m_newObject = true;
};
