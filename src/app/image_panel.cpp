#include "image_panel.h"

#include <exception>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>

#include "analysis_step.h"
#include "bundle.h"
#include "encryption_key.h"
#include "face_detector.h"
#include "face_network.h"
#include "veloram.h"

ImagePanel::ImagePanel(MainFrame* frame)
    : wxPanel(frame, wxID_ANY, wxDefaultPosition, wxSize(480, 480), wxTAB_TRAVERSAL, "panel"),
      m_mainFrame(frame)
{
    m_tracker._init();
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
        wxInitAllImageHandlers();
    }

    try {
        const char* archive = GetBundleFilePath("rsrc", "dat");
        if (!archive) {
            throw std::runtime_error("the model archive rsrc.dat is missing");
        }
        m_net = LoadFaceNetwork(archive, GetEncryptionKey());
    } catch (const std::exception& error) {
        // Analysing without a detector would export every face visible, so the user is
        // told now and no movie is analysed later.
        wxMessageBox(wxString::Format(_("The face detector could not be loaded: %s"),
                                      wxString::FromUTF8(error.what())),
                     "Warning", wxOK);
    }

    const char* logoPath = GetBundleFilePath("veloram_logo", "png");
    m_logo = cv::imread(logoPath ? logoPath : "", cv::IMREAD_COLOR);
    m_image = m_logo;
    m_width = m_logo.cols;
    m_height = m_logo.rows;

    CentreOnParent(wxBOTH);

    Bind(wxEVT_CLOSE_WINDOW, &ImagePanel::OnClose, this);
    Bind(wxEVT_PAINT, &ImagePanel::OnPaint, this);
    Bind(wxEVT_SIZE, &ImagePanel::OnSize, this);
    Bind(wxEVT_RIGHT_UP, &ImagePanel::OnUnMask, this);
    Bind(wxEVT_LEFT_UP, &ImagePanel::OnHide, this);
    Bind(wxEVT_KEY_DOWN, &ImagePanel::OnSpaceKey, this);

    SetSize(wxSize(m_width, m_height));
    SetSizeHints(GetSize());  // so the window's layout keeps the whole logo in view
    Refresh(true);
}

ImagePanel::~ImagePanel()
{
    Unbind(wxEVT_CLOSE_WINDOW, &ImagePanel::OnClose, this);
    Unbind(wxEVT_PAINT, &ImagePanel::OnPaint, this);
    Unbind(wxEVT_SIZE, &ImagePanel::OnSize, this);
    Unbind(wxEVT_RIGHT_UP, &ImagePanel::OnUnMask, this);
    Unbind(wxEVT_LEFT_UP, &ImagePanel::OnHide, this);
    Unbind(wxEVT_KEY_DOWN, &ImagePanel::OnSpaceKey, this);
}

void ImagePanel::OnClose(wxCloseEvent& event)
{
    event.Skip();
}

void ImagePanel::OpenFile(wxString path)
{
    m_tracker.Reset();
    m_frameCount = 0;
    m_analysisComplete = false;

    const wxScopedCharBuffer utf8 = path.utf8_str();
    const std::string moviePath = utf8.data() ? std::string(utf8.data(), utf8.length()) : "";
    m_shots.Reset();
    m_movieReadable = HasDetector() && m_capture.Open(moviePath);
    m_moviePath = path;
    m_fps = m_capture.Fps();

    GoAhead();
    Layout();
    Refresh(true);
}

void ImagePanel::GoAhead()
{
    if (m_analysisComplete) {
        return;
    }
    if (GetAFrame()) {
        m_faces.clear();
        m_scores.clear();
        try {
            DetectFacesInFrame(m_net, m_image, m_frameCount, m_confidenceThreshold, m_faces,
                               m_scores);
        } catch (const std::exception& error) {
            // The frame still counts, so later frames keep their indices and the export
            // blurs the right ones; the loop stops and the user is told.
            m_faces.clear();
            m_scores.clear();
            m_mainFrame->m_processLoop = false;
            wxMessageBox(wxString::Format(_("The face detector failed on this frame: %s"),
                                          wxString::FromUTF8(error.what())),
                         _("Error"), wxOK | wxICON_ERROR);
        }
        FollowFaces(m_frameCount, m_image, m_faces, m_scores, m_shots, m_tracker);
        if (m_tracker.m_newObject && m_mainFrame->m_stopAtNewDetect) {
            m_mainFrame->m_processLoop = false;
        }
        ++m_frameCount;
    } else if (!HasDetector()) {
        FinishRun(_("Veloram cannot analyse movies without its face detector."), true);
    } else if (m_frameCount == 0 && !m_moviePath.empty()) {
        // A movie that yields no frame at all was never analysed: not a success.
        FinishRun(wxString::Format(_("The movie could not be read: %s"), m_moviePath), true);
    } else {
        FinishRun(_("Finish the process"), false);
    }
    Refresh(true);
}

void ImagePanel::FinishRun(const wxString& message, bool failed)
{
    m_mainFrame->m_processLoop = false;
    m_tracker.Correction(cv::Size(m_width, m_height));
    m_analysisComplete = true;
    m_mainFrame->SetProcessComplete(true);
    if (failed) {
        wxMessageBox(message, _("Error"), wxOK | wxICON_ERROR);
    } else {
        wxMessageBox(message, _("Confirm"), wxOK);
    }
}

bool ImagePanel::GetAFrame()
{
    if (!m_movieReadable) {
        return false;
    }
    cv::Mat frame;
    if (!m_capture.Read(frame)) {
        return false;  // the last frame (or the logo) stays on screen
    }
    m_image = frame;
    m_width = m_image.cols;
    m_height = m_image.rows;
    SetSize(wxSize(m_width, m_height));
    SetSizeHints(GetSize());
    return true;
}

void ImagePanel::DetectFaces(cv::Size inputSize)
{
    DetectFacesWith(m_net, m_image, inputSize, m_confidenceThreshold, m_faces, m_scores);
}

void ImagePanel::OnSpaceKey(wxKeyEvent& event)
{
    const wxString space = _(" ");
    if (space.length() == 1 && static_cast<int>(space[0].GetValue()) == event.GetKeyCode()) {
        m_mainFrame->activateProcessLoop();
    }
    event.Skip();
}

void ImagePanel::OnUnMask(wxMouseEvent& event)
{
    const cv::Point point(event.GetX(), event.GetY());
    for (auto& [id, track] : m_tracker.m_objects) {
        if (track.m_rect.contains(point) && !track.m_hide) {
            track.m_mask = !track.m_mask;
        }
    }
    Refresh(true);
}

void ImagePanel::OnHide(wxMouseEvent& event)
{
    const cv::Point point(event.GetX(), event.GetY());
    for (auto& [id, track] : m_tracker.m_objects) {
        if (track.m_rect.contains(point)) {
            track.m_hide = !track.m_hide;
        }
    }
    Refresh(true);
}
