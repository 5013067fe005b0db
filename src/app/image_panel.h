// The central panel: a view of the analysis. It shows the current frame with its
// boxes, turns the user's clicks into mask choices and runs the export; the main
// window decides when the analysis runs.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <wx/wx.h>

#include "analysis.h"
#include "export_pass.h"
#include "track_colour.h"

// Sent up to the main window after every step of the analysis: GetInt() is the
// StepResult::Kind, GetExtraLong() the new track's ID, GetString() the detector's message.
wxDECLARE_EVENT(EVT_ANALYSIS_STEP, wxCommandEvent);
// Sent up to the main window when the user asks to run or pause the analysis (Space).
wxDECLARE_EVENT(EVT_TOGGLE_RUN, wxCommandEvent);
// Sent up to the main window after a click on the picture, which may have changed the
// user's choices for the tracks under it.
wxDECLARE_EVENT(EVT_TRACK_CHOICE, wxCommandEvent);

class ImagePanel : public wxPanel {
public:
    explicit ImagePanel(wxWindow* parent);

    // Opens a movie, ending any run under way, and analyses its first frame.
    void OpenFile(const wxString& path);
    // Analyses the next frame and shows it; does nothing once the analysis is complete.
    void GoAhead();
    void Draw(wxDC& dc);
    // How a save ended, for the main window's status.
    enum class SaveOutcome { Saved, Cancelled, Failed };
    // Saves the blurred copy with the preview window (paced by each frame's time, or as
    // fast as it goes), its progress and Escape to stop; errors are shown in a box.
    SaveOutcome SaveFile(const wxString& path, bool atMovieSpeed = true);

    // The smallest face, in pixels wide, the next movie opened is analysed for (0: the
    // default for its size); the networks are loaded again for it then.
    void SetSmallestFace(int pixels);
    int SmallestFace() const { return m_smallestFace; }

    // True once the detector network was loaded; without it nothing is analysed.
    bool HasDetector() const { return m_analysis.HasDetector(); }
    bool AnalysisComplete() const { return m_analysis.Complete(); }
    int FramesAnalysed() const { return m_analysis.FrameIndex(); }

    // The largest size the picture may be shown at (what the screen leaves beside the
    // rest of the window); a larger frame is shown scaled down to it. A side of 0 or
    // less: no limit.
    void SetRoom(const wxSize& room);
    // Draws track id's box highlighted (thicker, with a bright outline); -1: none.
    void HighlightTrack(int id);
    int HighlightedTrack() const { return m_highlight; }
    // The line shown under the logo before a movie is open.
    void SetStartHint(const wxString& hint);
    // A point on the panel as a point of the frame, and the reverse for a frame's box.
    cv::Point PanelToPicture(const wxPoint& point) const;
    cv::Rect PictureToPanel(const cv::Rect& rect) const;

    Analysis m_analysis;
    // What is shown: the latest frame analysed (the logo before any), and the size it is
    // shown at: its own, or smaller to fit the room.
    cv::Mat m_image;
    int m_width = 0;
    int m_height = 0;
    BlurMargin m_blurMargin = BlurMargin::Normal;
    // The movie as the user chose it and the rate it claims, for the export.
    wxString m_moviePath;
    double m_fps = 0.0;
    cv::Mat m_logo;
    wxImage m_bitmapImage;
    cv::Mat m_drawImage;

private:
    bool m_detectorReleased = false;  // a save gave the networks back until the next Open
    int m_smallestFace = 0;
    cv::Size m_room;
    int m_highlight = -1;
    wxString m_startHint;
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnSpaceKey(wxKeyEvent& event);
    void OnUnMask(wxMouseEvent& event);
    void OnHide(wxMouseEvent& event);
    void TellChoice();
    void LoadDetector();
    // Shows the frame the step analysed and tells the main window what happened.
    void Report(const StepResult& result);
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
    void DrawStartHint(wxDC& dc);
};

// A toolkit image holding its own red-green-blue copy of an 8-bit BGR picture.
wxImage ConvertImage(const cv::Mat& bgr);

// Label of a drawn track: "ID:%d (%3.0f%%)" through the catalog.
wxString TrackLabel(int id, float score);

// How a track is shown: what the user chose for it.
enum class TrackMark {
    Blurred,     // coloured box: blurred on export
    NotBlurred,  // thin dashed outline: the user unmasked it
    SetAside,    // faint dotted outline: the user set it aside
};
TrackMark MarkOf(const Centroid& track);
// The label of a track in its state: TrackLabel for a blurred one, else its ID and state.
wxString TrackStateLabel(int id, const Centroid& track);
