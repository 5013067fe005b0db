#include "image_panel.h"

#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "bundle.h"
#include "detection_pipeline.h"
#include "encryption_key.h"
#include "face_network.h"
#include "picture_fit.h"

wxDEFINE_EVENT(EVT_ANALYSIS_STEP, wxCommandEvent);
wxDEFINE_EVENT(EVT_TOGGLE_RUN, wxCommandEvent);
wxDEFINE_EVENT(EVT_TRACK_CHOICE, wxCommandEvent);

ImagePanel::ImagePanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(480, 480), wxTAB_TRAVERSAL, "panel") {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
        wxInitAllImageHandlers();
    }
    LoadDetector();

    const char* logoPath = GetBundleFilePath("veloram_logo", "png");
    m_logo = cv::imread(logoPath ? logoPath : "", cv::IMREAD_COLOR);
    m_image = m_logo;
    m_width = m_logo.cols;
    m_height = m_logo.rows;

    CentreOnParent(wxBOTH);

    Bind(wxEVT_PAINT, &ImagePanel::OnPaint, this);
    Bind(wxEVT_SIZE, &ImagePanel::OnSize, this);
    Bind(wxEVT_RIGHT_UP, &ImagePanel::OnUnMask, this);
    Bind(wxEVT_LEFT_UP, &ImagePanel::OnHide, this);
    Bind(wxEVT_KEY_DOWN, &ImagePanel::OnSpaceKey, this);

    SetSize(wxSize(m_width, m_height));
    SetSizeHints(GetSize());  // so the window's layout keeps the whole logo in view
    Refresh(true);
}

void ImagePanel::LoadDetector() {
    // One network per worker: frames are detected ahead, several at once.
    const DetectorSetting setting = ChooseDetectorSetting(std::thread::hardware_concurrency());
    try {
        const char* archive = GetBundleFilePath("rsrc", "dat");
        if (!archive) {
            throw std::runtime_error("the model archive rsrc.dat is missing");
        }
        std::vector<FaceDetection> detections;
        for (int n = 0; n < setting.networks; ++n) {
            detections.push_back(NetworkDetection(LoadFaceNetwork(archive, GetEncryptionKey()),
                                                  Analysis::kConfidenceThreshold, m_smallestFace));
        }
        m_analysis.SetDetections(std::move(detections), setting.threadsPerNetwork);
    } catch (const std::exception& error) {
        // Analysing without a detector would export every face visible, so the user is
        // told now and no movie is analysed later.
        wxMessageBox(wxString::Format(_("The face detector could not be loaded: %s"),
                                      wxString::FromUTF8(error.what())),
                     "Warning", wxOK);
    }
}

void ImagePanel::SetSmallestFace(int pixels) {
    if (pixels != m_smallestFace) {
        m_smallestFace = pixels;
        m_detectorReleased = true;
    }
}

void ImagePanel::OpenFile(const wxString& path) {
    if (m_detectorReleased) {
        m_detectorReleased = false;
        LoadDetector();
    }
    const wxScopedCharBuffer utf8 = path.utf8_str();
    m_analysis.Open(utf8.data() ? std::string(utf8.data(), utf8.length()) : "");
    m_moviePath = path;
    m_fps = m_analysis.Fps();
    m_highlight = -1;

    GoAhead();
    Layout();
    Refresh(true);
}

void ImagePanel::GoAhead() {
    if (m_analysis.Complete()) {
        return;
    }
    const StepResult result = m_analysis.Step();
    if (!result.Ends()) {
        ShowFrame(m_analysis.Frame());
    }
    Refresh(true);
    Report(result);
}

void ImagePanel::ShowFrame(const cv::Mat& frame) {
    m_image = frame;
    const bool limited = m_room.width > 0 && m_room.height > 0;
    const cv::Size shown = limited ? FitPicture(m_image.size(), m_room) : m_image.size();
    m_width = shown.width;
    m_height = shown.height;
    SetSize(wxSize(m_width, m_height));
    SetSizeHints(GetSize());
}

void ImagePanel::SetRoom(const wxSize& room) {
    m_room = cv::Size(room.GetWidth(), room.GetHeight());
}

void ImagePanel::HighlightTrack(int id) {
    if (id != m_highlight) {
        m_highlight = id;
        Refresh(false);
    }
}

void ImagePanel::SetStartHint(const wxString& hint) {
    m_startHint = hint;
    Refresh(false);
}

cv::Point ImagePanel::PanelToPicture(const wxPoint& point) const {
    return ShownToPicture(cv::Point(point.x, point.y), m_image.size(), cv::Size(m_width, m_height));
}

cv::Rect ImagePanel::PictureToPanel(const cv::Rect& rect) const {
    return PictureToShown(rect, m_image.size(), cv::Size(m_width, m_height));
}

void ImagePanel::Report(const StepResult& result) {
    wxCommandEvent event(EVT_ANALYSIS_STEP, GetId());
    event.SetEventObject(this);
    event.SetInt(static_cast<int>(result.kind));
    event.SetExtraLong(result.newTrack);
    event.SetString(wxString::FromUTF8(result.error));
    ProcessWindowEvent(event);
}

void ImagePanel::OnSpaceKey(wxKeyEvent& event) {
    const wxString space = _(" ");
    if (space.length() == 1 && static_cast<int>(space[0].GetValue()) == event.GetKeyCode()) {
        wxCommandEvent toggle(EVT_TOGGLE_RUN, GetId());
        toggle.SetEventObject(this);
        ProcessWindowEvent(toggle);
    }
    event.Skip();
}

void ImagePanel::OnUnMask(wxMouseEvent& event) {
    m_analysis.ToggleBlurAt(PanelToPicture(event.GetPosition()));
    Refresh(true);
    TellChoice();
}

void ImagePanel::OnHide(wxMouseEvent& event) {
    m_analysis.ToggleSetAsideAt(PanelToPicture(event.GetPosition()));
    Refresh(true);
    TellChoice();
}

void ImagePanel::TellChoice() {
    wxCommandEvent choice(EVT_TRACK_CHOICE, GetId());
    choice.SetEventObject(this);
    ProcessWindowEvent(choice);
}
