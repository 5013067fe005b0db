/*
 * Blocks the three stop signals in the constructing thread and takes them on a thread of its own,
 * which records the first, raises the stop flag and then calls back.
 */
#include "signal_watch.h"

#include <pthread.h>

#include <ctime>
#include <utility>

SignalWatch::SignalWatch(std::function<void(int signal)> onSignal)
    : m_onSignal(std::move(onSignal)) {
    sigemptyset(&m_signals);
    sigaddset(&m_signals, SIGINT);
    sigaddset(&m_signals, SIGTERM);
    sigaddset(&m_signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &m_signals, &m_previous);
    m_thread = std::thread([this] { Watch(); });
}

SignalWatch::~SignalWatch() {
    m_ending = true;
    m_thread.join();
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

void SignalWatch::Watch() {
    // Waits in short steps, so the destructor never waits long for this thread.
    const timespec step{0, 100 * 1000 * 1000};
    while (!m_ending) {
        const int signal = sigtimedwait(&m_signals, nullptr, &step);
        // -1 is a timed-out or interrupted wait: look at m_ending again.
        if (signal <= 0) continue;
        int none = 0;
        // Succeeds only while m_signal is 0: SIGINT followed by SIGTERM leaves SIGINT.
        m_signal.compare_exchange_strong(none, signal);
        m_stop = true;
        if (m_onSignal) m_onSignal(signal);
    }
}
