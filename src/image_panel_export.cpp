// Export: re-read the movie, blur the chosen faces, write it with the source's sound.
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "export_pass.h"
#include "image_panel.h"
#include "multiplex.h"
#include "picture_timing.h"
#include "picture_writer.h"
#include "scratch_file.h"

namespace {
std::string Utf8(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return utf8.data() ? std::string(utf8.data(), utf8.length()) : std::string();
}

// One line per stream of the source that the saved movie could not keep.
wxString DescribeLost(const std::vector<LostStream>& lost)
{
    wxString lines;
    for (const LostStream& stream : lost) {
        wxString kind;
        switch (stream.kind) {
        case LostStream::Kind::Sound: kind = _("sound"); break;
        case LostStream::Kind::Subtitles: kind = _("subtitles"); break;
        case LostStream::Kind::Picture: kind = _("picture"); break;
        case LostStream::Kind::Attachment: kind = _("attachment"); break;
        }
        const wxString codec = wxString::FromUTF8(stream.codec);
        lines += stream.language.empty()
                     ? wxString::Format(_("Stream %d: %s (%s)"), stream.index, kind, codec)
                     : wxString::Format(_("Stream %d: %s (%s, language %s)"), stream.index, kind, codec,
                                        wxString::FromUTF8(stream.language));
        lines += "\n";
    }
    return lines;
}
}  // namespace

void ImagePanel::SaveFile(wxString path)
{
    try {
        // The picture is written to a file with no name in the temporary folder, so
        // nothing is left there however the save ends.
        const ScratchFile picture;
        const wxString temporaryMovie = wxString::FromUTF8(picture.Path());
        Preview(temporaryMovie);
        // The output is replaced only once the new movie is complete, so an existing
        // file (even the opened movie itself) survives a failed save.
        const std::vector<LostStream> lost =
            AVMultiplex(Utf8(m_moviePath).c_str(), Utf8(temporaryMovie).c_str(), Utf8(path).c_str());
        if (!lost.empty()) {
            wxMessageBox(_("The movie was saved, but these streams of the source could not be kept in it:\n") +
                             DescribeLost(lost),
                         _("Saved without some streams"), wxOK | wxICON_WARNING);
        }
    } catch (const std::exception& error) {
        wxMessageBox(wxString::Format(_("The movie was not saved: %s"),
                                      wxString::FromUTF8(error.what())),
                     _("Error"), wxOK | wxICON_ERROR);
    }
}

void ImagePanel::Preview(const wxString& path)
{
    const int frames = m_frameCount;
    // Frame i of the copy is shown when frame i of the source was. Should the file have
    // gone away, the open capture may still read, at the rate it stated.
    PictureTiming timing;
    try {
        timing = ReadPictureTiming(Utf8(m_moviePath));
    } catch (const std::exception&) {
        timing = ConstantRateTiming(ExportFrameRate(m_fps));
    }
    PictureWriter writer(Utf8(path), timing);
    // The blur follows frame indices, so reading must start exactly at the first frame.
    // A fresh open does; a rewind can land elsewhere, and after a one-frame movie or a
    // bare stream was read to its end it reports frame 0 yet reads nothing.
    cv::VideoCapture fresh(Utf8(m_moviePath), cv::CAP_FFMPEG);
    if (fresh.isOpened()) {
        m_capture = fresh;
    } else {
        m_capture.set(cv::CAP_PROP_POS_MSEC, 0);  // the file went away; the open one may still read
    }

    const cv::Size previewSize = PreviewSize(m_width, m_height);
    const int waitMs = PreviewWaitMs(m_fps);
    cv::namedWindow("Preview", cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL);
    cv::Mat frame;
    std::string failure;
    for (int i = 0; i < frames; ++i) {
        m_capture.read(frame);
        if (frame.empty()) {
            continue;
        }
        BlurTracksInFrame(frame, i, m_tracker.m_objects);
        try {
            writer.Write(frame, timing.Frame(i));
        } catch (const std::exception& error) {
            failure = error.what();  // reported once the preview is closed
            break;
        }
        cv::resize(frame, frame, previewSize, 0, 0, cv::INTER_LINEAR);
        cv::imshow("Preview", frame);
        cv::waitKey(waitMs);
    }
    if (!failure.empty()) {
        cv::destroyAllWindows();
        cv::waitKey(1);
        throw std::runtime_error(failure);
    }
    if (!frame.empty()) {
        cv::imshow("Preview", frame);
    }
    wxMessageBox(_("Finish the pre-process and will save movie to HDD"), _("Confirm"), wxOK);
    cv::destroyAllWindows();
    cv::waitKey(1);  // lets the image windows' own event loop take them off screen
    writer.Finish();
}
