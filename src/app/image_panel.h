// The central panel: owns the open movie and the analysis state, shows the current
// frame with its boxes, takes the user's mask choices and runs the export.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <wx/wx.h>

#include "centroid_tracker.h"
#include "export_pass.h"
#include "movie_reader.h"
#include "shot_change.h"

class MainFrame;

// Track colours, blue-green-red, indexed by track ID modulo 8.
extern const cv::Scalar colors[8];

class ImagePanel : public wxPanel {
public:
    explicit ImagePanel(MainFrame* frame);
    ~ImagePanel() override;

    virtual void OnClose(wxCloseEvent& event);
    virtual void OnPaint(wxPaintEvent& event);
    virtual void OnSize(wxSizeEvent& event);
    virtual void OnSpaceKey(wxKeyEvent& event);
    virtual void OnUnMask(wxMouseEvent& event);
    virtual void OnHide(wxMouseEvent& event);

    void OpenFile(wxString path);
    void GoAhead();
    bool GetAFrame();
    void DetectFaces(cv::Size inputSize);
    void Draw(wxDC& dc);
    // Saves the blurred copy with the preview window, its progress and Escape to stop;
    // the main window's status says how it ended.
    void SaveFile(wxString path);

    // True once the detector network was loaded; without it nothing is analysed.
    bool HasDetector() const { return !m_net.empty(); }

    MainFrame* m_mainFrame;
    int m_frameCount = 0;
    MovieReader m_capture;
    cv::Mat m_image;
    wxImage m_bitmapImage;
    cv::Mat m_drawImage;
    int m_width = 0;
    int m_height = 0;
    double m_confidenceThreshold = 0.4;
    std::vector<Face> m_faces;
    std::vector<float> m_scores;
    cv::dnn::Net m_net;
    CentroidTracker m_tracker;
    ShotChangeDetector m_shots;
    BlurMargin m_blurMargin = BlurMargin::Normal;
    bool m_analysisComplete = false;
    double m_fps = 0.0;
    wxString m_moviePath;
    cv::Mat m_logo;

private:
    // Ends the run: loop stopped, tracks corrected, Save enabled, then the message
    // (an error box when the movie gave nothing to analyse).
    void FinishRun(const wxString& message, bool failed);
    bool m_movieReadable = false;
};

// A toolkit image holding its own red-green-blue copy of an 8-bit BGR picture.
wxImage ConvertImage(const cv::Mat& bgr);

// Label of a drawn track: "ID:%d (%3.0f%%)" through the catalog.
wxString TrackLabel(int id, float score);
