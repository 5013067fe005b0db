/*
 * Defines the event types the views send, and the helper that delivers one synchronously: it
 * climbs the parent windows as command events do, and its handlers have run by the time SendUp
 * returns.
 */
#include "view_events.h"

wxDEFINE_EVENT(EVT_TOGGLE_BLUR, wxCommandEvent);
wxDEFINE_EVENT(EVT_TOGGLE_SET_ASIDE, wxCommandEvent);
wxDEFINE_EVENT(EVT_TOGGLE_BLUR_AT, wxCommandEvent);
wxDEFINE_EVENT(EVT_TOGGLE_SET_ASIDE_AT, wxCommandEvent);
wxDEFINE_EVENT(EVT_SELECT_TRACK, wxCommandEvent);
wxDEFINE_EVENT(EVT_SEEK, wxCommandEvent);
wxDEFINE_EVENT(EVT_CHOOSE_FINDING, wxCommandEvent);
wxDEFINE_EVENT(EVT_CLOSE_FINDINGS, wxCommandEvent);
wxDEFINE_EVENT(EVT_DRAW_BOX, BoxEvent);
wxDEFINE_EVENT(EVT_MOVE_BOX, BoxEvent);

void SendUp(wxWindow* from, wxEventType type, int value, long extra) {
    wxCommandEvent event(type, from->GetId());
    event.SetEventObject(from);
    event.SetInt(value);
    event.SetExtraLong(extra);
    from->ProcessWindowEvent(event);
}
