// Arbitrary bytes as a movie: analysed by the window's Analysis (with a stand-in
// detector that finds a face in the middle and one over the bottom-right corner of
// every frame), looked back at out of order, and exported the way the panel does,
// every frame through the blur.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <vector>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

extern "C" {
#include <libavutil/log.h>
}

#include "document/analysis.h"
#include "save/export_pass.h"
#include "detect/face_detector.h"
#include "frame_seeker.h"
#include "fuzz_input_file.h"
#include "movie_reader.h"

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

// A face over the middle of the picture and one hanging over its bottom-right corner,
// so the tracker, the correction and the blur see whole and clipped faces of every
// frame size.
std::vector<Detection> FacesFor(cv::Size size) {
    const cv::Rect middle(size.width / 4, size.height / 4, size.width / 2 + 1, size.height / 2 + 1);
    const cv::Rect corner(size.width - size.width / 8 - 1, size.height - size.height / 8 - 1,
                          size.width / 4 + 2, size.height / 4 + 2);
    return {Detection{middle, 0.9f}, Detection{corner, 0.8f}};
}

// The stand-in detector: checks the frame and its network input as the real detector
// would make it, then reports the two faces. The network input depends only on a
// frame's size and takes most of a run's time, so each size goes through it once.
FaceDetection StandInDetection() {
    return [analysed = cv::Size()](const cv::Mat& frame, int index,
                                   std::vector<Detection>& found) mutable {
        Check(frame.type() == CV_8UC3, "the reader gave a frame that is not 8-bit BGR");
        Check(index >= 0, "the analysis gave a frame a negative index");
        if (frame.size() != analysed) {
            analysed = frame.size();
            const ScalePlan plan = PlanScales(frame.size(), 0);
            const PlanLevel& whole = plan.levels.at(1);
            const cv::Mat blob = MakeInputBlob(frame, whole.input);
            Check(blob.dims == 4 && blob.size[1] == 3 && blob.size[2] == whole.input.height &&
                      blob.size[3] == whole.input.width,
                  "input blob has the wrong shape");
        }
        const std::vector<Detection> faces = FacesFor(frame.size());
        found.insert(found.end(), faces.begin(), faces.end());
    };
}

// What the export does with each frame. The preview resize depends only on a frame's
// size, so each size goes through it once.
class ExportSteps {
public:
    void Export(cv::Mat& frame, int index, const std::map<int, Centroid>& tracks) {
        Check(frame.type() == CV_8UC3, "the reader gave a frame that is not 8-bit BGR");
        const cv::Mat before = frame.clone();
        BlurTracksInFrame(frame, index, tracks, BlurMargin::Wide);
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
    // The reader opens local files only, so no input reaches the network (and
    // fuzz.sh runs without one). Quiet libraries keep the fuzzer's report readable.
    av_log_set_level(AV_LOG_QUIET);
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    Input();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input().Write(data, size);

    MovieReader probe;
    if (!probe.Open(Input().Path())) {
        return 0;
    }
    Check(probe.Rotation() % 90 == 0 && probe.Rotation() >= 0 && probe.Rotation() < 360,
          "rotation is not a quarter turn");
    probe.Release();

    // Two workers, so frames are detected out of order and handed back in order.
    Analysis analysis;
    analysis.SetDetections({StandInDetection(), StandInDetection()});
    if (!analysis.Open(Input().Path())) {
        return 0;
    }
    const double rate = ExportFrameRate(analysis.Fps());
    Check(rate > 0.0 && rate < 1000.0, "export frame rate out of range");

    // The analysis reads the frames; each also goes through the export's steps.
    ExportSteps steps;
    Expect(
        [&] {
            while (analysis.FrameIndex() < kFrames) {
                const StepResult step = analysis.Step();
                Check(step.kind != StepResult::Kind::DetectorFailed,
                      "the stand-in detector failed");
                if (step.Ends()) {
                    return;
                }
                Check(analysis.Detections().size() <= 2,
                      "the tracker was given faces nobody found");
                cv::Mat frame = analysis.Frame().clone();
                steps.Export(frame, analysis.FrameIndex() - 1, analysis.Tracks());
            }
            analysis.Finish();
        },
        "the analysis");
    const int frames = analysis.FrameIndex();

    // Looking back at analysed frames seeks in the movie, out of order.
    FrameSeeker seeker;
    if (seeker.Open(Input().Path())) {
        for (const int index : {frames - 1, 0, frames / 2, frames}) {
            cv::Mat looked;
            if (seeker.Frame(index, looked)) {
                Check(looked.type() == CV_8UC3 && !looked.empty(), "a sought frame is no picture");
            }
        }
    }

    // The export opens the movie afresh.
    MovieReader reader;
    if (!reader.Open(Input().Path())) {
        return 0;
    }
    cv::Mat frame;
    for (int i = 0; i < frames && reader.Read(frame); ++i) {
        Expect([&] { steps.Export(frame, i, analysis.Tracks()); }, "the export");
    }
    return 0;
}
