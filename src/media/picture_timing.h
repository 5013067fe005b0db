// When each frame of a movie's picture is shown, so the export can show frame i of
// its copy exactly when the source showed frame i.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A frame's place on its stream's clock, in that stream's time base.
struct FrameTime {
    int64_t pts = 0;
    int64_t duration = 1;
};

// The picture stream of a movie: its clock, the time of every frame and the colour
// tags a faithful copy repeats.
// The frame rate a movie that claims none is written, paced and stepped through at.
constexpr int kDefaultFrameRate = 25;

struct PictureTiming {
    int timeBaseNum = 1;
    int timeBaseDen = kDefaultFrameRate;
    // Presentation times in display order: frame i of the decoded sequence is pts[i].
    std::vector<int64_t> pts;
    int64_t lastDuration = 1;  // how long the last frame stays on screen
    int sampleAspectNum = 0, sampleAspectDen = 1;
    // FFmpeg's AVColorPrimaries, AVColorTransferCharacteristic, AVColorSpace, AVColorRange.
    int colorPrimaries = 2, colorTransfer = 2, colorSpace = 2, colorRange = 0;
    // Whether the decoder treats the picture as full range (the yuvj formats), so its
    // decoded colours were stretched and a copy is written in the usual video range.
    bool decodedFullRange = false;

    // Frame i's time; past the known frames the last frame's duration carries on, so
    // a decoder that yields one frame more still gets a later time.
    FrameTime Frame(size_t i) const;
};

// Reads the first picture stream's packets (without decoding them) for the times at
// which its frames are shown. Throws std::runtime_error when the movie cannot be read
// or has no picture.
PictureTiming ReadPictureTiming(const std::string& movie);

// Times for frames at a constant rate from zero, for a movie whose own cannot be read.
PictureTiming ConstantRateTiming(double fps);
