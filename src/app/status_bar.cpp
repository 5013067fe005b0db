#include "status_bar.h"

#include <algorithm>

#include "export_pass.h"

StatusBarView::StatusBarView(wxFrame& frame, const Session& session)
    : m_frame(frame), m_session(session) {
    frame.CreateStatusBar(FIELDS);
    const int widths[FIELDS] = {-3, -3, -2, -4, -2, -2, -2};
    frame.SetStatusWidths(FIELDS, widths);
}

wxString StatusBarView::StateText(const RunState& run) const {
    const Analysis& analysis = m_session.View();
    if (analysis.FrameIndex() == 0) {
        // No movie yet (the picture shows how to open one), or one that gave no frame,
        // which its error box has told.
        return wxEmptyString;
    }
    if (run.following >= 0) {
        return wxString::Format(_("Following the box: frame %d (Escape stops)"), run.following + 1);
    }
    if (analysis.Complete()) return _("Finished");
    if (run.running) return _("Running");
    if (run.pausedOnTrack >= 0) {
        return wxString::Format(_("Paused: new face ID:%d"), run.pausedOnTrack);
    }
    return _("Paused");
}

void StatusBarView::SetField(int field, const wxString& text) {
    wxStatusBar* bar = m_frame.GetStatusBar();
    if (bar && bar->GetStatusText(field) != text) bar->SetStatusText(text, field);
}

void StatusBarView::Tell(const wxString& message) {
    m_frame.SetStatusText(message, STATE);
}

void StatusBarView::Update(const RunState& run) {
    const wxString state = StateText(run);
    if (state != m_stateShown) {
        m_stateShown = state;
        SetField(STATE, state);
    }
    const Analysis& analysis = m_session.View();
    const int frames = analysis.FrameIndex();
    const int count = analysis.FrameCount();
    wxString frame, time, speed, faces, blur;
    if (frames > 0) {
        // The frame shown, which is the latest analysed unless the user looked back.
        const int shown = std::clamp(m_session.Playhead(), 0, frames - 1);
        frame = count >= frames ? wxString::Format(_("Frame %d of %d"), shown + 1, count)
                                : wxString::Format(_("Frame %d"), shown + 1);
        time = wxString::FromUTF8(ClockText(FrameSeconds(shown, analysis.Fps())));
        faces = wxString::Format(_("Faces: %d"), m_session.FacesShown());
        blur = wxString::Format(_("To blur: %d"), m_session.TracksToBlur());
    }
    const double rate = run.rate ? run.rate->PerSecond() : 0;
    if (run.running && !analysis.Complete() && rate > 0) {
        const double left = run.rate->SecondsFor(count - frames);
        speed = count >= frames ? wxString::Format(_("%.1f frames/s, %s left"), rate,
                                                   wxString::FromUTF8(ClockText(left)))
                                : wxString::Format(_("%.1f frames/s"), rate);
    }
    SetField(FRAME, frame);
    SetField(TIME, time);
    SetField(SPEED, speed);
    SetField(FACES, faces);
    SetField(BLUR, blur);
    SetField(VIEW, frames > 0 ? run.view : wxString());
}

wxString ViewStatusText(PictureView view) {
    switch (view) {
    case PictureView::Result:
        return _("View: Result");
    case PictureView::Original:
        return _("View: Original");
    case PictureView::Boxes:
        break;
    }
    return _("View: Boxes");
}
