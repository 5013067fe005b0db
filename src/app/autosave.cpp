/*
 * Writes the session's project to one path when its revision or its modified flag differs from the
 * last successful write. The timer and direct callers share Write, which does nothing until a path
 * is set and a frame has been analysed.
 */
#include "autosave.h"

#include <filesystem>

#include "projects.h"

namespace {
// Seconds between two autosaves at most, while something changes.
constexpr int kAutosaveMilliseconds = 2000;
}  // namespace

Autosaver::Autosaver(const Session& session, std::function<void(const wxString&)> tell)
    : m_session(session), m_tell(std::move(tell)) {}

void Autosaver::StartTimer() {
    Start(kAutosaveMilliseconds);
}

void Autosaver::KeepAt(const std::string& path) {
    m_path = path;
    m_failure.clear();
    // Nothing counts as written at the new path yet, even if the revision has not moved.
    m_written = -1;
}

void Autosaver::Write() {
    if (m_path.empty() || m_session.View().FrameIndex() == 0) return;
    if (m_session.Revision() == m_written && m_session.Modified() == m_writtenModified) return;
    try {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::u8path(ProjectFolder()), ignored);
        WriteProject(m_path, m_session.ToProject());
        // Reached only after a successful write, so a failed one is tried again at the next tick.
        m_written = m_session.Revision();
        m_writtenModified = m_session.Modified();
    } catch (const ProjectError& error) {
        // Said where the user looks, once per failure, without stopping the work.
        if (m_failure != error.detail()) {
            m_failure = error.detail();
            m_tell(ProjectMessage(error));
        }
    }
}
