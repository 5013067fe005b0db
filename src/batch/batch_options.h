// The command line of veloram-batch.
#pragma once

#include <string>
#include <vector>

#include <optional>

#include "detect/detection_pipeline.h"
#include "save/face_settings.h"
#include "track/movie_stretch.h"
#include "detect/scale_plan.h"

struct BatchOptions {
    std::vector<std::string> movies;
    std::string outputFolder;  // empty: each copy beside its source
    bool force = false;        // replace existing copies
    // The threshold, when --threshold is not given, is the chosen detector's own.
    FaceSettings settings;
    std::string tracksFile;  // empty: no tracks file
    bool report = false;     // a redaction report beside each saved copy
    bool check = false;      // the saved copy checked for faces left bare
    bool checkAll = false;   // every frame of it, not the sampled ones (--check=all)
    std::string project;     // empty: no project; else its file, for the one movie
    // A split analysis: one stretch of the one movie analysed into projectOut (--frames),
    // the segments given as movies joined into projectOut (--join), or the movie's
    // stretches printed for planSegments machines (--plan-segments).
    std::optional<Stretch> frames;
    std::string projectOut;
    bool join = false;
    int planSegments = 0;
    int jobs = 0;  // movies at once; 0 chooses from the cores
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// What --plan-segments accepts.
constexpr int kMostSegments = 10000;

// A stretch as --frames takes it, "FIRST:LAST" counted from 1 (LAST may be "end"), or
// nothing when the text is not one.
std::optional<Stretch> ParseStretch(const std::string& text);
// The same as --plan-segments prints it.
std::string StretchText(const Stretch& stretch);

// The options, or the reason the command line is not one (then `error` is set).
struct ParsedCommandLine {
    BatchOptions options;
    std::string error;
};

// Reads the arguments after the program's name. Options and movies may mix; "--"
// ends the options. Values follow their option or come after "=".
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The --help text: every option, one line or two each.
std::string HelpText();
