// The --tracks file: for every movie of the run, every track the copy blurs, frame by
// frame. JSON, version 1:
//
//   {"format": "veloram-tracks", "version": 1, "movies": [
//     {"source": "in/a.mp4", "output": "in/a-blurred.mp4",
//      "status": "done" | "failed" | "skipped" | "stopped", "reason": "...",
//      "width": 1280, "height": 720, "frames": 300, "fps": 23.976,
//      "tracks": [{"id": 0, "frames": [
//        {"frame": 12, "box": [x, y, width, height], "confidence": 0.93},
//        {"frame": 13, "box": [...], "confidence": null, "extended": true}]},
//        {"id": 1, "drawn": true, "frames": [{"frame": 12, "box": [...],
//         "confidence": null}]}]}]}
//
// The file is for programs: "frame" is the frame's index, 0 for the movie's first, where
// people (the window, the report, messages) count from 1. The key keeps its name for
// the scripts that read version 1.
// Boxes are in pixels of the upright picture, before the blur margin. A frame the
// correction added (a gap filled between two detections, or a track carried on over
// frames the detector missed at its ends) has no confidence and "extended": true. A
// box the user drew is a track with "drawn": true, its frames without confidence.
// "reason" is only there for a movie not done, the picture's size and the tracks
// only for one done.
#pragma once

#include <string>
#include <vector>

#include "batch_plan.h"
#include "blur_movie.h"

std::string TracksJson(const std::vector<PlannedMovie>& plan,
                       const std::vector<BlurResult>& results);

// Writes the text to path through a partial file, so an existing file is only
// replaced by a complete one. Throws std::runtime_error.
void WriteTracksFile(const std::string& path, const std::string& text);
