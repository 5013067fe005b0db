/*
 * Undoable edits for the wxWidgets command history. The first Do runs the change and records the
 * state before and after it; a redo puts the recorded result back instead of running the change
 * again, except for the margin, which is simply set once more. A Do that returns false is not kept
 * in the history.
 */
#include "edit_commands.h"

#include <utility>

ChoiceCommand::ChoiceCommand(const wxString& name, Session& session,
                             std::function<void(Session&)> change)
    : wxCommand(true, name), m_session(session), m_change(std::move(change)) {}

bool ChoiceCommand::Do() {
    if (m_done) {
        m_session.RestoreChoices(m_after);
        return true;
    }
    const std::map<int, TrackChoice> before = m_session.Choices();
    m_change(m_session);
    // Only tracks that existed before and whose choice differs are recorded, so undo and redo
    // carry nothing for the others.
    for (const auto& [id, choice] : m_session.Choices()) {
        const auto was = before.find(id);
        if (was != before.end() && !(was->second == choice)) {
            m_before[id] = was->second;
            m_after[id] = choice;
        }
    }
    m_done = true;
    // A click that changed nothing is not worth an entry in the history.
    return !m_after.empty();
}

bool ChoiceCommand::Undo() {
    m_session.RestoreChoices(m_before);
    return true;
}

TrackCommand::TrackCommand(const wxString& name, Session& session, int id,
                           std::function<int(Session&)> change)
    : wxCommand(true, name), m_session(session), m_change(std::move(change)), m_id(id) {}

bool TrackCommand::Do() {
    if (m_done) {
        m_session.PutTrack(m_id, m_after);
        return true;
    }
    // A negative id means there is no track to copy yet; the change then returns the id that undo
    // and redo use.
    if (m_id >= 0) m_before = m_session.TrackCopy(m_id);
    const int id = m_change(m_session);
    if (id < 0) return false;
    m_id = id;
    m_after = m_session.TrackCopy(id);
    m_done = true;
    return true;
}

bool TrackCommand::Undo() {
    // The whole follow goes, and a redo brings back all it had found.
    m_session.StopFollowing(m_id);
    // Copied again because following may have extended the track since Do, and before PutTrack
    // replaces it.
    m_after = m_session.TrackCopy(m_id);
    m_session.PutTrack(m_id, m_before);
    return true;
}

MarginCommand::MarginCommand(const wxString& name, Session& session, BlurMargin margin)
    : wxCommand(true, name), m_session(session), m_margin(margin), m_before(session.Margin()) {}

bool MarginCommand::Do() {
    m_session.SetBlurMargin(m_margin);
    // Picking the margin already set when the command was made returns false, so it leaves no
    // entry.
    return m_margin != m_before;
}

bool MarginCommand::Undo() {
    m_session.SetBlurMargin(m_before);
    return true;
}
