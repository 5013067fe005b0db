#include "movie_panels.h"

#include "faces_panel.h"
#include "file_dialogs.h"
#include "image_panel.h"
#include "timeline.h"

MoviePanels::MoviePanels(wxFrame& frame, const Session& session, const wxString& startHint)
    : m_frame(frame),
      m_picture(new ImagePanel(&frame, session)),
      m_timeline(new Timeline(&frame, session)),
      m_faces(new FacesPanel(&frame, session)) {
    m_picture->SetStartHint(startHint);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    auto* pictureColumn = new wxBoxSizer(wxVERTICAL);
    pictureColumn->Add(m_picture, 0, wxALL, 5);
    // Right under the picture, as wide as it; what the list's height leaves stays below.
    pictureColumn->Add(m_timeline, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    pictureColumn->AddStretchSpacer();
    sizer->Add(pictureColumn, 1, wxEXPAND);
    sizer->Add(m_faces, 0, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 5);
    frame.SetSizer(sizer);
}

MoviePanels::~MoviePanels() {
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
    m_frame.GetSizer()->Show(m_faces, shown);
    m_frame.Layout();
    m_frame.Fit();
}

wxString MoviePanels::TitleReadout() const {
    const wxPoint pointer = m_picture->ScreenToClient(wxGetMousePosition());
    const cv::Point pixel = m_picture->PanelToPicture(pointer);
    const cv::Size picture = m_picture->Shown().size();
    return FormatTitleReadout(wxPoint(pixel.x, pixel.y), wxSize(picture.width, picture.height));
}
