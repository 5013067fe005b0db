#include "track/box_follower.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include <opencv2/imgproc.hpp>
#include <opencv2/tracking.hpp>

#include "detect/shot_change.h"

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

// CSRT rather than KCF by default: it follows changes of size and curved paths that KCF
// drops (its boxes cover a face that grows or curves away by 0.94 to 0.97 of their
// union against KCF's 0.65 to 0.77), at about half KCF's speed at the working scale. Its own floor
// on the best match (0.035) keeps it on the background where the content vanished; at 0.1 it lets
// go there, and still holds real faces turning and talking through whole shots. Null when the box
// is too small for its template.
cv::Ptr<cv::Tracker> StartTracker(const cv::Mat& frame, const cv::Rect& box, FollowTracker kind) {
    cv::Ptr<cv::Tracker> tracker;
    if (kind == FollowTracker::Kcf) {
        tracker = cv::TrackerKCF::create();
    } else {
        cv::TrackerCSRT::Params parameters;
        parameters.psr_threshold = 0.1f;
        // Half the sizes tried, each twice as far apart: the same range of growth in a
        // frame at half the price.
        parameters.number_of_scales = 17;
        parameters.scale_step = 1.04f;
        tracker = cv::TrackerCSRT::create(parameters);
    }
    try {
        tracker->init(frame, box);
    } catch (const cv::Exception&) {
        return nullptr;
    }
    return tracker;
}

// The movie's frames at the follow's working scale, and boxes between the two scales.
class WorkingScale {
public:
    WorkingScale(const cv::Rect& box, int side)
        : m_factor(side > 0
                       ? std::min(1.0, side / static_cast<double>(std::max(box.width, box.height)))
                       : 1.0) {}

    // Frame at the working scale: the movie's own when the factor is 1.
    const cv::Mat& Frame(const cv::Mat& frame) {
        if (m_factor >= 1.0) return frame;
        // Linear, not by area: at 4K the area's mean cost more than the tracker, and
        // followed no better (see the follow benchmark).
        cv::resize(frame, m_scaled, cv::Size(), m_factor, m_factor, cv::INTER_LINEAR);
        return m_scaled;
    }
    cv::Rect Down(const cv::Rect& box) const { return Scaled(box, m_factor); }
    cv::Rect Up(const cv::Rect& box) const { return Scaled(box, 1.0 / m_factor); }

private:
    static cv::Rect Scaled(const cv::Rect& box, double factor) {
        if (factor == 1.0) return box;
        const cv::Point tl(cvRound(box.x * factor), cvRound(box.y * factor));
        const cv::Point br(cvRound(box.br().x * factor), cvRound(box.br().y * factor));
        return cv::Rect(tl, br);
    }

    double m_factor;
    cv::Mat m_scaled;
};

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
                                  const KeepFollowing& keepFollowing, const BoxFound& found,
                                  const FollowLook& look) {
    std::map<int, cv::Rect> boxes;
    cv::Mat frame;
    if (!frameAt(start, frame) || frame.empty()) return boxes;
    const cv::Rect picture(0, 0, frame.cols, frame.rows);
    box &= picture;
    if (box.empty()) return boxes;
    boxes[start] = box;
    if (found) found(start, box);

    // The tracker, the cut test and the coasting at the edge all work at the working
    // scale; only the boxes kept go back to the movie's.
    WorkingScale scale(box, look.workingSide);
    const cv::Mat& first = scale.Frame(frame);
    const cv::Rect working(0, 0, first.cols, first.rows);
    cv::Rect followed = scale.Down(box) & working;
    const cv::Ptr<cv::Tracker> tracker = StartTracker(first, followed, look.tracker);
    if (!tracker) return boxes;
    // Fed in the order visited, so a cut is seen between the same two frames whichever
    // way the follow goes.
    ShotChangeDetector cuts;
    cuts.IsCut(first);
    EdgeCoast edge(working.size());
    edge.Lead(followed);

    const bool forward = direction == FollowDirection::Forward;
    const int step = forward ? 1 : -1;
    // Frames are counted from 0: a backward follow never asks for one before it.
    const int last = forward ? limit : std::max(limit, 0);
    for (int index = start + step; forward ? index <= last : index >= last; index += step) {
        if (keepFollowing && !keepFollowing(index)) break;
        if (!frameAt(index, frame) || frame.empty()) break;
        const cv::Mat& seen = scale.Frame(frame);
        if (cuts.IsCut(seen)) break;
        cv::Rect placed;
        if (edge.Coasting()) {
            placed = edge.Coast();
        } else if (Update(*tracker, seen, followed)) {
            placed = edge.Lead(followed);
        } else {
            break;
        }
        const cv::Rect shown = scale.Up(placed) & picture;
        if (shown.empty()) break;
        boxes[index] = shown;
        if (found) found(index, shown);
    }
    return boxes;
}
