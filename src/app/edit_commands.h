// The user's edits as the toolkit's undoable commands: each makes its change in the
// session and keeps what it needs to put it back. Edit > Undo and Redo name them.
#pragma once

#include <functional>
#include <map>
#include <optional>

#include <wx/cmdproc.h>

#include "document/session.h"

// Blur on or off and set aside, for one track or every track under a click. It keeps
// the choices of the tracks it changed, before and after; the tracks themselves go on
// growing while the analysis runs, and an undo must not take that back.
class ChoiceCommand : public wxCommand {
public:
    ChoiceCommand(const wxString& name, Session& session, std::function<void(Session&)> change);
    bool Do() override;
    bool Undo() override;

private:
    Session& m_session;
    std::function<void(Session&)> m_change;
    bool m_done = false;
    std::map<int, TrackChoice> m_before, m_after;
};

// A drawn box, a moved box or an ended track: the one track, before and after. id is
// the track changed, -1 for a box being drawn; the change returns the track's ID, -1
// when it changed nothing.
class TrackCommand : public wxCommand {
public:
    TrackCommand(const wxString& name, Session& session, int id,
                 std::function<int(Session&)> change);
    bool Do() override;
    bool Undo() override;

private:
    Session& m_session;
    std::function<int(Session&)> m_change;
    int m_id;
    bool m_done = false;
    std::optional<Centroid> m_before, m_after;
};

// Option > Blur Margin.
class MarginCommand : public wxCommand {
public:
    MarginCommand(const wxString& name, Session& session, BlurMargin margin);
    bool Do() override;
    bool Undo() override;

private:
    Session& m_session;
    BlurMargin m_margin, m_before;
};
