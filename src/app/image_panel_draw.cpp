// Painting the current frame with every track in view: its outline in the state the
// user chose for it, and its label.
#include <algorithm>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "image_panel.h"
#include "common/picture_fit.h"
#include "common/utilities.h"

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

void ImagePanel::OnPaint(wxPaintEvent& event) {
    wxPaintDC dc(this);
    Draw(dc);
    event.Skip();
}

void ImagePanel::OnSize(wxSizeEvent& event) {
    Refresh(true);
    event.Skip();
}

namespace {

// An outline of `on` pixels drawn, `off` skipped, walked round the rectangle; faint
// pixels are half the colour, half the picture. Thicker lines step inwards.
void DrawBrokenOutline(cv::Mat& image, const cv::Rect& box, const cv::Scalar& colour, int on,
                       int off, int thickness, bool faint) {
    const cv::Rect inside(0, 0, image.cols, image.rows);
    const cv::Vec3b ink(static_cast<uchar>(colour[0]), static_cast<uchar>(colour[1]),
                        static_cast<uchar>(colour[2]));
    for (int inset = 0; inset < thickness; ++inset) {
        const int x0 = box.x + inset, y0 = box.y + inset;
        const int x1 = box.x + box.width - 1 - inset, y1 = box.y + box.height - 1 - inset;
        if (x1 < x0 || y1 < y0) {
            return;
        }
        int step = 0;
        auto put = [&](int x, int y) {
            if (step++ % (on + off) < on && inside.contains(cv::Point(x, y))) {
                cv::Vec3b& pixel = image.at<cv::Vec3b>(y, x);
                pixel = faint ? cv::Vec3b((pixel[0] + ink[0]) / 2, (pixel[1] + ink[1]) / 2,
                                          (pixel[2] + ink[2]) / 2)
                              : ink;
            }
        };
        for (int x = x0; x < x1; ++x) put(x, y0);
        for (int y = y0; y < y1; ++y) put(x1, y);
        for (int x = x1; x > x0; --x) put(x, y1);
        for (int y = y1; y > y0; --y) put(x0, y);
        if (x0 == x1 && y0 == y1) put(x0, y0);
    }
}

// A text on a strip of its own, so it reads on any footage.
void DrawStrip(wxDC& dc, const wxString& text, const cv::Rect& strip, const wxColour& back,
               const wxColour& ink, int pad) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(back));
    dc.DrawRectangle(strip.x, strip.y, strip.width, strip.height);
    dc.SetTextForeground(ink);
    dc.DrawText(text, strip.x + pad, strip.y + pad);
}

constexpr int kLabelPad = 2;
const cv::Scalar kFindingColour(180, 105, 255);  // BGR: hot pink
const wxColour kDarkStrip(24, 24, 24);

}  // namespace

std::vector<ImagePanel::ShownTrack> ImagePanel::ShownTracks() const {
    const cv::Size picture = m_image.size();
    std::vector<ShownTrack> shown;
    if (m_view != PictureView::Boxes || ShowsLogo()) {
        return shown;
    }
    for (const auto& [id, track] : m_session.View().Tracks()) {
        const cv::Scalar& colour = TrackColour(id);
        // A face's box includes the blur's margin: where the export blurs. A drawn box
        // is shown as drawn, so its edges can be taken where the user put them.
        const cv::Rect box = m_session.BoxDrawn(track, picture);
        if (box.empty()) {
            continue;
        }
        shown.push_back({id, &track, colour, PictureToPanel(box)});
    }
    return shown;
}

void ImagePanel::DrawTrackOutlines() {
    for (const auto& [id, track, colour, box] : ShownTracks()) {
        if (box.empty()) {
            continue;
        }
        const bool highlighted = id == m_highlight;
        if (highlighted) {
            const cv::Rect halo(box.x - 4, box.y - 4, box.width + 8, box.height + 8);
            cv::rectangle(m_drawImage, halo, cv::Scalar(255, 255, 255), 2, cv::LINE_8, 0);
        }
        switch (MarkOf(*track)) {
        case TrackMark::Blurred:
            cv::rectangle(m_drawImage, box, colour, 2, cv::LINE_8, 0);
            if (highlighted) {  // thicker inwards, the face's edge stays where it was
                const cv::Rect inner(box.x + 2, box.y + 2, box.width - 4, box.height - 4);
                cv::rectangle(m_drawImage, inner, colour, 2, cv::LINE_8, 0);
            }
            break;
        case TrackMark::NotBlurred:
            DrawBrokenOutline(m_drawImage, box, colour, 6, 4, highlighted ? 3 : 1, false);
            break;
        case TrackMark::SetAside:
            DrawBrokenOutline(m_drawImage, box, colour, 1, 3, highlighted ? 3 : 1, true);
            break;
        }
    }
}

void ImagePanel::DrawTrackLabels(wxDC& dc) {
    const cv::Size shown(m_width, m_height);
    dc.SetFont(GetFont());
    for (const auto& [id, track, colour, box] : ShownTracks()) {
        const wxString label = TrackStateLabel(id, *track);
        const wxSize text = dc.GetTextExtent(label);
        const cv::Rect strip =
            PlaceLabel(cv::Size(text.GetWidth() + 2 * kLabelPad, text.GetHeight() + 2 * kLabelPad),
                       box, shown);
        switch (MarkOf(*track)) {
        case TrackMark::Blurred:
            DrawStrip(dc, label, strip, TrackColourOf(id), TextColourOn(id), kLabelPad);
            break;
        case TrackMark::NotBlurred:
            DrawStrip(dc, label, strip, kDarkStrip, *wxWHITE, kLabelPad);
            break;
        case TrackMark::SetAside:
            DrawStrip(dc, label, strip, kDarkStrip, wxColour(170, 170, 170), kLabelPad);
            break;
        }
    }
}

void ImagePanel::DrawFinding() {
    if (!m_finding || ShowsLogo() || m_session.Playhead() != m_finding->frame) {
        return;
    }
    // Pink dashes over a dark line: no track is drawn so, and it shows on any footage.
    const cv::Rect box = PictureToPanel(m_finding->box);
    DrawBrokenOutline(m_drawImage, box, cv::Scalar(20, 20, 20), 1, 0, 3, false);
    DrawBrokenOutline(m_drawImage, box, kFindingColour, 8, 5, 3, false);
}

void ImagePanel::DrawStartHint(wxDC& dc) {
    if (m_startHint.empty()) {
        return;
    }
    dc.SetFont(GetFont());
    const wxSize text = dc.GetTextExtent(m_startHint);
    const int pad = 6;
    const cv::Size strip(text.GetWidth() + 2 * pad, text.GetHeight() + 2 * pad);
    // Centred at the bottom of the logo, under its name.
    const cv::Rect place(std::max(0, (m_width - strip.width) / 2),
                         std::max(0, m_height - strip.height - 4), strip.width, strip.height);
    DrawStrip(dc, m_startHint, place, kDarkStrip, *wxWHITE, pad);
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
        dc.DrawBitmap(wxBitmap(m_bitmapImage), 0, 0, false);
        return;
    }
    // The outlines are drawn on the picture as shown, so they keep their width at any
    // scale; a same-size resize would only copy the picture.
    const cv::Size shown(m_width, m_height);
    if (m_image.size() == shown) {
        m_drawImage = m_image.clone();
    } else {
        cv::resize(m_image, m_drawImage, shown, 0, 0, cv::INTER_AREA);
    }
    DrawTrackOutlines();
    DrawFinding();
    m_bitmapImage = ConvertImage(m_drawImage);
    if (!m_bitmapImage.IsOk()) {
        return;
    }
    dc.DrawBitmap(wxBitmap(m_bitmapImage), 0, 0, false);
    // Labels are the toolkit's text, so every language's letters show.
    DrawTrackLabels(dc);
    if (ShowsLogo()) {
        DrawStartHint(dc);
    }
    DrawDrag(dc);
}
