// The faces list beside the picture: every track so far with a thumbnail of its
// clearest face, its ID in its colour, the frames it spans, and check boxes for the two
// choices the clicks on the picture make. A view of the session, brought up to date by
// Sync; a tick or a chosen row is sent up to the main window.
#pragma once

#include <vector>

#include <wx/dataview.h>
#include <wx/wx.h>

#include "document/session.h"

// The list's columns, in order.
enum FacesColumn : unsigned {
    kFaceThumbnail,
    kFaceID,
    kFaceFrames,
    kFaceBlur,
    kFaceSetAside,
    kFaceColumns,
};

class FacesPanel : public wxPanel {
public:
    FacesPanel(wxWindow* parent, const Session& session);
    ~FacesPanel() override;

    // Brings the list up to date with the session: appends new tracks and redraws only
    // the rows whose span, thumbnail or choices changed; a new movie empties it.
    void Sync();

    // What the list shows, for tests and views: the track in a row, and its row.
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    int TrackAt(int row) const { return m_rows.at(row).id; }
    wxDataViewItem ItemOf(int id) const;
    wxDataViewCtrl* List() const { return m_list; }

    // What a row holds; the model reads it, so the list shows only what Sync has seen.
    struct Row {
        int id = -1;
        int firstFrame = 0;
        int lastFrame = 0;
        int thumbnailVersion = 0;
        bool blur = true;
        bool setAside = false;
        bool drawn = false;
        wxBitmap thumbnail;
    };

private:
    class Model;

    // A check box was ticked or unticked in a row: asks for the same choice a click on
    // the picture makes.
    void Choose(unsigned row, unsigned column, bool ticked);
    void OnSelection(wxDataViewEvent& event);
    // The row as the analysis has it now; false when it shows the same already.
    bool Update(Row& row) const;

    const Session& m_session;
    std::vector<Row> m_rows;
    int m_run = -1;
    wxDataViewCtrl* m_list = nullptr;
    wxObjectDataPtr<Model> m_model;
};
