// The main window's status bar: the run's state, the frame shown and its time, the
// pace, the faces and the view, each in a field of its own.
#pragma once

#include <wx/wx.h>

#include "image_panel.h"
#include "run_clock.h"
#include "session.h"

// What the window's run adds to the session for the status bar.
struct RunState {
    bool running = false;
    int pausedOnTrack = -1;  // the new track Stop At New Detect paused on, else -1
    const StepRate* rate = nullptr;
    wxString view;       // which view the picture shows
    int following = -1;  // the frame a drawn box's follow has reached, else -1
};

class StatusBarView {
public:
    // The status bar's fields, left to right.
    enum Field {
        STATE,  // Running / Paused / Finished, or how a save ended
        FRAME,  // frame n of N
        TIME,   // the frame's time in the movie
        SPEED,  // frames a second and time left, while running
        FACES,  // faces in this frame
        BLUR,   // tracks to be blurred
        VIEW,   // which view the picture shows
        FIELDS
    };

    // Makes the frame's status bar with its fields.
    StatusBarView(wxFrame& frame, const Session& session);

    // Brings every field up to date; cheap when nothing changed. The state is written
    // only when it changes, so a message put there stays until then.
    void Update(const RunState& run);
    // Writes a message in the state field (how a save ended, a failure); it stays until
    // the run's state changes.
    void Tell(const wxString& message);

private:
    wxString StateText(const RunState& run) const;
    void SetField(int field, const wxString& text);

    wxFrame& m_frame;
    const Session& m_session;
    wxString m_stateShown;  // the state last written
};

// The view field's text: which view the picture shows.
wxString ViewStatusText(PictureView view);
