// Ctrl+C, a closed terminal or a job cancelled (SIGINT, SIGHUP, SIGTERM) ask the batch
// to stop. The signals are blocked in every thread and taken by one thread of this
// object's, which only sets a flag: the work stops between two frames and cleans up
// as it would after a failure, with no signal handler and no global state.
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

class SignalWatch {
public:
    // Construct before any other thread starts: threads inherit the blocked signals.
    // onSignal runs on the watching thread at each signal.
    explicit SignalWatch(std::function<void(int signal)> onSignal);
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    const std::atomic<bool>& StopFlag() const { return m_stop; }
    // The first signal taken, 0 for none.
    int Signal() const { return m_signal.load(); }

private:
    void Watch();

    std::function<void(int)> m_onSignal;
    sigset_t m_signals{};
    sigset_t m_previous{};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_signal{0};
    std::atomic<bool> m_ending{false};
    std::thread m_thread;  // last: starts once the rest is ready
};
