// After a save: how the save job ended (its check and report) told to the user, and
// the faces the check found listed so each can be repaired.
#pragma once

#include <string>
#include <vector>

#include <wx/listctrl.h>
#include <wx/wx.h>

#include "review/finding_places.h"
#include "save/redaction_report.h"
#include "document/save_job.h"

// The faces the check found in a saved movie, one row for each place a face was found
// over time (FindingPlaces: its first frame, time and box, its note, its frames),
// docked in the window's side column. Choosing a row sends EVT_CHOOSE_FINDING up, and
// the window shows its frame and the box found, where a box drawn over the face hides
// it in the next save; its Close button sends EVT_CLOSE_FINDINGS. A finding the user
// marks "not a face" is listed so in the report beside the copy, written again.
class FindingsPanel : public wxPanel {
public:
    explicit FindingsPanel(wxWindow* parent);

    // Lists what the check of the copy at saved found. report is the one written
    // beside it at reportPath (empty: none was written), written again when a mark
    // changes.
    void ShowFindings(const wxString& saved, const RedactionReport& report,
                      const std::string& reportPath);
    const std::vector<CheckFinding>& Findings() const { return m_findings; }
    // The rows, ranked: the findings each holds.
    const std::vector<FindingPlace>& Places() const { return m_places; }
    wxListCtrl* List() const { return m_list; }
    wxCheckBox* NotAFaceBox() const { return m_notAFace; }
    // The row chosen, -1 for none.
    int Chosen() const { return m_chosen; }
    // Chooses a row as a click on it does; one past either end goes round. The window is
    // sent the row's first finding.
    void Choose(int row);
    // Marks a row's findings "not a face", or a face again, in the list and the report;
    // the report's failure is told in a box.
    void MarkNotAFace(int row, bool notAFace);

private:
    void OnSelected(wxListEvent& event);
    void OnKey(wxListEvent& event);
    void ShowRow(int row);
    const CheckFinding& First(int row) const;

    std::vector<CheckFinding> m_findings;
    std::vector<FindingPlace> m_places;
    RedactionReport m_report;
    std::string m_reportPath;
    int m_chosen = -1;
    wxStaticText* m_intro = nullptr;
    wxListCtrl* m_list = nullptr;
    wxCheckBox* m_notAFace = nullptr;
};

// Tells how the job that saved path went on after the export: a report that could not
// be written in a box, the check's outcome in the frame's status bar.
void TellSaveJob(wxFrame& frame, const wxString& path, const SaveJobResult& result);
