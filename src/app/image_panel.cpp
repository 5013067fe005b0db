/*
 * Holds what the panel shows, a picture and the size it is shown at, and turns session changes
 * into repaints. Frames go through ShowFrame, which fits them to the room, then ShowPicture, which
 * resizes the panel to match. Painting and both coordinate conversions read that same picture and
 * size, so clicks land on the pixels drawn.
 */
#include "image_panel.h"

#include <opencv2/imgcodecs.hpp>

#include "bundle.h"
#include "common/picture_fit.h"

ImagePanel::ImagePanel(wxWindow* parent, const Session& session)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(480, 480), wxTAB_TRAVERSAL, "panel"),
      m_session(session) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
        wxInitAllImageHandlers();
    }
    const char* logoPath = GetBundleFilePath("veloram_logo", "png");
    m_logo = cv::imread(logoPath ? logoPath : "", cv::IMREAD_COLOR);
    // Shares the logo's pixels instead of cloning them: ShowsLogo compares the data pointers. An
    // unreadable logo gives an empty matrix and a size of 0 by 0, for which Draw paints nothing.
    m_image = m_logo;
    m_width = m_logo.cols;
    m_height = m_logo.rows;

    CentreOnParent(wxBOTH);

    Bind(wxEVT_PAINT, &ImagePanel::OnPaint, this);
    Bind(wxEVT_SIZE, &ImagePanel::OnSize, this);
    Bind(wxEVT_RIGHT_UP, &ImagePanel::OnRightUp, this);
    Bind(wxEVT_LEFT_DOWN, &ImagePanel::OnLeftDown, this);
    Bind(wxEVT_MOTION, &ImagePanel::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &ImagePanel::OnLeftUp, this);

    SetSize(wxSize(m_width, m_height));
    SetSizeHints(GetSize());  // so the window's layout keeps the whole logo in view
    Refresh(true);
}

// With no frame yet, the picture and size stay as they were and only a repaint is asked for.
void ImagePanel::ShowCurrentFrame() {
    const cv::Mat& frame = m_session.ShownFrame();
    if (!frame.empty()) {
        ShowFrame(m_view == PictureView::Result ? m_session.ResultFrame() : frame);
    }
    Refresh(true);
}

// The mark is kept whatever frame is shown; DrawFinding compares its frame with the playhead at
// each paint.
void ImagePanel::MarkFinding(const std::optional<FindingMark>& finding) {
    m_finding = finding;
    Refresh(false);
}

void ImagePanel::SetView(PictureView view) {
    if (view != m_view) {
        m_view = view;
        ShowCurrentFrame();
    }
}

void ImagePanel::ShowFrame(const cv::Mat& frame) {
    const bool limited = m_room.width > 0 && m_room.height > 0;
    ShowPicture(frame, limited ? FitPicture(frame.size(), m_room) : frame.size());
}

void ImagePanel::ShowPicture(const cv::Mat& picture, cv::Size shown) {
    m_image = picture;
    m_width = shown.width;
    m_height = shown.height;
    SetSize(wxSize(m_width, m_height));
    SetSizeHints(GetSize());
}

// Draw rebuilds both buffers from m_image, so dropping them loses nothing.
void ImagePanel::ReleasePaintBuffers() {
    m_drawImage.release();
    m_bitmapImage = wxImage();
}

// Only stores the limit; the picture is refitted at the next ShowFrame.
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
