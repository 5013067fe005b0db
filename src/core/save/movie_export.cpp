#include "save/movie_export.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "movie_reader.h"
#include "save/export_pass.h"
#include "picture_timing.h"
#include "picture_writer.h"
#include "scratch_file.h"

namespace {

struct BlurredFrame {
    int index = -1;
    cv::Mat picture;
};

// Frames read and blurred on a thread of their own, a few ahead of the encoder, so
// decoding and encoding share the cores. Few are held: at 4K each is 25 MB.
class FramesAhead {
public:
    FramesAhead(MovieReader& reader, std::map<int, Centroid> tracks, BlurMargin margin, int frames)
        : reader_(reader),
          tracks_(std::move(tracks)),
          margin_(margin),
          frames_(frames),
          thread_(&FramesAhead::Run, this) {}
    ~FramesAhead() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    FramesAhead(const FramesAhead&) = delete;
    FramesAhead& operator=(const FramesAhead&) = delete;

    // The next frame in order; false once every frame was given. Throws what the
    // reading thread met.
    bool Next(BlurredFrame& frame) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !queue_.empty() || done_; });
        if (queue_.empty()) {
            if (failure_) std::rethrow_exception(failure_);
            return false;
        }
        frame = std::move(queue_.front());
        queue_.pop_front();
        changed_.notify_all();
        return true;
    }

private:
    // Above 1080p one frame is read ahead, else two: enough to cover the encoder's
    // uneven pace.
    static size_t DepthFor(const cv::Mat& picture) {
        return picture.total() > 1920u * 1088u ? 1 : 2;
    }

    void Run() {
        try {
            size_t depth = 2;
            for (int i = 0; i < frames_; ++i) {
                // Waits for room before reading, not after: a frame read ahead is then
                // never held while the queue is full.
                if (!WaitForRoom(depth)) break;
                BlurredFrame frame{i, cv::Mat()};
                // A frame that cannot be read keeps its index unused, as in the analysis.
                if (!reader_.Read(frame.picture)) continue;
                BlurTracksInFrame(frame.picture, i, tracks_, margin_);
                depth = DepthFor(frame.picture);
                const std::lock_guard<std::mutex> lock(mutex_);
                queue_.push_back(std::move(frame));
                changed_.notify_all();
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex_);
            failure_ = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
    }

    // False when the export stopped.
    bool WaitForRoom(size_t depth) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || queue_.size() < depth; });
        return !stop_;
    }

    MovieReader& reader_;
    const std::map<int, Centroid> tracks_;
    const BlurMargin margin_;
    const int frames_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<BlurredFrame> queue_;
    bool done_ = false;
    bool stop_ = false;
    std::exception_ptr failure_;
    std::thread thread_;  // last: starts once everything it uses is ready
};

// Only the tracks the export blurs, so the thread reads nothing the caller may change.
std::map<int, Centroid> ChosenTracks(const std::map<int, Centroid>& tracks) {
    std::map<int, Centroid> chosen;
    for (const auto& [id, track] : tracks) {
        if (track.Blurred()) chosen.emplace(id, track);
    }
    return chosen;
}

// Frame i of the copy is shown when frame i of the source was. A movie whose packets
// tell no times keeps the rate it states.
PictureTiming ExportTiming(const std::string& source, const MovieReader& reader) {
    PictureTiming timing;
    try {
        timing = ReadPictureTiming(source);
    } catch (const std::exception&) {
        timing = ConstantRateTiming(ExportFrameRate(reader.Fps()));
    }
    // Frames are written upright: a quarter turn turns the pixels' shape too.
    if ((reader.Rotation() == 90 || reader.Rotation() == 270) && timing.sampleAspectNum > 0) {
        std::swap(timing.sampleAspectNum, timing.sampleAspectDen);
    }
    return timing;
}

double DueSeconds(const PictureTiming& timing, int index) {
    const double ticks = static_cast<double>(timing.Frame(index).pts - timing.Frame(0).pts);
    return ticks * timing.timeBaseNum / timing.timeBaseDen;
}

// Encodes every frame and reports it; false when the observer stopped the export.
bool WritePicture(FramesAhead& frames, PictureWriter& writer, const PictureTiming& timing,
                  int total, ExportObserver& observer) {
    for (BlurredFrame frame; frames.Next(frame);) {
        writer.Write(frame.picture, timing.Frame(frame.index));
        const ExportedFrame written{frame.index, total, frame.picture,
                                    DueSeconds(timing, frame.index)};
        if (!observer.FrameWritten(written)) return false;
    }
    return true;
}

}  // namespace

ExportOutcome ExportMovie(const std::string& source, const std::string& output,
                          const std::map<int, Centroid>& tracks, BlurMargin margin, int frames,
                          ExportObserver& observer) {
    // The blur follows frame indices, so reading must start exactly at the first frame:
    // a fresh open does.
    MovieReader reader;
    if (!reader.Open(source)) throw std::runtime_error("cannot read the movie again " + source);
    const PictureTiming timing = ExportTiming(source, reader);
    // The picture goes to a file with no name in the temporary folder, so nothing is
    // left there however the save ends.
    const ScratchFile picture;
    PictureWriter writer(picture.Path(), timing);
    ExportOutcome outcome;
    {
        FramesAhead ahead(reader, ChosenTracks(tracks), margin, frames);
        outcome.stopped = !WritePicture(ahead, writer, timing, frames, observer);
    }
    reader.Release();  // its decoder's frames are not needed any more
    if (outcome.stopped || !observer.PictureComplete()) {
        outcome.stopped = true;
        return outcome;
    }
    writer.Finish();
    outcome.lost = AVMultiplex(source.c_str(), picture.Path().c_str(), output.c_str());
    return outcome;
}
