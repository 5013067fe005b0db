/*
 * Measures how boxes overlap and keeps a track's history in step with its current position. Faces
 * lie in a map ordered by frame, while the latest box, centre and score are held apart from it.
 * SetExist writes both, AddFace only the map, and RestoreState only the position and standing.
 */
#include "common/face_records.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

cv::Point RectCentre(const cv::Rect& rect) {
    // 64-bit sums keep absurd rectangles from overflowing; sane ones give the same result.
    const double x = static_cast<double>(2 * static_cast<std::int64_t>(rect.x) + rect.width) * 0.5;
    const double y = static_cast<double>(2 * static_cast<std::int64_t>(rect.y) + rect.height) * 0.5;
    return {static_cast<int>(std::nearbyint(x)), static_cast<int>(std::nearbyint(y))};
}

void Centroid::SetExist(int frame, const Face& face) {
    m_exist[frame] = face;
    m_rect = face.rect;
    m_centroid = RectCentre(face.rect);
    m_score = face.confidence;
}

bool SharesAThird(const cv::Rect& a, const cv::Rect& b) {
    // Whole numbers keep the limit exact: with a smaller area of 100, 34 shared pixels pass (102)
    // and 33 do not (99).
    const std::int64_t shared = (a & b).area();
    const std::int64_t smaller = std::min(a.area(), b.area());
    return smaller > 0 && 3 * shared >= smaller;
}

double OverlapOverUnion(const cv::Rect& a, const cv::Rect& b) {
    const double shared = (a & b).area();
    const double either = static_cast<double>(a.area()) + b.area() - shared;
    return either > 0 ? shared / either : 0.0;
}

void Centroid::AddFace(int frame, const Face& face) {
    m_exist.emplace(frame, face);
}

void Centroid::SetSpan(int shotStart, int heldUntil, int shotEnd) {
    m_shotStart = shotStart;
    m_heldUntil = heldUntil;
    m_shotEnd = shotEnd;
}

void Centroid::EndAfter(int frame) {
    // The face at the frame itself stays, as upper_bound starts after it. If no face is left, the
    // old position and score remain.
    m_exist.erase(m_exist.upper_bound(frame), m_exist.end());
    m_heldUntil = std::min(m_heldUntil, frame);
    if (!m_exist.empty()) {
        const Face& last = m_exist.rbegin()->second;
        m_rect = last.rect;
        m_centroid = RectCentre(last.rect);
        m_score = last.confidence;
    }
}

void Centroid::RestoreState(const cv::Rect& box, float score, int missed, bool closed) {
    // Must follow any SetExist calls, which would overwrite the box and score.
    m_rect = box;
    m_centroid = RectCentre(box);
    m_score = score;
    m_disappeared = missed;
    m_deregistered = closed;
}
