// The main window's views of the session: the picture, the timeline under it and the
// faces list beside it, laid out in the frame and brought up to date together; under
// the faces list, the check's findings after a save that found any.
#pragma once

#include <wx/wx.h>

#include "document/session.h"

class FacesPanel;
class FindingsPanel;
class ImagePanel;
class Timeline;

class MoviePanels {
public:
    // Builds them in the frame; the picture shows startHint until a movie is open.
    MoviePanels(wxFrame& frame, const Session& session, const wxString& startHint);
    // The list goes first: it is a view of the session, as the picture is.
    ~MoviePanels();
    MoviePanels(const MoviePanels&) = delete;
    MoviePanels& operator=(const MoviePanels&) = delete;

    ImagePanel& Picture() const { return *m_picture; }
    FacesPanel& Faces() const { return *m_faces; }
    FindingsPanel& Findings() const { return *m_findings; }
    Timeline& GetTimeline() const { return *m_timeline; }

    // Shows the session's state again in every view.
    void ShowSession();
    // Shows a step's frame, or only redraws when the analysis ended.
    void ShowStep(bool ended);
    // Marks a track in the picture and on the timeline; -1: none.
    void Highlight(int id);
    // View > Faces: shows or hides the list; the frame grows or shrinks with it.
    void ShowFacesList(bool shown);
    // Shows or hides the findings list under it.
    void ShowFindingsList(bool shown);
    bool FindingsListShown() const;
    // The title readout of the pixel under the pointer.
    wxString TitleReadout() const;

private:
    wxFrame& m_frame;
    ImagePanel* m_picture;  // the frame's children: the toolkit owns them
    Timeline* m_timeline;
    FacesPanel* m_faces;
    FindingsPanel* m_findings;
    wxBoxSizer* m_side;  // the faces list and the findings under it
};
