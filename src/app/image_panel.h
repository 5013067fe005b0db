// The central panel: a view of the session. It shows the latest frame analysed with
// its boxes and sends the user's clicks on it up to the main window, which makes the
// choice in the session.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <wx/wx.h>

#include "document/session.h"
#include "track/track_mark.h"
#include "track_style.h"
#include "view_events.h"

// How the picture shows the frame: with every track's box, as the save will write it,
// or untouched.
enum class PictureView { Boxes, Result, Original };

class ImagePanel : public wxPanel {
public:
    ImagePanel(wxWindow* parent, const Session& session);

    // Shows the session's frame shown (the logo before any), in the view chosen, fitted
    // to the room.
    void ShowCurrentFrame();
    void SetView(PictureView view);
    PictureView View() const { return m_view; }
    // Shows a picture at the given size, as the current frame.
    void ShowPicture(const cv::Mat& picture, cv::Size shown);
    // The picture shown before a movie is open, also the About screen's background.
    void SetLogo(const cv::Mat& logo) { m_logo = logo; }
    void Draw(wxDC& dc);
    // Gives back the painted copies, leaving room for a save's encoder.
    void ReleasePaintBuffers();

    // The largest size the picture may be shown at (what the screen leaves beside the
    // rest of the window); a larger frame is shown scaled down to it. A side of 0 or
    // less: no limit.
    void SetRoom(const wxSize& room);
    // Draws track id's box highlighted (thicker, with a bright outline); -1: none.
    void HighlightTrack(int id);
    int HighlightedTrack() const { return m_highlight; }
    // Marks a box the check found in the saved copy's frame, on that frame whenever it
    // is shown (dashed, in a colour no track has); none: no mark.
    struct FindingMark {
        int frame = 0;
        cv::Rect box;  // in the movie's pixels
    };
    void MarkFinding(const std::optional<FindingMark>& finding);
    const std::optional<FindingMark>& MarkedFinding() const { return m_finding; }
    // The line shown under the logo before a movie is open.
    void SetStartHint(const wxString& hint);
    // A point on the panel as a point of the frame, and the reverse for a frame's box.
    cv::Point PanelToPicture(const wxPoint& point) const;
    cv::Rect PictureToPanel(const cv::Rect& rect) const;

    // What is shown: the frame (or the logo) and the size it is shown at, its own or
    // smaller to fit the room.
    const cv::Mat& Shown() const { return m_image; }
    wxSize ShownSize() const { return wxSize(m_width, m_height); }
    bool ShowsLogo() const { return m_image.data == m_logo.data; }
    const cv::Mat& Logo() const { return m_logo; }

private:
    const Session& m_session;
    cv::Mat m_image;
    int m_width = 0;
    int m_height = 0;
    cv::Mat m_logo;
    wxImage m_bitmapImage;
    cv::Mat m_drawImage;
    cv::Size m_room;
    int m_highlight = -1;
    std::optional<FindingMark> m_finding;
    wxString m_startHint;
    PictureView m_view = PictureView::Boxes;
    // A press of the left button and what dragging from it does: draws a new box, or
    // moves a drawn track's box or one of its edges.
    struct Drag {
        wxPoint from;
        int track = -1;      // the drawn track grabbed, -1: a new box
        cv::Rect box;        // the grabbed box as it was, on the panel
        int edges = 0;       // which of its edges move (Edge bits); all for the whole box
        bool moved = false;  // past the few pixels a click may wander
        wxPoint to;
    };
    std::optional<Drag> m_drag;

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    // A right click asks to switch the blur of the tracks under it, a left click to
    // set them aside or bring them back; a left drag draws or moves a box.
    void OnRightUp(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    // The drawn track's box (or edge) under a point of the panel, as a drag grabs it.
    std::optional<Drag> Grab(const wxPoint& at) const;
    // The box a drag makes, on the panel.
    cv::Rect Dragged(const Drag& drag) const;
    void DrawDrag(wxDC& dc) const;
    // Shows the frame, fitted to the room.
    void ShowFrame(const cv::Mat& frame);
    // A track as drawn: its colour and its box, the blur's margin included, on the panel.
    struct ShownTrack {
        int id;
        const Centroid* track;
        cv::Scalar colour;
        cv::Rect box;
    };
    // The tracks with a face in the frame shown, in ID order; both the outlines and the
    // labels are drawn from it.
    std::vector<ShownTrack> ShownTracks() const;
    // Outlines every track in its state on m_drawImage and labels them on the dc.
    void DrawTrackOutlines();
    void DrawTrackLabels(wxDC& dc);
    void DrawFinding();
    void DrawStartHint(wxDC& dc);
};

// A toolkit image holding its own red-green-blue copy of an 8-bit BGR picture.
wxImage ConvertImage(const cv::Mat& bgr);
