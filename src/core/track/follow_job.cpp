/*
 * Runs a follow on its own thread, which stores boxes in a map under the mutex while Take empties
 * it from another; stop, progress and end pass through atomics.
 */
#include "track/follow_job.h"

#include <utility>

#include "track/box_follower.h"
#include "frame_seeker.h"

FollowJob::FollowJob(std::string path, int start, const cv::Rect& box, bool bothWays, int lastFrame)
    : m_reached(start),
      m_thread(&FollowJob::Run, this, std::move(path), start, box, bothWays, lastFrame) {}

FollowJob::~FollowJob() {
    // Without the stop first, the wait would last until the follow had run to its own end.
    Stop();
    Wait();
}

void FollowJob::Wait() {
    // False once joined, so the destructor may wait again after an earlier Wait.
    if (m_thread.joinable()) m_thread.join();
}

std::map<int, cv::Rect> FollowJob::Take() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_found, {});
}

void FollowJob::Run(const std::string& path, int start, cv::Rect box, bool bothWays,
                    int lastFrame) {
    // Anything the reader or the tracker throws ends the follow where it got to: the
    // boxes found so far stand, as when the tracker loses the content.
    try {
        FrameSeeker frames;
        if (frames.Open(path)) {
            const FrameAt frameAt = [&frames](int index, cv::Mat& frame) {
                return frames.Frame(index, frame);
            };
            const KeepFollowing keep = [this](int index) {
                m_reached = index;
                return !m_stop;
            };
            const BoxFound found = [this](int index, const cv::Rect& at) {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_found[index] = at;
            };
            if (bothWays) FollowBox(frameAt, start, box, FollowDirection::Backward, 0, keep, found);
            // A stop during the backward pass also keeps the forward one from starting.
            if (!m_stop)
                FollowBox(frameAt, start, box, FollowDirection::Forward, lastFrame, keep, found);
        }
    } catch (...) {}
    // Reached after a failed open or an exception too. A caller that reads Ended before its last
    // Take misses no box.
    m_ended = true;
}
