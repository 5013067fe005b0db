// The window's analysis run: one frame each idle turn while it runs, paused by Space,
// by a new face when the user asked to stop there, or by a failure, which is told.
#pragma once

#include <functional>

#include <wx/wx.h>

#include "common/run_clock.h"
#include "document/session.h"

// What the run asks of the window.
struct RunViews {
    std::function<bool()> stopAtNewFace;    // Option > Stop At New Detect
    std::function<void(int id)> highlight;  // a track the run paused on; -1: none
    std::function<int()> highlighted;       // the track highlighted now
    std::function<void()> ended;            // the analysis ended: Save is possible
    std::function<void()> updateStatus;
};

class AnalysisRun {
public:
    AnalysisRun(Session& session, RunViews views);

    void SetRunning(bool running);
    bool Running() const { return m_running; }
    // The new track the run paused on, else -1.
    int PausedOnTrack() const { return m_pausedOnTrack; }
    const StepRate& Rate() const { return m_stepRate; }
    // A new movie: paused, its pace unknown.
    void Reset();
    // Analyses the next frame and shows it.
    void Step();

private:
    // What a step did: pauses the run where the user asked for it or where it failed,
    // and tells the user how the analysis ended.
    void AfterStep(const StepResult& result);
    // Stops the run and shows the message (an error box when failed).
    void End(const wxString& message, bool failed);

    Session& m_session;
    RunViews m_views;
    bool m_running = false;
    int m_pausedOnTrack = -1;
    StepRate m_stepRate;
};

// Makes the session's face detector, or only where a save gave it back or a setting
// changed; a failure is told in a box, and no movie is analysed.
void LoadDetectorOrWarn(Session& session, bool evenIfReady);
