// Export: re-read the movie, blur the chosen faces, write it with the source's sound.
#include <malloc.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "export_pass.h"
#include "image_panel.h"
#include "movie_reader.h"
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

bool ImagePanel::SaveFile(wxString path)
{
    try {
        // The picture is written to a file with no name in the temporary folder, so
        // nothing is left there however the save ends.
        // The painted copies are made again at the next paint, and the analysis's
        // buffers are gone: giving their pages back leaves room for the encoder, which
        // needs most at 4K.
        m_drawImage.release();
        m_bitmapImage = wxImage();
        malloc_trim(0);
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
        return true;
    } catch (const std::exception& error) {
        wxMessageBox(wxString::Format(_("The movie was not saved: %s"),
                                      wxString::FromUTF8(error.what())),
                     _("Error"), wxOK | wxICON_ERROR);
        return false;
    }
}

void ImagePanel::Preview(const wxString& path)
{
    const int frames = m_analysis.FrameIndex();
    // The blur follows frame indices, so reading must start exactly at the first frame.
    // A fresh open does; a rewind can land elsewhere, and after a one-frame movie or a
    // bare stream was read to its end it reports frame 0 yet reads nothing.
    MovieReader capture;
    if (!capture.Open(Utf8(m_moviePath))) {
        throw std::runtime_error("cannot read the movie again " + Utf8(m_moviePath));
    }
    // Frame i of the copy is shown when frame i of the source was. A movie whose
    // packets tell no times keeps the rate it states.
    PictureTiming timing;
    try {
        timing = ReadPictureTiming(Utf8(m_moviePath));
    } catch (const std::exception&) {
        timing = ConstantRateTiming(ExportFrameRate(m_fps));
    }
    // Frames are written upright: a quarter turn turns the pixels' shape too.
    if ((capture.Rotation() == 90 || capture.Rotation() == 270) && timing.sampleAspectNum > 0) {
        std::swap(timing.sampleAspectNum, timing.sampleAspectDen);
    }
    PictureWriter writer(Utf8(path), timing);

    const cv::Size previewSize = PreviewSize(m_width, m_height);
    const int waitMs = PreviewWaitMs(m_fps);
    cv::namedWindow("Preview", cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL);
    cv::Mat frame;
    std::string failure;
    for (int i = 0; i < frames; ++i) {
        if (!capture.Read(frame)) {
            continue;
        }
        BlurTracksInFrame(frame, i, m_analysis.Tracks(), m_blurMargin);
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
