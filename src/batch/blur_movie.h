// The whole work on one movie for the command line: analyse every frame, mask every
// track, correct, and save a blurred copy with the source's sound. Everything else in
// the batch (command line, progress, summary, tracks file) only sees this function.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "detect/detection_pipeline.h"
#include "save/face_settings.h"
#include "track/movie_stretch.h"
#include "multiplex.h"
#include "save/save_check.h"

struct BlurOptions {
    FaceSettings settings;     // how faces are found and blurred
    DetectorSetting detector;  // networks working on this movie's frames at once
    // Make the face networks; called once for each network the movie needs.
    NetworkLoaders networks;
    bool check = false;     // the saved copy read again and checked (see save_check.h)
    bool checkAll = false;  // every frame checked, not the sampled ones
    bool report = false;    // the redaction report written beside the copy
    // A project of the window's: the movie is saved with its analysis, choices and
    // settings (the ones above are not used), the analysis finished first if need be.
    std::string project;
};

// Where the work on a movie is: the analysis reads every frame once, the export again,
// and the check the saved copy.
struct BlurProgress {
    enum class Phase { Analysis, Export, Check };
    Phase phase = Phase::Analysis;
    int done = 0;   // frames of this phase done
    int total = 0;  // frames of this phase; 0 when the movie does not tell
};
using ProgressReport = std::function<void(const BlurProgress&)>;

// One frame of a track as the export blurs it (before the margin).
struct TrackFrame {
    int frame = 0;
    cv::Rect box;
    std::optional<float> confidence;  // none for a frame the correction added
};

struct TrackRecord {
    int id = 0;
    bool drawn = false;              // a box the user drew, followed by the object tracker
    std::vector<TrackFrame> frames;  // in frame order
};

struct BlurResult {
    enum class Status { Done, Failed, Stopped };
    Status status = Status::Failed;
    std::string failure;              // why, when it failed
    int frames = 0;                   // frames analysed
    cv::Size picture;                 // upright
    double fps = 0;                   // as the movie claims
    std::vector<TrackRecord> tracks;  // every track the copy blurs
    std::vector<LostStream> lost;     // source streams the copy could not keep
    std::optional<SaveCheck> check;   // when asked for and the copy was saved
    std::string report;               // the report's path, once written
    std::string reportFailure;        // why the report asked for was not written
};

// Blurs every face of source into output (an mp4 movie), which is written through a
// partial file and replaces an existing one only once complete; or, with a project,
// the faces its choices blur. Then checks the copy and writes its report, as asked.
// Reports each frame done; stops between two frames once stop is set, leaving no
// output (a stop during the check keeps the copy, unchecked). Never throws: a movie
// that cannot be read or written is a failed result with its reason.
BlurResult BlurMovie(const std::string& source, const std::string& output,
                     const BlurOptions& options, const ProgressReport& progress,
                     const std::atomic<bool>& stop);

// One stretch of source analysed, as --frames asks, with the options' settings (every
// track masked) and written to projectOut as a segment project for the join; no movie
// is saved. Reports and stops as BlurMovie; a stop leaves no project. Never throws.
BlurResult AnalyseSegment(const std::string& source, const Stretch& stretch,
                          const std::string& projectOut, const BlurOptions& options,
                          const ProgressReport& progress, const std::atomic<bool>& stop);
