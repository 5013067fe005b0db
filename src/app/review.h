// Reviewing and repairing before the save, as the window's gestures ask it: moving
// along the frames analysed, the choices on tracks, boxes drawn over what the detector
// missed, and the history of edits. It makes each change in the session through the
// history, each as one operation of the session, whose watcher shows the result; it
// knows nothing else of the window.
#pragma once

#include <functional>

#include <wx/cmdproc.h>
#include <wx/wx.h>

#include "document/session.h"
#include "review/track_spans.h"

// What the review asks of the window.
struct ReviewViews {
    std::function<void()> refresh;    // shows another frame of the session
    std::function<void()> pause;      // pauses the analysis under way
    std::function<bool()> running;    // whether the analysis runs
    std::function<void()> following;  // a drawn box's follow has started
};

class Review {
public:
    Review(Session& session, wxCommandProcessor& commands, ReviewViews views);

    // Shows frame index of those analysed; looking back while the analysis runs
    // pauses it, or the next step would jump the picture away again.
    void SeekTo(int index);
    // Left/Right a frame, Page Up/Down a second, Home/End the ends; false for other keys.
    bool SeekByKey(const wxKeyEvent& key);
    // Shows the nearest frame after (forward) or before the one shown where a track
    // starts or ends; nothing when there is none.
    void SeekToTrackEdge(TrackEdge edge, bool forward);

    // A view's choice on a track, by ID or by the movie's pixel clicked (see
    // view_events.h for the event types).
    void TrackChoice(wxEventType type, int value, long extra);
    void DrawBox(const cv::Rect& box);
    void MoveBox(int id, const cv::Rect& box);
    void EndTrack(int id);
    // Ends every follow of a drawn box where it got to.
    void StopFollowing();
    void SetMargin(BlurMargin margin);
    void Undo();
    void Redo();

private:
    wxString ChoiceName(bool blur, const std::vector<int>& ids) const;
    // Runs an edit through the history as one operation of the session.
    void Submit(wxCommand* command);

    Session& m_session;
    wxCommandProcessor& m_commands;
    ReviewViews m_views;
};
