#include "analysis_run.h"

#include <chrono>

AnalysisRun::AnalysisRun(Session& session, RunViews views)
    : m_session(session), m_views(std::move(views)) {}

void AnalysisRun::Reset() {
    m_running = false;
    m_pausedOnTrack = -1;
    m_stepRate.Reset();
}

void AnalysisRun::SetRunning(bool running) {
    m_running = running;
    if (m_running) {
        // Going on: the pause and its highlight are over, and the pace is measured anew.
        if (m_pausedOnTrack >= 0 && m_views.highlighted() == m_pausedOnTrack) {
            m_views.highlight(-1);
        }
        m_pausedOnTrack = -1;
        m_stepRate.Reset();
    }
    m_views.updateStatus();
}

void AnalysisRun::Step() {
    if (m_session.View().Complete()) return;
    const StepResult result = m_session.Step();
    // The session's watcher has shown the step, before any box below.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    m_stepRate.Add(std::chrono::duration<double>(now).count());
    AfterStep(result);
}

void AnalysisRun::AfterStep(const StepResult& result) {
    // The loop stops before any box: a box's own event loop would run further steps.
    switch (result.kind) {
    case StepResult::Kind::Analysed:
        break;
    case StepResult::Kind::NewTrack:
        if (m_views.stopAtNewFace()) {
            m_running = false;
            m_pausedOnTrack = result.newTrack;
            m_views.highlight(m_pausedOnTrack);
        }
        break;
    case StepResult::Kind::DetectorFailed:
        // The frame still counts, so later frames keep their indices and the export
        // blurs the right ones; the loop stops and the user is told.
        m_running = false;
        wxMessageBox(wxString::Format(_("The face detector failed on this frame: %s"),
                                      wxString::FromUTF8(result.error)),
                     _("Error"), wxOK | wxICON_ERROR);
        break;
    case StepResult::Kind::NoDetector:
        End(_("Veloram cannot analyse movies without its face detector."), true);
        break;
    case StepResult::Kind::Unreadable:
        // A movie that yields no frame at all was never analysed: not a success.
        End(wxString::Format(_("The movie could not be read: %s"),
                             wxString::FromUTF8(m_session.MoviePath())),
            true);
        break;
    case StepResult::Kind::Finished:
        End(_("Finish the process"), false);
        break;
    }
}

void AnalysisRun::End(const wxString& message, bool failed) {
    m_running = false;
    m_views.ended();
    m_views.updateStatus();
    if (failed) {
        wxMessageBox(message, _("Error"), wxOK | wxICON_ERROR);
    } else {
        wxMessageBox(message, _("Confirm"), wxOK);
    }
}

void LoadDetectorOrWarn(Session& session, bool evenIfReady) {
    try {
        if (evenIfReady) {
            session.LoadDetector();
        } else {
            session.RefreshDetector();
        }
    } catch (const std::exception& error) {
        // Analysing without a detector would export every face visible, so the user is
        // told now and no movie is analysed later.
        wxMessageBox(wxString::Format(_("The face detector could not be loaded: %s"),
                                      wxString::FromUTF8(error.what())),
                     "Warning", wxOK);
    }
}
