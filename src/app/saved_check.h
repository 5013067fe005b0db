// After a save: how the save job ended (its check and report) told to the user, and
// the faces the check found listed so each can be repaired.
#pragma once

#include <wx/listctrl.h>
#include <wx/wx.h>

#include "save_job.h"

// The faces the check found in a saved movie, one row each (frame, time, box).
// Choosing a row shows its frame in the owner (an EVT_SEEK sent to it), where a box
// drawn over the face hides it in the next save. Modeless: the user works in the
// window beside it.
class FindingsWindow : public wxDialog {
public:
    FindingsWindow(wxFrame* owner, const SaveCheck& check, const wxString& saved);
    wxListCtrl* List() const { return m_list; }
    const std::vector<CheckFinding>& Findings() const { return m_findings; }

private:
    void OnActivated(wxListEvent& event);

    wxFrame* m_owner;
    std::vector<CheckFinding> m_findings;
    wxListCtrl* m_list = nullptr;
};

// Tells how the job that saved path went on after the export: a report that could not
// be written in a box, the check's outcome in the frame's status bar, and the faces it
// found in a FindingsWindow.
void TellSaveJob(wxFrame& frame, const wxString& path, const SaveJobResult& result);
