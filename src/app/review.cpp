/*
 * Turns the window's gestures into moves along the analysed frames and into edits of the session.
 * Moves go through SeekTo, which also decides when to pause the analysis. Edits become commands
 * that Submit hands to the history inside one Session::Operation, and Undo and Redo open such an
 * operation too. StopFollowing is the exception: it acts on the session directly.
 */
#include "review.h"

#include <algorithm>
#include <cmath>

#include "edit_commands.h"
#include "save/export_pass.h"
#include "view_events.h"

Review::Review(Session& session, wxCommandProcessor& commands, ReviewViews views)
    : m_session(session), m_commands(commands), m_views(std::move(views)) {}

void Review::SeekTo(int index) {
    const Analysis& analysis = m_session.View();
    // Nothing has been analysed yet, so there is no frame to go to.
    if (analysis.FrameIndex() == 0) return;
    // Any step while the analysis runs pauses it, forward too, as a player's arrow keys
    // pause playing; Space goes on where the analysis stopped.
    if (m_views.running() && index != m_session.Playhead()) m_views.pause();
    // The view is redrawn only when Seek reports true.
    if (m_session.Seek(index)) m_views.refresh();
}

bool Review::SeekByKey(const wxKeyEvent& key) {
    // Keys with a modifier are left to others: Ctrl+Right, for one, is a menu shortcut. False
    // tells the caller the key was not used.
    if (key.HasAnyModifiers() || m_session.View().FrameIndex() == 0) return false;
    // A playhead below 0 counts as frame 0, so the first step starts from there.
    const int playhead = std::max(m_session.Playhead(), 0);
    // A second in whole frames: a rate of 29.97 gives 30.
    const int second = static_cast<int>(std::lround(ExportFrameRate(m_session.View().Fps())));
    switch (key.GetKeyCode()) {
    case WXK_LEFT:
        // The index is not limited here: Left on frame 0 asks for -1. The key counts as used
        // whether or not the picture moves.
        SeekTo(playhead - 1);
        return true;
    case WXK_RIGHT:
        SeekTo(playhead + 1);
        return true;
    case WXK_PAGEUP:
        SeekTo(playhead - second);
        return true;
    case WXK_PAGEDOWN:
        SeekTo(playhead + second);
        return true;
    case WXK_HOME:
        SeekTo(0);
        return true;
    case WXK_END:
        SeekTo(m_session.View().FrameIndex() - 1);
        return true;
    default:
        return false;
    }
}

void Review::SeekToTrackEdge(TrackEdge edge, bool forward) {
    const int at = NextTrackEdge(m_session.View().Tracks(), m_session.Playhead(), edge, forward);
    // A negative answer means there is no such edge in that direction, and the picture stays.
    if (at >= 0) SeekTo(at);
}

// Edit > Undo names what it takes back, "Blur Off ID:4", from the tracks as they are
// before the change.
wxString Review::ChoiceName(bool blur, const std::vector<int>& ids) const {
    wxString list;
    bool on = false;
    for (const int id : ids) {
        const auto track = m_session.View().Tracks().find(id);
        if (track == m_session.View().Tracks().end()) continue;
        // One track that is on makes the whole name an "Off": with 4 blurred and 7 not, it reads
        // "Blur Off ID:4, 7". IDs no longer among the tracks are left out.
        on = on || (blur ? track->second.Masked() : track->second.IsSetAside());
        list += wxString::Format(list.empty() ? "%d" : ", %d", id);
    }
    if (blur) {
        return wxString::Format(on ? _("Blur Off ID:%s") : _("Blur On ID:%s"), list);
    }
    return wxString::Format(on ? _("Set Aside Off ID:%s") : _("Set Aside ID:%s"), list);
}

// What value and extra mean depends on the type: for the two _AT types they are a pixel's x and y,
// otherwise value is a track's ID and extra goes unused.
void Review::TrackChoice(wxEventType type, int value, long extra) {
    const cv::Point at(value, static_cast<int>(extra));
    const bool blur = type == EVT_TOGGLE_BLUR || type == EVT_TOGGLE_BLUR_AT;
    const bool byPoint = type == EVT_TOGGLE_BLUR_AT || type == EVT_TOGGLE_SET_ASIDE_AT;
    const std::vector<int> ids = byPoint ? m_session.TracksAt(at) : std::vector<int>{value};
    std::function<void(Session&)> change;
    if (type == EVT_TOGGLE_BLUR) {
        change = [value](Session& s) { s.ToggleBlur(value); };
    } else if (type == EVT_TOGGLE_SET_ASIDE) {
        change = [value](Session& s) { s.ToggleSetAside(value); };
    } else if (type == EVT_TOGGLE_BLUR_AT) {
        change = [at](Session& s) { s.ToggleBlurAt(at); };
    } else {
        change = [at](Session& s) { s.ToggleSetAsideAt(at); };
    }
    // The name is built before Submit runs the change, since it reads the state the change is
    // about to flip.
    Submit(new ChoiceCommand(ChoiceName(blur, ids), m_session, change));
}

void Review::DrawBox(const cv::Rect& box) {
    // A new box has no track ID beforehand, hence -1; the function returns what Session::DrawBox
    // gives.
    Submit(new TrackCommand(_("Draw Box"), m_session, -1,
                            [box](Session& s) { return s.DrawBox(box); }));
    // Asked after the edit, because the edit is what may start a follow.
    if (m_session.Following()) m_views.following();
}

void Review::MoveBox(int id, const cv::Rect& box) {
    // The function answers with the track's ID when the session made the move and -1 when it did
    // not; EndTrack does the same.
    Submit(new TrackCommand(_("Move Box"), m_session, id,
                            [id, box](Session& s) { return s.MoveBox(id, box) ? id : -1; }));
    if (m_session.Following()) m_views.following();
}

void Review::EndTrack(int id) {
    Submit(new TrackCommand(_("End Drawn Track"), m_session, id,
                            [id](Session& s) { return s.EndTrack(id) ? id : -1; }));
}

void Review::StopFollowing() {
    // No command is submitted, so this adds no entry for Undo to take back.
    m_session.StopFollowing();
}

void Review::SetMargin(BlurMargin margin) {
    Submit(new MarginCommand(_("Blur Margin"), m_session, margin));
}

void Review::Undo() {
    // Named so that it lives until the history has finished; an unnamed temporary would end on its
    // own line, before the change.
    const Session::Operation undo(m_session);
    m_commands.Undo();
}

void Review::Redo() {
    const Session::Operation redo(m_session);
    m_commands.Redo();
}

// The command must come from new, as the history becomes its owner; callers must not use it
// afterwards.
void Review::Submit(wxCommand* command) {
    const Session::Operation edit(m_session);
    m_commands.Submit(command);  // takes it, and drops one that changed nothing
}
