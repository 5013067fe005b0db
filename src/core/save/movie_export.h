// The whole save of a blurred copy: re-read the movie, blur the chosen faces, write
// the picture at the source's times, put the source's sound and subtitles around it.
// Front ends (the window, tests, a command line) only watch it and may stop it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/face_records.h"
#include "common/blur_margin.h"
#include "multiplex.h"

// One frame handed to the encoder.
struct ExportedFrame {
    int index = 0;           // counted from 0, in the order of the analysis
    int total = 0;           // frames the export writes
    const cv::Mat& picture;  // blurred, upright, full size; valid during the call only
    double due = 0;          // seconds after the first frame at which a player shows it
};

// What a front end does while the export runs. Called on the export's calling thread.
class ExportObserver {
public:
    virtual ~ExportObserver() = default;
    // After each frame is written, in order. False stops the export: nothing is
    // written at the output and the temporary picture is gone.
    virtual bool FrameWritten(const ExportedFrame& frame) = 0;
    // Once every frame is written, before the movie is assembled. False stops too.
    virtual bool PictureComplete() { return true; }
};

struct ExportOutcome {
    bool stopped = false;          // the observer stopped it; the output is untouched
    std::vector<LostStream> lost;  // streams of the source the saved movie could not keep
};

// Saves the first `frames` frames of source (as many as were analysed, so frame
// indices match the tracks' histories) to output with every masked, visible track
// blurred over its box grown by margin, and the source's other streams. The tracks
// are copied first, so the caller may change its own while the export runs. Decoding
// and blurring run a frame or two ahead on a thread of their own, overlapping the
// encoder. The output is replaced only once the new movie is complete. Throws
// std::runtime_error when the movie cannot be read or the output written.
ExportOutcome ExportMovie(const std::string& source, const std::string& output,
                          const std::map<int, Centroid>& tracks, BlurMargin margin, int frames,
                          ExportObserver& observer);
