/*
 * Lists the faces the check found in a saved copy, and words how the save job ended. ShowFindings
 * copies the report and groups its findings into places; from then on a list row, an index into
 * m_places and m_chosen are the same number, while each place holds indexes into m_findings. A
 * newly selected row, by hand or through Choose, reaches OnSelected, which sends the place's first
 * finding up to the window. A mark goes to the findings, then to the report's own copy of them,
 * then to the file. TellSaveJob needs no panel, only the frame and the job's result.
 */
#include "saved_check.h"

#include <algorithm>
#include <exception>

#include "common/run_clock.h"
#include "status_bar.h"
#include "view_events.h"

namespace {

wxString BoxText(const cv::Rect& box) {
    return wxString::Format("%d, %d, %d x %d", box.x, box.y, box.width, box.height);
}

}  // namespace

FindingsPanel::FindingsPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_intro = new wxStaticText(this, wxID_ANY, wxString());
    sizer->Add(m_intro, 0, wxEXPAND | wxBOTTOM, 5);
    m_list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxLC_REPORT | wxLC_SINGLE_SEL);
    m_list->AppendColumn(_("Frame"), wxLIST_FORMAT_RIGHT, 60);
    // Wide enough for a time and a box of a 4K picture, which were cut.
    m_list->AppendColumn(_("Time"), wxLIST_FORMAT_RIGHT, GetTextExtent("0:00:00.000").x + 20);
    m_list->AppendColumn(_("Box"), wxLIST_FORMAT_LEFT,
                         GetTextExtent("0000, 0000, 000 x 000").x + 20);
    // As wide as its longest word, in the language shown: "likely a face" was cut.
    int noteWidth = 0;
    for (const wxString& word : {_("Note"), _("not a face"), _("likely a face")}) {
        noteWidth = std::max(noteWidth, GetTextExtent(word).x);
    }
    m_list->AppendColumn(_("Note"), wxLIST_FORMAT_LEFT, noteWidth + 20);
    m_list->AppendColumn(_("Found in"), wxLIST_FORMAT_RIGHT, 80);
    sizer->Add(m_list, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_notAFace = new wxCheckBox(this, wxID_ANY, _("Not a face"));
    m_notAFace->Disable();
    buttons->Add(m_notAFace, 0, wxALIGN_CENTER_VERTICAL);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_CLOSE), 0);
    sizer->Add(buttons, 0, wxEXPAND | wxTOP, 5);
    SetSizer(sizer);
    SetMinSize(wxSize(360, 160));
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &FindingsPanel::OnSelected, this);
    // Enter or a double click on a row already selected brings no new selection event, so
    // activation goes to the same handler and the frame is shown again.
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &FindingsPanel::OnSelected, this);
    m_list->Bind(wxEVT_LIST_KEY_DOWN, &FindingsPanel::OnKey, this);
    // m_chosen is read when the box is clicked, not when this is bound. SetValue raises no such
    // event, so ShowRow and OnSelected can set the box without marking anything.
    m_notAFace->Bind(wxEVT_CHECKBOX,
                     [this](wxCommandEvent& event) { MarkNotAFace(m_chosen, event.IsChecked()); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { SendUp(this, EVT_CLOSE_FINDINGS, 0); }, wxID_CLOSE);
}

void FindingsPanel::ShowFindings(const wxString& saved, const RedactionReport& report,
                                 const std::string& reportPath) {
    m_report = report;
    m_reportPath = reportPath;
    // A report without a check gives an empty list. The findings keep the report's order, so one
    // index serves both copies, which MarkNotAFace relies on.
    m_findings = report.check ? report.check->findings : std::vector<CheckFinding>();
    m_places = FindingPlaces(m_findings);
    // Reset before the rows are filled: ShowRow sets the check box for the chosen row, and -1
    // matches none.
    m_chosen = -1;
    m_notAFace->SetValue(false);
    m_notAFace->Disable();
    m_intro->SetLabel(wxString::Format(
        _("The check found %d faces in %s outside the faces left visible, %d of them likely "
          "faces, listed first. Choose one to show its frame; draw a box over it and save "
          "again."),
        static_cast<int>(m_places.size()), saved, LikelyFaces(m_places)));
    const wxString intro = m_intro->GetLabel();
    // A panel not laid out yet can be narrower than its minimum, so the wider of the two counts:
    // at 200 pixels the text is wrapped to 360 - 10 = 350.
    m_intro->SetLabel(WrapToWidth(intro,
                                  std::max(GetMinSize().GetWidth(), GetSize().GetWidth()) - 10,
                                  [this](const wxString& text) { return GetTextExtent(text).x; }));
    m_list->DeleteAllItems();
    for (std::size_t i = 0; i < m_places.size(); ++i) {
        const CheckFinding& finding = First(static_cast<int>(i));
        const long row =
            m_list->InsertItem(static_cast<long>(i), wxString::Format("%d", finding.frame + 1));
        m_list->SetItem(row, 1, wxString::FromUTF8(PreciseClockText(finding.seconds)));
        m_list->SetItem(row, 2, BoxText(finding.box));
        const int frames = static_cast<int>(m_places[i].findings.size());
        m_list->SetItem(row, 4, wxString::Format(_("frames: %d"), frames));
        // Fills the note column, the one left out above, by the same path a changed mark takes.
        ShowRow(static_cast<int>(i));
    }
    Layout();
}

// Goes from the row to its place, and from the place's first index to the finding. at() throws for
// a row outside the list; front() needs the place to hold at least one finding.
const CheckFinding& FindingsPanel::First(int row) const {
    const int first = m_places.at(static_cast<std::size_t>(row)).findings.front();
    return m_findings.at(static_cast<std::size_t>(first));
}

void FindingsPanel::ShowRow(int row) {
    const bool notAFace = First(row).notAFace;
    const bool likely = m_places.at(static_cast<std::size_t>(row)).likely;
    // The user's mark wins over the check's guess, and taking it off brings "likely a face" back.
    // Reading the first finding is enough, as MarkNotAFace gives a place's findings the same mark.
    m_list->SetItem(row, 3, notAFace ? _("not a face") : likely ? _("likely a face") : wxString());
    if (row == m_chosen) m_notAFace->SetValue(notAFace);
}

void FindingsPanel::Choose(int row) {
    const int count = static_cast<int>(m_places.size());
    if (count == 0) return;
    // % keeps the sign in C++, hence the added count: of 5 rows, -1 gives (-1 + 5) % 5 = 4, the
    // last, and 5 gives 0, the first.
    row = (row % count + count) % count;
    m_list->EnsureVisible(row);
    if (row == m_chosen && m_list->GetItemState(row, wxLIST_STATE_SELECTED) != 0) {
        // Chosen again: no selection event comes.
        SendUp(this, EVT_CHOOSE_FINDING, m_places[static_cast<std::size_t>(row)].findings.front());
        return;
    }
    // The selection event this raises does the rest: OnSelected sets m_chosen and the check box
    // and tells the window.
    m_list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

// A row outside the list, such as the -1 of no choice, is ignored. The mark is set in memory
// before the file is written, so after a failed write it stays in the list, and the next change
// writes it too, since the report is written whole each time.
void FindingsPanel::MarkNotAFace(int row, bool notAFace) {
    if (row < 0 || row >= static_cast<int>(m_places.size())) return;
    for (const int finding : m_places[static_cast<std::size_t>(row)].findings) {
        m_findings.at(static_cast<std::size_t>(finding)).notAFace = notAFace;
        if (m_report.check)
            m_report.check->findings.at(static_cast<std::size_t>(finding)).notAFace = notAFace;
    }
    ShowRow(row);
    if (!m_report.check || m_reportPath.empty()) return;
    try {
        WriteReport(m_reportPath, ReportCsv(m_report));
    } catch (const std::exception& error) {
        wxMessageBox(wxString::Format(_("The redaction report could not be written: %s"),
                                      wxString::FromUTF8(error.what())),
                     _("Error"), wxOK | wxICON_ERROR, this);
    }
}

void FindingsPanel::OnSelected(wxListEvent& event) {
    const long row = event.GetIndex();
    if (row < 0 || row >= static_cast<long>(m_places.size())) return;
    m_chosen = static_cast<int>(row);
    // Disabled until now, as a mark needs a chosen row to go to.
    m_notAFace->Enable();
    m_notAFace->SetValue(First(m_chosen).notAFace);
    SendUp(this, EVT_CHOOSE_FINDING, m_places[static_cast<std::size_t>(row)].findings.front());
}

void FindingsPanel::OnKey(wxListEvent& event) {
    // Escape closes the list, as it would a box; other keys stay the list's.
    if (event.GetKeyCode() == WXK_ESCAPE) {
        SendUp(this, EVT_CLOSE_FINDINGS, 0);
        return;
    }
    event.Skip();
}

void TellSaveJob(wxFrame& frame, const wxString& path, const SaveJobResult& result) {
    if (!result.reportFailure.empty()) {
        wxMessageBox(wxString::Format(_("The redaction report could not be written: %s"),
                                      wxString::FromUTF8(result.reportFailure)),
                     _("Error"), wxOK | wxICON_ERROR, &frame);
    }
    if (!result.check) return;
    const SaveCheck& check = *result.check;
    // The order of the cases matters: a check that failed or was stopped may have no findings
    // merely because it did not get through the movie, and must not be told as "no face found".
    if (!check.failure.empty()) {
        frame.SetStatusText(wxString::Format(_("The saved movie could not be checked: %s"),
                                             wxString::FromUTF8(check.failure)));
    } else if (check.stopped) {
        frame.SetStatusText(_("The check of the saved movie was stopped."));
    } else if (check.findings.empty()) {
        // The bar words the message again whenever it is redrawn, long after this
        // result is gone: the message keeps its own numbers.
        const int frames = check.framesChecked;
        const double seconds = check.seconds;
        TellAboutFile(frame, path, [frames, seconds](const wxString& file) {
            return wxString::Format(_("Saved to %s; checked: no face found (%d frames in %.0f s)"),
                                    file, frames, seconds);
        });
    } else {
        // Counted by place, as the panel's rows are: a place found in 12 frames is one face here,
        // not 12.
        const std::vector<FindingPlace> places = FindingPlaces(check.findings);
        const int found = static_cast<int>(places.size());
        const int likely = LikelyFaces(places);
        TellAboutFile(frame, path, [found, likely](const wxString& file) {
            return wxString::Format(
                _("Saved to %s; the check found %d faces left bare, %d of them likely faces"), file,
                found, likely);
        });
    }
}
