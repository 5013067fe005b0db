// Reviewing and repairing before the save: the timeline and the keys that move along
// it, the picture's views, boxes drawn over what the detector missed, and the history
// of edits.
#include <algorithm>
#include <cmath>

#include <wx/utils.h>

#include "edit_commands.h"
#include "faces_panel.h"
#include "image_panel.h"
#include "timeline.h"
#include "veloram.h"
#include "view_events.h"

void MainFrame::SeekTo(int index) {
    const Analysis& analysis = m_session.View();
    if (analysis.FrameIndex() == 0) return;
    // Looking back pauses the run, or the next step would jump the picture away again;
    // Space goes on where the analysis stopped.
    if (m_running && index < analysis.FrameIndex() - 1) SetRunning(false);
    if (m_session.Seek(index)) RefreshViews();
}

void MainFrame::OnSeek(wxCommandEvent& event) {
    SeekTo(event.GetInt());
}

bool MainFrame::SeekByKey(const wxKeyEvent& key) {
    if (key.HasAnyModifiers() || m_session.View().FrameIndex() == 0) return false;
    const int playhead = std::max(m_session.Playhead(), 0);
    const double fps = m_session.View().Fps();
    const int second = fps >= 1.0 ? static_cast<int>(std::lround(fps)) : 25;
    switch (key.GetKeyCode()) {
    case WXK_LEFT:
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

void MainFrame::OnMenuView(wxCommandEvent& event) {
    const PictureView view = event.GetId() == ID_MENU_VIEW_RESULT     ? PictureView::Result
                             : event.GetId() == ID_MENU_VIEW_ORIGINAL ? PictureView::Original
                                                                      : PictureView::Boxes;
    m_viewMenu->Check(event.GetId(), true);
    m_imagePanel->SetView(view);
    UpdateStatus();
}

KeepFollowing MainFrame::FollowProgress() {
    // The follow runs here and now; the status bar tells where it is, and Escape ends it
    // there (the box then ends where the follow stopped).
    return [this](int index) {
        if (index % 10 == 0) {
            SetStatusField(
                STATUS_STATE,
                wxString::Format(_("Following the box: frame %d (Escape stops)"), index + 1));
            GetStatusBar()->Update();
        }
        return !wxGetKeyState(WXK_ESCAPE);
    };
}

void MainFrame::OnDrawBox(BoxEvent& event) {
    const cv::Rect box = event.Box();
    wxBusyCursor following;
    Submit(new TrackCommand(
        _("Draw Box"), m_session, -1,
        [box, keep = FollowProgress()](Session& s) { return s.DrawBox(box, keep); }));
    m_stateShown.clear();  // the run's state comes back in place of the progress
    UpdateStatus();
}

void MainFrame::OnMoveBox(BoxEvent& event) {
    const cv::Rect box = event.Box();
    const int id = event.Track();
    wxBusyCursor following;
    Submit(new TrackCommand(_("Move Box"), m_session, id,
                            [id, box, keep = FollowProgress()](Session& s) {
                                return s.MoveBox(id, box, keep) ? id : -1;
                            }));
    m_stateShown.clear();
    UpdateStatus();
}

void MainFrame::OnMenuEditEndTrack(wxCommandEvent&) {
    const int id = m_imagePanel->HighlightedTrack();
    Submit(new TrackCommand(_("End Drawn Track"), m_session, id,
                            [id](Session& s) { return s.EndTrack(id) ? id : -1; }));
}

void MainFrame::OnUndoRedo(wxCommandEvent& event) {
    if (event.GetId() == wxID_UNDO) {
        m_commands.Undo();
    } else {
        m_commands.Redo();
    }
    ShowMargin();
    RefreshViews();
}

void MainFrame::Submit(wxCommand* command) {
    m_commands.Submit(command);  // takes it, and drops one that changed nothing
    ShowMargin();
    RefreshViews();
}

void MainFrame::ShowMargin() {
    const BlurMargin margin = m_session.Margin();
    m_optionMenu->Check(margin == BlurMargin::None   ? ID_MENU_OPTION_MARGIN_NONE
                        : margin == BlurMargin::Wide ? ID_MENU_OPTION_MARGIN_WIDE
                                                     : ID_MENU_OPTION_MARGIN_NORMAL,
                        true);
}
