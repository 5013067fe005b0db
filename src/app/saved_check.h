// After a save: the check of the saved movie, with its progress, the redaction report
// beside the movie, and the faces the check found, listed so each can be repaired.
#pragma once

#include <wx/listctrl.h>
#include <wx/wx.h>

#include "save_check.h"

class MainFrame;

// The faces the check found in a saved movie, one row each (frame, time, box).
// Choosing a row shows its frame in the main window, where a box drawn over the face
// hides it in the next save. Modeless: the user works in the window beside it.
class FindingsWindow : public wxDialog {
public:
    FindingsWindow(MainFrame* owner, const SaveCheck& check, const wxString& saved);
    wxListCtrl* List() const { return m_list; }
    const std::vector<CheckFinding>& Findings() const { return m_findings; }

private:
    void OnActivated(wxListEvent& event);

    MainFrame* m_owner;
    std::vector<CheckFinding> m_findings;
    wxListCtrl* m_list = nullptr;
};

// Checks the saved movie against the session's tracks and the source it was saved
// from at the finest plan, on a sample of its frames (DefaultCheckSample over the
// frames analysed, pictures of this size) or on every one, showing a progress box whose Cancel
// stops it.
SaveCheck RunSavedCheck(wxWindow* parent, const std::string& saved, const std::string& source,
                        const std::map<int, Centroid>& tracks, int frames, cv::Size picture,
                        bool everyFrame);
