/*
 * Creates the session's views as children of the frame, lays them out with nested sizers and
 * passes changes on to the views concerned. The picture and timeline share the left column, which
 * takes any spare width. The two lists share m_side, and showing or hiding either goes through
 * that sizer, so a hidden one takes no room.
 */
#include "movie_panels.h"

#include "faces_panel.h"
#include "file_dialogs.h"
#include "image_panel.h"
#include "saved_check.h"
#include "timeline.h"

MoviePanels::MoviePanels(wxFrame& frame, const Session& session, const wxString& startHint)
    : m_frame(frame),
      m_picture(new ImagePanel(&frame, session)),
      m_timeline(new Timeline(&frame, session)),
      m_faces(new FacesPanel(&frame, session)),
      m_findings(new FindingsPanel(&frame)),
      m_side(new wxBoxSizer(wxVERTICAL)) {
    m_picture->SetStartHint(startHint);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    auto* pictureColumn = new wxBoxSizer(wxVERTICAL);
    pictureColumn->Add(m_picture, 0, wxALL, 5);
    // Right under the picture, as wide as it; what the list's height leaves stays below.
    pictureColumn->Add(m_timeline, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    pictureColumn->AddStretchSpacer();
    sizer->Add(pictureColumn, 1, wxEXPAND);
    m_side->Add(m_faces, 1, wxEXPAND | wxTOP | wxBOTTOM, 5);
    m_side->Add(m_findings, 1, wxEXPAND | wxBOTTOM, 5);
    // The findings start hidden, which leaves the column's whole height to the faces list.
    m_side->Hide(m_findings);
    sizer->Add(m_side, 0, wxEXPAND | wxRIGHT, 5);
    frame.SetSizer(sizer);
}

MoviePanels::~MoviePanels() {
    // Deleting a child window also removes it from its parent, so the frame does not delete these
    // again.
    delete m_findings;
    delete m_faces;
    delete m_picture;
}

void MoviePanels::ShowSession() {
    m_picture->ShowCurrentFrame();
    m_timeline->ShowSession();
    m_faces->Sync();
}

void MoviePanels::ShowStep(bool ended) {
    if (!ended) {
        m_picture->ShowCurrentFrame();
    } else {
        m_picture->Refresh(true);
    }
    m_timeline->ShowSession();
    m_faces->Sync();
}

void MoviePanels::Highlight(int id) {
    m_picture->HighlightTrack(id);
    m_timeline->HighlightTrack(id);
}

void MoviePanels::ShowFacesList(bool shown) {
    m_side->Show(m_faces, shown);
    m_frame.Layout();
    m_frame.Fit();
}

void MoviePanels::ShowFindingsList(bool shown) {
    m_side->Show(m_findings, shown);
    // Unlike ShowFacesList, this does not refit the frame: its size stays and the lists divide the
    // height between them.
    m_frame.Layout();
}

bool MoviePanels::FindingsListShown() const {
    return m_findings->IsShown();
}

wxString MoviePanels::TitleReadout() const {
    // The mouse position is in screen coordinates, so it is made relative to the panel before
    // being mapped to a pixel of the picture.
    const wxPoint pointer = m_picture->ScreenToClient(wxGetMousePosition());
    const cv::Point pixel = m_picture->PanelToPicture(pointer);
    const cv::Size picture = m_picture->Shown().size();
    return FormatTitleReadout(wxPoint(pixel.x, pixel.y), wxSize(picture.width, picture.height));
}
