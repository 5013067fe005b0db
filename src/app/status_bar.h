// The main window's status bar: a message field that takes the room the other fields
// leave, then the run's state, the frame shown and its time, the pace, the faces and
// the view, each field as wide as its text.
#pragma once

#include <array>
#include <vector>

#include <wx/wx.h>

#include "image_panel.h"
#include "message_fit.h"
#include "common/run_clock.h"
#include "document/session.h"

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
    // The status bar's fields, left to right. The message is the first, so that a
    // frame's SetStatusText lands there too.
    enum Field {
        MESSAGE,  // how a save ended, a progress, a failure: the room left
        STATE,    // Running / Paused / Finished
        FRAME,    // frame n of N
        TIME,     // the frame's time in the movie
        SPEED,    // frames a second and time left, while running
        FACES,    // faces in this frame
        BLUR,     // tracks to be blurred
        VIEW,     // which view the picture shows
        FIELDS
    };

    // Makes the frame's status bar with its fields.
    StatusBarView(wxFrame& frame, const Session& session);

    // Brings every field up to date; cheap when nothing changed. A message stays until
    // the run's state changes; a smallest face or detector chosen since the analysis
    // is then told in its place.
    void Update(const RunState& run);
    // Writes a message (how a save ended, a failure); it stays until the run's state
    // changes.
    void Tell(const wxString& message);

private:
    wxString StateText(const RunState& run) const;
    void SetField(int field, const wxString& text);

    wxFrame& m_frame;
    const Session& m_session;
    wxString m_stateShown;  // the state last written
};

// The bar the window makes: its message is fitted to the message field (a file by its
// name), and the whole of it is the field's tooltip; the other fields are as wide as
// their texts, and those that matter least give way to a message that needs the room.
class MessageStatusBar : public wxStatusBar {
public:
    explicit MessageStatusBar(wxWindow* parent);

    // A message; empty clears it, showing the note if there is one.
    void Tell(const wxString& text);
    // A message about a file, shown with the file's name and told whole, with the
    // path, in the tooltip.
    void TellAboutFile(const wxString& path, WordedMessage message);
    // A message about a part that may be shortened to fit (a box), its words kept.
    void TellAbout(const wxString& part, WordedMessage message);
    // Shown in the message field while no message is.
    void SetNote(const wxString& note);
    // The message or note in full, as its tooltip tells it; empty when none is shown.
    wxString WholeMessage() const;
    // Writes a field other than the message's; Arrange shows it.
    void SetField(int field, const wxString& text);
    // Makes each field as wide as its text and fits the message to the room left;
    // cheap when nothing changed.
    void Arrange();

protected:
    // A text a frame writes into the message field by itself is a message too.
    void DoUpdateStatusText(int number) override;

private:
    struct Message {
        wxString text;         // whole: a file by its full path
        wxString part;         // what may be shortened, as shown; empty: the whole text
        WordedMessage worded;  // the text around the part
    };
    const Message& Shown() const { return m_message.text.empty() ? m_note : m_message; }
    int LeastWidth(int field) const;
    int FieldWidth(int field, const TextWidth& measure) const;
    // Every field's width: the message takes the room left.
    std::array<int, StatusBarView::FIELDS> Widths(const TextWidth& measure) const;
    // The width the message is given room for, hiding other fields if need be.
    int WidthWanted(const Message& message, const TextWidth& measure) const;
    void OnSize(wxSizeEvent& event);
    void OnMotion(wxMouseEvent& event);

    Message m_message;
    Message m_note;
    wxString m_fitted;      // the message field's text as last fitted
    wxString m_arrangedAs;  // the texts and width Arrange last worked for
    bool m_writing = false;
};

// Tells a message about a file in the frame's status bar (see TellAboutFile), for the
// units that have only the frame.
void TellAboutFile(wxFrame& frame, const wxString& path, const WordedMessage& message);
// Tells a message about a part (see TellAbout), for the units that have only the frame.
void TellAbout(wxFrame& frame, const wxString& part, const WordedMessage& message);

// The view field's text: which view the picture shows.
wxString ViewStatusText(PictureView view);

// The smallest face or detector chosen since the analysis, which apply to the next
// analysis only ("Smallest Face 48 px"); none when the choices are those the tracks were
// found with, or nothing was analysed.
std::vector<wxString> ChoicesForNextAnalysis(const Session& session);
// "Smallest Face 48 px and Detector SSD".
wxString JoinChoices(const std::vector<wxString>& choices);
