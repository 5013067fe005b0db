// The work on the movie shown, written to the user's data folder every few seconds
// while it changes and when the window closes, so a crash or a quit loses none of it.
#pragma once

#include <functional>
#include <string>

#include <wx/timer.h>
#include <wx/wx.h>

#include "document/session.h"

class Autosaver : private wxTimer {
public:
    // tell shows a failure where the user looks; each failure is told once.
    Autosaver(const Session& session, std::function<void(const wxString&)> tell);

    // Writes every few seconds from now on, until Stop.
    void StartTimer();
    void StopTimer() { Stop(); }
    // Where the work on the movie shown is kept from now on; empty: nowhere.
    void KeepAt(const std::string& path);
    const std::string& Path() const { return m_path; }
    // Writes the work if it changed (an edit or a frame analysed) or was saved since
    // the last write.
    void Write();

private:
    void Notify() override { Write(); }

    const Session& m_session;
    std::function<void(const wxString&)> m_tell;
    std::string m_path;
    std::string m_failure;          // the last failure told
    long m_written = -1;            // the session's revision last written
    bool m_writtenModified = true;  // and whether it was unsaved then
};
