// Export: re-read the movie, blur the chosen faces, write it with the source's sound.
#include <stdexcept>
#include <string>

#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <wx/filename.h>

#include "export_pass.h"
#include "image_panel.h"
#include "multiplex.h"

namespace {
std::string Utf8(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return utf8.data() ? std::string(utf8.data(), utf8.length()) : std::string();
}
}  // namespace

void ImagePanel::SaveFile(wxString path)
{
    try {
        const wxString temporaryName = wxFileName::CreateTempFileName("_");
        if (temporaryName.empty()) {
            throw std::runtime_error("cannot create a temporary file");
        }
        const wxString temporaryMovie = temporaryName + _(".mp4");
        Preview(temporaryMovie);
        // The output is replaced only once the new movie is complete, so an existing
        // file (even the opened movie itself) survives a failed save.
        AVMultiplex(Utf8(m_moviePath).c_str(), Utf8(temporaryMovie).c_str(), Utf8(path).c_str());
    } catch (const std::exception& error) {
        wxMessageBox(wxString::Format(_("The movie was not saved: %s"),
                                      wxString::FromUTF8(error.what())),
                     _("Error"), wxOK | wxICON_ERROR);
    }
}

void ImagePanel::Preview(const wxString& path)
{
    const int frames = m_frameCount;
    const double fps = ExportFrameRate(m_fps);
    cv::VideoWriter writer(Utf8(path), cv::CAP_FFMPEG, cv::VideoWriter::fourcc('h', '2', '6', '4'),
                           fps, cv::Size(m_width, m_height), true);
    if (!writer.isOpened()) {
        throw std::runtime_error("cannot write the temporary movie " + Utf8(path));
    }
    // The blur follows frame indices, so reading must start exactly at the first frame.
    // A fresh open does; a rewind can land elsewhere, and after a one-frame movie or a
    // bare stream was read to its end it reports frame 0 yet reads nothing.
    if (!m_capture.Open(Utf8(m_moviePath))) {
        throw std::runtime_error("cannot read the movie again " + Utf8(m_moviePath));
    }

    const cv::Size previewSize = PreviewSize(m_width, m_height);
    const int waitMs = PreviewWaitMs(m_fps);
    cv::namedWindow("Preview", cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL);
    cv::Mat frame;
    for (int i = 0; i < frames; ++i) {
        if (!m_capture.Read(frame)) {
            continue;
        }
        BlurTracksInFrame(frame, i, m_tracker.m_objects, m_blurMargin);
        try {
            writer.write(frame);
        } catch (...) {
            // A frame that cannot be written is left out; the preview still shows it.
        }
        cv::resize(frame, frame, previewSize, 0, 0, cv::INTER_LINEAR);
        cv::imshow("Preview", frame);
        cv::waitKey(waitMs);
    }
    if (!frame.empty()) {
        cv::imshow("Preview", frame);
    }
    wxMessageBox(_("Finish the pre-process and will save movie to HDD"), _("Confirm"), wxOK);
    cv::destroyAllWindows();
    cv::waitKey(1);  // lets the image windows' own event loop take them off screen
    writer.release();
}
