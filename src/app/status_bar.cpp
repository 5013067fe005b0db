#include "status_bar.h"

#include <algorithm>
#include <array>

#include <wx/dcclient.h>

#include "common/blur_margin.h"
#include "document/settings_table.h"

namespace {

// The generic bar draws a field's text this far inside the field's rectangle, on each
// side, and one pixel further right under GTK.
constexpr int kTextMargin = 2;
constexpr int kTextShift = 1;

// A message is given room for at least this many characters of its part (a file's
// name), or of its text: the fields that matter least give way for them.
constexpr size_t kPartRoom = 16;
constexpr size_t kTextRoom = 48;

// The fields that give way to a message, the first first.
constexpr int kGiveWay[] = {StatusBarView::VIEW, StatusBarView::TIME,  StatusBarView::FACES,
                            StatusBarView::BLUR, StatusBarView::SPEED, StatusBarView::FRAME};

// A choice's label without the price in brackets that the menu shows after it.
wxString PlainLabel(const char* label) {
    wxString text = wxGetTranslation(label);
    const size_t bracket = text.find_first_of(wxString::FromUTF8("(\uFF08"));
    if (bracket != wxString::npos) text.Truncate(bracket);
    return text.Trim();
}

wxString ChoiceName(const Setting& setting, int value) {
    for (const SettingChoice& choice : setting.choices) {
        if (choice.value == value) {
            return wxGetTranslation(setting.title) + " " + PlainLabel(choice.label);
        }
    }
    return wxGetTranslation(setting.title);
}

// What waits for the next analysis, told while no message is.
wxString NextAnalysisNote(const Session& session) {
    const std::vector<wxString> choices = ChoicesForNextAnalysis(session);
    if (choices.empty()) return wxString();
    if (choices.size() == 1) {
        return wxString::Format(_("%s applies to the next analysis"), choices.front());
    }
    return wxString::Format(_("%s apply to the next analysis"), JoinChoices(choices));
}

}  // namespace

StatusBarView::StatusBarView(wxFrame& frame, const Session& session)
    : m_frame(frame), m_session(session) {
    frame.SetStatusBar(new MessageStatusBar(&frame));
    // A menu's help would blank the message while the menu is open.
    frame.SetStatusBarPane(-1);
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
    if (auto* bar = dynamic_cast<MessageStatusBar*>(m_frame.GetStatusBar())) {
        bar->SetField(field, text);
    }
}

void StatusBarView::Tell(const wxString& message) {
    if (auto* bar = dynamic_cast<MessageStatusBar*>(m_frame.GetStatusBar())) bar->Tell(message);
}

void StatusBarView::Update(const RunState& run) {
    auto* bar = dynamic_cast<MessageStatusBar*>(m_frame.GetStatusBar());
    if (!bar) return;
    const wxString state = StateText(run);
    if (state != m_stateShown) {
        m_stateShown = state;
        bar->SetField(STATE, state);
        bar->Tell(wxEmptyString);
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
    bar->SetField(FRAME, frame);
    bar->SetField(TIME, time);
    bar->SetField(SPEED, speed);
    bar->SetField(FACES, faces);
    bar->SetField(BLUR, blur);
    bar->SetField(VIEW, frames > 0 ? run.view : wxString());
    bar->SetNote(NextAnalysisNote(m_session));
    bar->Arrange();
}

MessageStatusBar::MessageStatusBar(wxWindow* parent)
    // No ellipsis of the bar's own: it would cut a message at its end, where a
    // Japanese message has its verb.
    : wxStatusBar(parent, wxID_ANY, wxSTB_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE) {
    SetFieldsCount(StatusBarView::FIELDS);
    Bind(wxEVT_SIZE, &MessageStatusBar::OnSize, this);
    Bind(wxEVT_MOTION, &MessageStatusBar::OnMotion, this);
}

void MessageStatusBar::Tell(const wxString& text) {
    m_message = {text, {}, {}};
    Arrange();
}

void MessageStatusBar::TellAboutFile(const wxString& path, WordedMessage message) {
    m_message = {message(path), FileNameOf(path), std::move(message)};
    Arrange();
}

void MessageStatusBar::TellAbout(const wxString& part, WordedMessage message) {
    m_message = {message(part), part, std::move(message)};
    Arrange();
}

void MessageStatusBar::SetNote(const wxString& note) {
    if (note == m_note.text) return;
    m_note = {note, {}, {}};
    Arrange();
}

wxString MessageStatusBar::WholeMessage() const {
    return Shown().text;
}

void MessageStatusBar::SetField(int field, const wxString& text) {
    m_writing = true;
    SetStatusText(text, field);
    m_writing = false;
}

void MessageStatusBar::DoUpdateStatusText(int number) {
    if (number == StatusBarView::MESSAGE && !m_writing && GetStatusText(number) != m_fitted) {
        m_message = {GetStatusText(number), {}, {}};
        m_arrangedAs.clear();  // the field holds the text unfitted
        Arrange();
    }
    wxStatusBar::DoUpdateStatusText(number);
}

int MessageStatusBar::LeastWidth(int field) const {
    // A rectangle one pixel wide inside the field's borders; the size grip covers the
    // end of the last field.
    const bool grip = field == StatusBarView::FIELDS - 1 && ShowsSizeGrip();
    return 2 * GetBorderX() + 1 + (grip ? GetSizeGripRect().width : 0);
}

int MessageStatusBar::FieldWidth(int field, const TextWidth& measure) const {
    const wxString text = GetStatusText(field);
    if (text.empty()) return LeastWidth(field);
    return LeastWidth(field) + measure(text) + 2 * kTextMargin + kTextShift;
}

int MessageStatusBar::WidthWanted(const Message& message, const TextWidth& measure) const {
    if (message.text.empty()) return 0;
    const wxString least = message.part.empty()
                               ? ElideMiddle(message.text, kTextRoom)
                               : message.worded(ElideMiddle(message.part, kPartRoom));
    return measure(least) + 2 * (GetBorderX() + kTextMargin) + kTextShift;
}

std::array<int, StatusBarView::FIELDS> MessageStatusBar::Widths(const TextWidth& measure) const {
    std::array<int, StatusBarView::FIELDS> widths;
    widths[StatusBarView::MESSAGE] = -1;  // the room left
    int taken = 0;
    for (int field = StatusBarView::MESSAGE + 1; field < StatusBarView::FIELDS; ++field) {
        widths[field] = FieldWidth(field, measure);
        taken += widths[field];
    }
    const int wanted = WidthWanted(Shown(), measure);
    for (const int field : kGiveWay) {
        if (GetClientSize().x - taken >= wanted) break;
        taken += LeastWidth(field) - widths[field];
        widths[field] = LeastWidth(field);
    }
    return widths;
}

void MessageStatusBar::Arrange() {
    const Message& shown = Shown();
    wxString arrangeFor =
        wxString::Format("%d\n", GetClientSize().x) + shown.text + "\n" + shown.part;
    for (int field = StatusBarView::MESSAGE + 1; field < StatusBarView::FIELDS; ++field) {
        arrangeFor += "\n" + GetStatusText(field);
    }
    if (arrangeFor == m_arrangedAs) return;
    m_arrangedAs = arrangeFor;
    // Measured as the bar paints its texts: a window's own measure of Japanese differs.
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    const TextWidth measure = [&dc](const wxString& text) { return dc.GetTextExtent(text).x; };
    // Set even when the widths are the same, so that the fields take the bar's new size
    // at once.
    SetStatusWidths(StatusBarView::FIELDS, Widths(measure).data());
    wxRect field;
    GetFieldRect(StatusBarView::MESSAGE, field);
    const int room = std::max(field.width - 2 * kTextMargin - kTextShift, 0);
    m_fitted = shown.part.empty() ? FitMessage(shown.text, room, measure)
                                  : FitWordedMessage(shown.worded, shown.part, room, measure);
    m_writing = true;
    SetStatusText(m_fitted, StatusBarView::MESSAGE);
    m_writing = false;
}

void MessageStatusBar::OnSize(wxSizeEvent& event) {
    Arrange();
    event.Skip();
}

void MessageStatusBar::OnMotion(wxMouseEvent& event) {
    // The message whole, its file's path included, where the field shows less of it.
    const bool over = GetFieldFromPoint(event.GetPosition()) == StatusBarView::MESSAGE;
    const wxString tip = over && WholeMessage() != m_fitted ? WholeMessage() : wxString();
    if (GetToolTipText() != tip) {
        if (tip.empty()) {
            UnsetToolTip();
        } else {
            SetToolTip(tip);
        }
    }
    event.Skip();
}

void TellAboutFile(wxFrame& frame, const wxString& path, const WordedMessage& message) {
    if (auto* bar = dynamic_cast<MessageStatusBar*>(frame.GetStatusBar())) {
        bar->TellAboutFile(path, message);
    } else {
        frame.SetStatusText(message(path));
    }
}

void TellAbout(wxFrame& frame, const wxString& part, const WordedMessage& message) {
    if (auto* bar = dynamic_cast<MessageStatusBar*>(frame.GetStatusBar())) {
        bar->TellAbout(part, message);
    } else {
        frame.SetStatusText(message(part));
    }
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

std::vector<wxString> ChoicesForNextAnalysis(const Session& session) {
    std::vector<wxString> choices;
    if (session.MoviePath().empty() || session.View().FrameIndex() == 0) return choices;
    const FaceSettings found = session.FoundWith();
    if (session.SmallestFace() != found.smallestFace) {
        choices.push_back(ChoiceName(SmallestFaceChoices(), session.SmallestFace()));
    }
    if (session.FaceDetector() != found.detector) {
        choices.push_back(ChoiceName(DetectorChoices(), static_cast<int>(session.FaceDetector())));
    }
    return choices;
}

wxString JoinChoices(const std::vector<wxString>& choices) {
    if (choices.empty()) return wxString();
    if (choices.size() == 1) return choices.front();
    return wxString::Format(_("%s and %s"), choices[0], choices[1]);
}
