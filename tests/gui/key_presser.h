// Keys pressed in windows of the display from outside the program, as a person would,
// while the test's thread is held by a modal window.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Presses a key, every 100 ms, in each visible window whose title matches, from a
// thread of its own while the test's thread is held; keeps the titles.
class KeyPresser {
public:
    KeyPresser(const std::string& titleRegex, const std::string& key);
    ~KeyPresser();
    KeyPresser(const KeyPresser&) = delete;
    KeyPresser& operator=(const KeyPresser&) = delete;
    // What the matching windows were called each time a key went to them.
    std::vector<std::string> Titles();

private:
    void Run(const std::string& titleRegex, const std::string& key);

    std::atomic<bool> m_done{false};
    std::mutex m_mutex;
    std::vector<std::string> m_titles;
    std::thread m_thread;  // last: starts once the rest is ready
};
