// The label painted beside a track reads as the track's label text.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <wx/dcmemory.h>

#include "gui_harness.h"
#include "image_panel.h"
#include "veloram.h"

TEST(TrackLabelDrawing, PaintedLabelIsTheTrackLabel) {
    MainFrame* frame = MakeMainFrame();
    ImagePanel* panel = frame->m_imagePanel;
    const cv::Scalar grey(128, 128, 128);
    panel->m_image = cv::Mat(200, 300, CV_8UC3, grey);
    panel->m_width = 300;
    panel->m_height = 200;
    panel->m_analysis.Tracker().m_currentFrame = 0;
    const int id = panel->m_analysis.Tracker().Register(Detection{cv::Rect(40, 60, 80, 90), 0.87f});
    const Centroid& track = panel->m_analysis.Tracker().m_objects[id];

    wxBitmap bitmap(300, 200, 24);
    {
        wxMemoryDC dc(bitmap);
        panel->Draw(dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    const cv::Mat rgb(image.GetHeight(), image.GetWidth(), CV_8UC3, image.GetData());
    cv::Mat painted;
    cv::cvtColor(rgb, painted, cv::COLOR_RGB2BGR);

    // The same picture drawn by hand, with the text the label must read.
    cv::Mat expected(200, 300, CV_8UC3, grey);
    // The box is drawn where the export blurs: the face grown by the blur's margin.
    cv::rectangle(expected, WithMargin(track.m_rect, panel->m_blurMargin, cv::Size(300, 200)),
                  colors[id % 8], 2, cv::LINE_8, 0);
    cv::putText(expected, "ID:0 ( 87%)", track.m_centroid, cv::FONT_HERSHEY_SIMPLEX, 0.5,
                colors[id % 8], 2, cv::LINE_8, false);
    EXPECT_EQ(cv::norm(painted, expected, cv::NORM_INF), 0.0);

    frame->Destroy();
    Pump(50);
}
