#include "box_follower.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include <opencv2/tracking.hpp>

#include "shot_change.h"

namespace {

// Whether the tracker's new box is beyond anything the content itself does in a frame.
bool Absurd(const cv::Rect& previous, const cv::Rect& next) {
    const double before = previous.area();
    const double after = next.area();
    if (after * 2.0 < before || after > before * 2.0) return true;
    const cv::Point2d shift = (cv::Point2d(next.tl()) + cv::Point2d(next.br())) * 0.5 -
                              (cv::Point2d(previous.tl()) + cv::Point2d(previous.br())) * 0.5;
    return std::hypot(shift.x, shift.y) > std::max(previous.width, previous.height);
}

// CSRT holds its box's centre inside the picture: once the content is half out, the box
// stays at the edge however far the content goes on, and what the tracker sees there is
// no longer the content. From then on the box coasts at the speed the content had while
// wholly in the picture, where the tracker saw all of it, and the content has left when
// that box has. Content that stops half out is thus given up on once its box has
// coasted out.
class EdgeCoast {
public:
    explicit EdgeCoast(cv::Size picture) : m_picture(picture) {}

    // Whether the box coasts: the tracker no longer leads.
    bool Coasting() const { return m_coasting; }

    // The content's box, given the tracker's, which leads until it is held at the edge.
    cv::Rect Lead(const cv::Rect& tracked) {
        const cv::Point2d centre(tracked.x + tracked.width / 2.0, tracked.y + tracked.height / 2.0);
        const bool held = centre.x < kEdge || centre.y < kEdge ||
                          centre.x > m_picture.width - 1 - kEdge ||
                          centre.y > m_picture.height - 1 - kEdge;
        // Without a speed to go on, the tracker keeps leading, held or not.
        if (held && m_inside.size() > 1) {
            m_coasting = true;
            return Coast();
        }
        m_box = tracked;
        if ((tracked & cv::Rect(cv::Point(), m_picture)) == tracked) {
            m_inside.push_back(centre);
            if (m_inside.size() > kSpeedFrames + 1) m_inside.pop_front();
        }
        return tracked;
    }

    // The content's box one frame on, partly or wholly outside the picture.
    cv::Rect Coast() {
        const cv::Point2d speed =
            (m_inside.back() - m_inside.front()) / static_cast<double>(m_inside.size() - 1);
        m_box.x += speed.x;
        m_box.y += speed.y;
        return cv::Rect(cvRound(m_box.x), cvRound(m_box.y), cvRound(m_box.width),
                        cvRound(m_box.height));
    }

private:
    static constexpr std::size_t kSpeedFrames = 5;  // a mean over a few frames calms jitter
    static constexpr double kEdge = 2.0;            // px: a centre this near the edge is held there

    cv::Size m_picture;
    bool m_coasting = false;
    cv::Rect2d m_box;
    std::deque<cv::Point2d> m_inside;  // centres of the last frames wholly in the picture
};

// CSRT rather than KCF: it follows changes of size and curved paths that KCF drops, at
// three to eight times KCF's time. Its own floor on the best match (0.035) keeps it on
// the background where the content vanished; at 0.1 it lets go there, and still holds
// real faces turning and talking through whole shots. Null when the box is too small
// for its template.
cv::Ptr<cv::Tracker> StartTracker(const cv::Mat& frame, const cv::Rect& box) {
    cv::TrackerCSRT::Params parameters;
    parameters.psr_threshold = 0.1f;
    cv::Ptr<cv::Tracker> tracker = cv::TrackerCSRT::create(parameters);
    try {
        tracker->init(frame, box);
    } catch (const cv::Exception&) {
        return nullptr;
    }
    return tracker;
}

// The tracker's box in the frame, or nothing when it has lost the content. The tracker
// asserts on input it cannot use: that ends the follow like a loss, not the program.
bool Update(cv::Tracker& tracker, const cv::Mat& frame, cv::Rect& box) {
    cv::Rect next;
    try {
        if (!tracker.update(frame, next)) return false;
    } catch (const cv::Exception&) {
        return false;
    }
    if (Absurd(box, next)) return false;
    box = next;
    return true;
}

}  // namespace

std::map<int, cv::Rect> FollowBox(const FrameAt& frameAt, int start, cv::Rect box,
                                  FollowDirection direction, int limit,
                                  const KeepFollowing& keepFollowing) {
    std::map<int, cv::Rect> boxes;
    cv::Mat frame;
    if (!frameAt(start, frame) || frame.empty()) return boxes;
    const cv::Rect picture(0, 0, frame.cols, frame.rows);
    box &= picture;
    if (box.empty()) return boxes;
    boxes[start] = box;

    const cv::Ptr<cv::Tracker> tracker = StartTracker(frame, box);
    if (!tracker) return boxes;
    // Fed in the order visited, so a cut is seen between the same two frames whichever
    // way the follow goes.
    ShotChangeDetector cuts;
    cuts.IsCut(frame);
    EdgeCoast edge(picture.size());
    edge.Lead(box);

    const bool forward = direction == FollowDirection::Forward;
    const int step = forward ? 1 : -1;
    // Frames are counted from 0: a backward follow never asks for one before it.
    const int last = forward ? limit : std::max(limit, 0);
    for (int index = start + step; forward ? index <= last : index >= last; index += step) {
        if (keepFollowing && !keepFollowing(index)) break;
        if (!frameAt(index, frame) || frame.empty() || cuts.IsCut(frame)) break;
        cv::Rect placed;
        if (edge.Coasting()) {
            placed = edge.Coast();
        } else if (Update(*tracker, frame, box)) {
            placed = edge.Lead(box);
        } else {
            break;
        }
        const cv::Rect seen = placed & picture;
        if (seen.empty()) break;
        boxes[index] = seen;
    }
    return boxes;
}
