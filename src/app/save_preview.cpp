// File > Save in the window: the session's save, watched through the "Preview" window.
#include "save_preview.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

#include <wx/progdlg.h>
#include <wx/utils.h>

#include "save/export_pass.h"
#include "save/movie_export.h"
#include "saved_check.h"
#include "status_bar.h"
#include "multiplex.h"

std::string Utf8(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return utf8.data() ? std::string(utf8.data(), utf8.length()) : std::string();
}

namespace {

// One line per stream of the source that the saved movie could not keep.
wxString DescribeLost(const std::vector<LostStream>& lost) {
    wxString lines;
    for (const LostStream& stream : lost) {
        const wxString kind = wxGetTranslation(LostStreamKindName(stream.kind));
        const wxString codec = wxString::FromUTF8(stream.codec);
        lines += stream.language.empty()
                     ? wxString::Format(_("Stream %d: %s (%s)"), stream.index, kind, codec)
                     : wxString::Format(_("Stream %d: %s (%s, language %s)"), stream.index, kind,
                                        codec, wxString::FromUTF8(stream.language));
        lines += "\n";
    }
    return lines;
}

// The save's "Preview" window: each written frame at its due time (or as soon as it is
// written), the progress in the window's title; Escape there stops the save.
class PreviewWindow : public SaveJobObserver {
public:
    explicit PreviewWindow(bool atMovieSpeed)
        : m_atMovieSpeed(atMovieSpeed), m_start(std::chrono::steady_clock::now()) {
        cv::namedWindow(kName, cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL);
    }
    ~PreviewWindow() override { Close(); }
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;

    bool FrameWritten(const ExportedFrame& frame) override {
        if (m_atMovieSpeed && !WaitUntil(frame.due)) {
            return false;
        }
        if (!m_atMovieSpeed) {
            const double now = Elapsed();
            if (!FastPreviewShows(now, m_lastShown, frame.index + 1 >= frame.total)) {
                return true;
            }
            m_lastShown = now;
        }
        cv::resize(frame.picture, m_shown, PreviewSize(frame.picture.cols, frame.picture.rows), 0,
                   0, cv::INTER_LINEAR);
        cv::imshow(kName, m_shown);
        ShowProgress(frame.index + 1, frame.total);
        return !Escape(cv::waitKey(1));  // also lets the window's own events run
    }

    bool PictureComplete() override {
        wxMessageBox(_("Finish the pre-process and will save movie to HDD"), _("Confirm"), wxOK);
        Close();
        return true;
    }

    bool Checked(int done, int total) override {
        if (!m_checking) {
            m_checking = std::make_unique<wxProgressDialog>(
                _("Checking the saved movie"), _("Looking for faces left bare..."), 1000, nullptr,
                wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME | wxPD_REMAINING_TIME |
                    wxPD_AUTO_HIDE);
        }
        const int value = total > 0 ? std::min(999, done * 1000 / total) : 0;
        return m_checking->Update(value, wxString::Format(_("Frame %d of %d"), done, total));
    }

private:
    static constexpr const char* kName = "Preview";

    static bool Escape(int key) { return key >= 0 && (key & 0xff) == 27; }

    double Elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

    // Waits, handling the window's events, until the frame is due; false on Escape.
    // Other keys change nothing.
    bool WaitUntil(double due) {
        for (int wait; (wait = DueWaitMs(due, Elapsed())) > 0;) {
            if (Escape(cv::waitKey(wait))) {
                return false;
            }
        }
        return true;
    }

    void ShowProgress(int written, int total) {
        const long left = std::lround(SecondsLeft(Elapsed(), written, total));
        const wxString title = wxString::Format(
            _("Preview: %d of %d frames, %ld s left (Escape cancels)"), written, total, left);
        if (title != m_title) {
            m_title = title;
            cv::setWindowTitle(kName, Utf8(title));
        }
    }

    void Close() {
        if (!m_closed) {
            m_closed = true;
            cv::destroyAllWindows();
            cv::waitKey(1);  // lets the image windows' own event loop take them off screen
        }
    }

    const bool m_atMovieSpeed;
    const std::chrono::steady_clock::time_point m_start;
    cv::Mat m_shown;
    double m_lastShown = -1.0;  // when an unpaced preview last drew a frame
    wxString m_title;
    bool m_closed = false;
    std::unique_ptr<wxProgressDialog> m_checking;  // once the check starts
};
}  // namespace

SaveOutcome SaveWithPreview(Session& session, const wxString& path, bool atMovieSpeed,
                            const SaveJobSettings& settings, SaveJobResult& result) {
    // The preview's key waits run the toolkit's events too: the main window takes no
    // menu choice or click until the save has ended.
    const wxWindowDisabler inputWaits;
    try {
        {
            PreviewWindow preview(atMovieSpeed);
            result = RunSaveJob(session, Utf8(path), settings, preview);
        }
        const ExportOutcome& outcome = result.exported;
        if (outcome.stopped) {
            return SaveOutcome::Cancelled;
        }
        if (!outcome.lost.empty()) {
            wxMessageBox(_("The movie was saved, but these streams of the source could not be kept "
                           "in it:\n") +
                             DescribeLost(outcome.lost),
                         _("Saved without some streams"), wxOK | wxICON_WARNING);
        }
        return SaveOutcome::Saved;
    } catch (const std::exception& error) {
        wxMessageBox(
            wxString::Format(_("The movie was not saved: %s"), wxString::FromUTF8(error.what())),
            _("Error"), wxOK | wxICON_ERROR);
        return SaveOutcome::Failed;
    }
}

std::optional<SaveJobResult> SaveMovieTo(wxFrame& frame, Session& session, const wxString& path,
                                         bool atMovieSpeed, const SaveJobSettings& settings) {
    TellAboutFile(frame, path,
                  [](const wxString& file) { return wxString::Format(_("Saving to %s"), file); });
    SaveJobResult result;
    switch (SaveWithPreview(session, path, atMovieSpeed, settings, result)) {
    case SaveOutcome::Saved:
        TellAboutFile(frame, path, [](const wxString& file) {
            return wxString::Format(_("Saved to %s"), file);
        });
        TellSaveJob(frame, path, result);
        return result;
    case SaveOutcome::Cancelled:
        frame.SetStatusText(_("The save was cancelled; nothing was written."));
        break;
    case SaveOutcome::Failed:
        frame.SetStatusText(_("The movie was not saved."));
        break;
    }
    return std::nullopt;
}
