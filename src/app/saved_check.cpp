#include "saved_check.h"

#include "status_bar.h"
#include "view_events.h"

namespace {

wxString BoxText(const cv::Rect& box) {
    return wxString::Format("%d, %d, %d x %d", box.x, box.y, box.width, box.height);
}

}  // namespace

FindingsWindow::FindingsWindow(wxFrame* owner, const SaveCheck& check, const wxString& saved)
    : wxDialog(owner, wxID_ANY, _("Faces in the saved movie"), wxDefaultPosition, wxSize(520, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_owner(owner),
      m_findings(check.findings) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    const wxString intro = wxString::Format(
        _("The check found %d faces in %s outside the faces left visible. Choose one to "
          "show its frame; draw a box over it and save again."),
        static_cast<int>(m_findings.size()), saved);
    auto* text = new wxStaticText(this, wxID_ANY, intro);
    text->Wrap(480);
    sizer->Add(text, 0, wxALL, 10);
    m_list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxLC_REPORT | wxLC_SINGLE_SEL);
    m_list->AppendColumn(_("Frame"), wxLIST_FORMAT_RIGHT, 80);
    m_list->AppendColumn(_("Time"), wxLIST_FORMAT_RIGHT, 100);
    m_list->AppendColumn(_("Box"), wxLIST_FORMAT_LEFT, 220);
    for (std::size_t i = 0; i < m_findings.size(); ++i) {
        const CheckFinding& finding = m_findings[i];
        const long row =
            m_list->InsertItem(static_cast<long>(i), wxString::Format("%d", finding.frame + 1));
        m_list->SetItem(row, 1, wxString::Format("%.3f s", finding.seconds));
        m_list->SetItem(row, 2, BoxText(finding.box));
    }
    sizer->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    sizer->Add(CreateButtonSizer(wxCLOSE), 0, wxEXPAND | wxALL, 10);
    SetSizer(sizer);
    SetEscapeId(wxID_CLOSE);
    Bind(wxEVT_LIST_ITEM_SELECTED, &FindingsWindow::OnActivated, this);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &FindingsWindow::OnActivated, this);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); }, wxID_CLOSE);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
}

void FindingsWindow::OnActivated(wxListEvent& event) {
    const long row = event.GetIndex();
    if (row < 0 || row >= static_cast<long>(m_findings.size())) return;
    const CheckFinding& finding = m_findings[static_cast<std::size_t>(row)];
    wxCommandEvent seek(EVT_SEEK);
    seek.SetInt(finding.frame);
    m_owner->ProcessWindowEvent(seek);
    TellAbout(*m_owner, BoxText(finding.box), [](const wxString& box) {
        return wxString::Format(_("A face left bare in the saved movie: %s"), box);
    });
}

void TellSaveJob(wxFrame& frame, const wxString& path, const SaveJobResult& result) {
    if (!result.reportFailure.empty()) {
        wxMessageBox(wxString::Format(_("The redaction report could not be written: %s"),
                                      wxString::FromUTF8(result.reportFailure)),
                     _("Error"), wxOK | wxICON_ERROR, &frame);
    }
    if (!result.check) return;
    const SaveCheck& check = *result.check;
    if (!check.failure.empty()) {
        frame.SetStatusText(wxString::Format(_("The saved movie could not be checked: %s"),
                                             wxString::FromUTF8(check.failure)));
    } else if (check.stopped) {
        frame.SetStatusText(_("The check of the saved movie was stopped."));
    } else if (check.findings.empty()) {
        TellAboutFile(frame, path, [&check](const wxString& file) {
            return wxString::Format(_("Saved to %s; checked: no face found (%d frames in %.0f s)"),
                                    file, check.framesChecked, check.seconds);
        });
    } else {
        TellAboutFile(frame, path, [&check](const wxString& file) {
            return wxString::Format(_("Saved to %s; the check found %d faces left bare"), file,
                                    static_cast<int>(check.findings.size()));
        });
        (new FindingsWindow(&frame, check, path))->Show();
    }
}
