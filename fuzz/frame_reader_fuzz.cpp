// Arbitrary bytes as a movie: opened and read the way the panel analyses and exports
// it, with every frame going through the blur of the export.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "centroid_tracker.h"
#include "export_pass.h"
#include "face_detector.h"
#include "fuzz_input_file.h"
#include "movie_reader.h"
#include "shot_change.h"

namespace {

// The panel reads every frame; a handful already reaches each decoder's later frames.
constexpr int kFrames = 30;

// Fails the input loudly: a broken promise of our own code, not a library's.
void Check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "frame_reader_fuzz: %s\n", what);
        std::abort();
    }
}

FuzzInputFile& Input() {
    static FuzzInputFile file;
    return file;
}

// A track over the middle of the picture and one hanging over its bottom-right corner,
// present in every frame, so the blur sees whole and clipped faces of every frame size.
std::map<int, Centroid> TracksFor(cv::Size size) {
    std::map<int, Centroid> tracks;
    const cv::Rect middle(size.width / 4, size.height / 4, size.width / 2 + 1, size.height / 2 + 1);
    const cv::Rect corner(size.width - size.width / 8 - 1, size.height - size.height / 8 - 1,
                          size.width / 4 + 2, size.height / 4 + 2);
    for (int frame = 0; frame < kFrames; ++frame) {
        tracks[0].SetExist(frame, Face{middle});
        tracks[1].SetExist(frame, Face{corner});
    }
    return tracks;
}

// What the analysis and the export do with the frames of one movie. The network input
// and the preview resize depend only on a frame's size and take most of a run's time,
// so each size goes through them once.
class FrameSteps {
public:
    void Analyse(const cv::Mat& frame) {
        Check(frame.type() == CV_8UC3, "the reader gave a frame that is not 8-bit BGR");
        if (frame.size() == m_analysed) {
            return;
        }
        m_analysed = frame.size();
        const cv::Mat blob = MakeInputBlob(frame, cv::Size(500, 500));
        Check(blob.dims == 4 && blob.size[1] == 3 && blob.size[2] == 500 && blob.size[3] == 500,
              "input blob has the wrong shape");
    }

    void Export(cv::Mat& frame, int index) {
        Check(frame.type() == CV_8UC3, "the reader gave a frame that is not 8-bit BGR");
        const cv::Mat before = frame.clone();
        BlurTracksInFrame(frame, index, TracksFor(frame.size()), BlurMargin::Wide);
        Check(frame.size() == before.size() && frame.type() == before.type(),
              "blur changed the frame's shape");
        if (frame.size() == m_previewed) {
            return;
        }
        m_previewed = frame.size();
        const cv::Size previewSize = PreviewSize(frame.cols, frame.rows);
        Check(previewSize.width == 640 && previewSize.height >= 1, "preview size out of range");
        cv::Mat preview;
        cv::resize(frame, preview, previewSize, 0, 0, cv::INTER_LINEAR);
    }

private:
    cv::Size m_analysed;
    cv::Size m_previewed;
};

// The panel catches exceptions from a step and reports the analysis or the save as
// failed; for a movie the reader decodes, that is a fault of ours all the same.
template <typename Step>
void Expect(Step step, const char* what) {
    try {
        step();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "frame_reader_fuzz: %s threw: %s\n", what, error.what());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Inputs must never reach the network: a playlist or session description would
    // otherwise make the demuxer open whatever addresses it names. Only local files.
    setenv("OPENCV_FFMPEG_CAPTURE_OPTIONS", "protocol_whitelist;file", 1);
    // Quiet decoders keep the fuzzer's own report readable.
    setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 1);
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    Input();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input().Write(data, size);

    MovieReader reader;
    if (!reader.Open(Input().Path())) {
        return 0;
    }
    Check(reader.Rotation() % 90 == 0 && reader.Rotation() >= 0 && reader.Rotation() < 360,
          "rotation is not a quarter turn");
    const double fps = reader.Fps();
    const double rate = ExportFrameRate(fps);
    Check(rate > 0.0 && rate < 1000.0, "export frame rate out of range");

    // The analysis reads the frames; each also goes through the export's steps.
    FrameSteps steps;
    ShotChangeDetector shots;
    int frames = 0;
    cv::Mat frame;
    while (frames < kFrames && reader.Read(frame)) {
        Expect([&] { steps.Analyse(frame); }, "the network input");
        Expect([&] { shots.IsCut(frame); }, "the shot change test");
        Expect([&] { steps.Export(frame, frames); }, "the export");
        ++frames;
    }

    // The export opens the movie afresh.
    if (!reader.Open(Input().Path())) {
        return 0;
    }
    for (int i = 0; i < frames && reader.Read(frame); ++i) {
        Expect([&] { steps.Export(frame, i); }, "the export");
    }
    return 0;
}
