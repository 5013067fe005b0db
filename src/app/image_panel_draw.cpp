// Painting the current frame with a box and label for every masked face in view.
#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "image_panel.h"
#include "utilities.h"

const cv::Scalar colors[8] = {
    cv::Scalar(255, 0, 0, 0), cv::Scalar(255, 128, 0, 0), cv::Scalar(255, 255, 0, 0),
    cv::Scalar(0, 255, 0, 0), cv::Scalar(0, 128, 255, 0), cv::Scalar(0, 255, 255, 0),
    cv::Scalar(0, 0, 255, 0), cv::Scalar(255, 0, 255, 0),
};

wxImage ConvertImage(const cv::Mat& bgr) {
    // Every frame is painted, so the colour conversion writes straight into the buffer
    // that the toolkit image takes over (it frees it with free()).
    auto* data = static_cast<unsigned char*>(malloc(bgr.total() * 3));
    if (!data) {
        return wxImage();
    }
    cv::Mat rgb(bgr.size(), CV_8UC3, data);
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return wxImage(bgr.cols, bgr.rows, data, false);
}

wxString TrackLabel(int id, float score) {
    const float percent = score * 100.0f;
    return wxString::Format(_("ID:%d (%3.0f%%)"), id, static_cast<double>(percent));
}

void ImagePanel::OnPaint(wxPaintEvent& event) {
    wxPaintDC dc(this);
    Draw(dc);
    event.Skip();
}

void ImagePanel::OnSize(wxSizeEvent& event) {
    Refresh(true);
    event.Skip();
}

void ImagePanel::Draw(wxDC& dc) {
    if (!dc.IsOk()) {
        return;
    }
    if (m_image.empty()) {
        if (m_width <= 0 || m_height <= 0) {
            return;  // nothing to show, and the toolkit has no empty bitmap
        }
        m_bitmapImage = wxImage(m_width, m_height, true);
    } else {
        m_drawImage = m_image.clone();
        const cv::Rect picture(0, 0, m_width, m_height);
        int k = 0;
        for (const auto& [id, track] : m_analysis.Tracks()) {
            const cv::Scalar& colour = colors[k % 8];
            ++k;
            if (!track.m_mask || track.m_hide || track.m_deregistered ||
                track.m_rect.width * track.m_rect.height == 0) {
                continue;
            }
            // A track the detector lost for a few frames is still blurred where its face
            // went on moving, and shown there; the box includes the blur's margin.
            const bool held = track.m_disappeared != 0;
            const cv::Rect face =
                held ? CarriedBox(track, track.m_disappeared, picture.size()) : track.m_rect;
            if (held && face.empty()) {
                continue;
            }
            const cv::Rect box = WithMargin(face, m_blurMargin, picture.size());
            if (!box.empty()) {
                cv::rectangle(m_drawImage, box, colour, id == m_highlightedTrack ? 5 : 2,
                              cv::LINE_8, 0);
            }
            // utf8_str() may point into the string's own buffer, so the string must
            // outlive the text's use.
            const wxString label = TrackLabel(id, track.m_score);
            const wxScopedCharBuffer text = label.utf8_str();
            cv::putText(m_drawImage, text.data() ? text.data() : "",
                        held ? RectCentre(face) : track.m_centroid, cv::FONT_HERSHEY_SIMPLEX, 0.5,
                        colour, 2, cv::LINE_8, false);
        }
        // A same-size resize would only copy the picture.
        const cv::Size size(m_width, m_height);
        cv::Mat shown = m_drawImage;
        if (shown.size() != size) {
            cv::resize(m_drawImage, shown, size, 0, 0, cv::INTER_LINEAR);
        }
        m_bitmapImage = ConvertImage(shown);
    }
    if (m_bitmapImage.IsOk()) {
        dc.DrawBitmap(wxBitmap(m_bitmapImage), 0, 0, false);
    }
}
