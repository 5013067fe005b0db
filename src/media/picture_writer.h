// Writes the export's picture: BGR frames encoded as H.264 at a constant quality, each
// at the time its source frame was shown, in an mp4 movie.
#pragma once

#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "picture_timing.h"

// How the picture is encoded. The preset was chosen by measuring time, size and
// quality away from faces on 720p and 1080p (bench/encode_bench.cpp, docs/development.md).
struct EncoderSettings {
    std::string preset = "veryfast";
    int crf = 18;        // constant quality: lower is better and bigger
    int threads = 2;     // frame threads (each holds a frame in flight), or slices
    int lookahead = 40;  // frames x264 looks ahead to place and weigh its frames
    // Threads share each frame instead of each taking a frame, so no frames wait in
    // the threads' queues: less memory for large pictures, slightly larger files.
    bool slicedThreads = false;
    int bframes = -1;  // B-frames between references; -1 leaves the preset's
    // Further x264 settings over the preset's, "name=value:...". The export's: sub-pixel
    // motion refined once, and only intra partitions (see ChooseEncoderSettings).
    std::string tuning = "subme=1:partitions=i8x8,i4x4";
};

// The settings for a picture of this size on this machine: a thread a core (up to 8),
// and for large frames a short look-ahead and sliced threads, so that a 4K export
// stays within its memory budget.
EncoderSettings ChooseEncoderSettings(int width, int height);

class PictureWriter {
public:
    // Frames take their clock (time base), aspect and colour tags from timing. The
    // picture carries no rotation: frames arrive upright.
    PictureWriter(const std::string& path, const PictureTiming& timing);
    PictureWriter(const std::string& path, const PictureTiming& timing,
                  const EncoderSettings& settings);
    ~PictureWriter();
    PictureWriter(const PictureWriter&) = delete;
    PictureWriter& operator=(const PictureWriter&) = delete;

    // Encodes one 8-bit BGR frame shown at time.pts for time.duration. The first frame
    // sets the movie's size; a later frame of another size is scaled to it. A time not
    // after the previous frame's is moved just after it. Throws std::runtime_error.
    void Write(const cv::Mat& frame, const FrameTime& time);

    // Encodes what the encoder still holds and completes the file. Throws
    // std::runtime_error, also when no frame was written.
    void Finish();

private:
    struct Encoder;
    std::string path_;
    PictureTiming timing_;
    EncoderSettings settings_;
    bool explicitSettings_ = false;
    std::unique_ptr<Encoder> encoder_;
};
