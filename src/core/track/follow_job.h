// A drawn box followed on a thread of its own, so the window goes on answering while
// it goes: the job reads the movie with a reader of its own and hands the boxes over
// as it finds them. Nothing of the session is touched from its thread.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <opencv2/core.hpp>

class FollowJob {
public:
    // Follows box on frame start of the movie at path (see FollowBox): back to the
    // movie's first frame first when bothWays, then on up to lastFrame.
    FollowJob(std::string path, int start, const cv::Rect& box, bool bothWays, int lastFrame);
    // Stops the follow and waits for its thread.
    ~FollowJob();
    FollowJob(const FollowJob&) = delete;
    FollowJob& operator=(const FollowJob&) = delete;

    // Asks the follow to stop before its next frame; the boxes found stay to be taken.
    void Stop() { m_stop = true; }
    // Waits until the follow has ended, by itself or stopped.
    void Wait();
    // Whether it has ended; the last boxes may still be waiting to be taken.
    bool Ended() const { return m_ended; }
    // The boxes found since the last call.
    std::map<int, cv::Rect> Take();
    // The frame the follow looks at now, or looked at last.
    int Reached() const { return m_reached; }

private:
    void Run(const std::string& path, int start, cv::Rect box, bool bothWays, int lastFrame);

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_reached;
    std::mutex m_mutex;  // guards m_found
    std::map<int, cv::Rect> m_found;
    std::thread m_thread;  // last: it starts once the rest is made
};
