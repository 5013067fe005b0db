// The redaction report: what a save blurred and what was left visible, written beside
// the saved movie as "<output stem>-report.csv" (ReportPathFor) so that whoever
// receives the copy can see what was done to it. One CSV table (RFC 4180: CRLF line
// ends, a field with a comma, quote or line end in quotes, its quotes doubled), every
// row with the same columns:
//
//   record,value,id,first_frame,first_time,last_frame,last_time,state,origin,x,y,width,height
//
// record says what the row is, and which columns it fills (the others stay empty):
//   movie          value: the source movie's path
//   output         value: the saved movie's path
//   threshold      value: the detector's confidence threshold
//   margin         value: none, normal or wide
//   smallest_face  value: the smallest face looked for, in pixels wide
//   track          id, first_frame, first_time, last_frame, last_time,
//                  state: "blurred", "not blurred" or "set aside" (a track set aside
//                  is not blurred, whatever its Blur tick), origin: "found" by the
//                  detector or "drawn" by the user
//   check          value: "no face found", "not run", or "not run: <reason>"
//   face           a face the check found in the saved movie outside the tracks left
//                  visible: first_frame = last_frame, first_time = last_time, its
//                  box x, y, width, height, value: the detector's confidence, state:
//                  "not a face" once the user marked it so (the report is then
//                  written again), else empty
// After the settings come the tracks by ID, then either one check row or the face rows.
// A report is read by people: frames count from 1, as the window shows them, and each
// has its time in the movie beside it, "H:MM:SS.mmm" (PreciseClockText: the frame's
// index / frames per second). Boxes are in pixels of the upright picture, before the
// blur margin.
#pragma once

#include "detect/detector_choice.h"

#include <map>
#include <optional>
#include <string>

#include "common/face_records.h"
#include "save/face_settings.h"
#include "save/save_check.h"

struct RedactionReport {
    std::string movie;
    std::string output;
    double fps = 0;                  // as the movie claims; 0: the export's default rate
    FaceSettings settings;           // the smallest face as the plan used it (not 0)
    std::map<int, Centroid> tracks;  // as saved
    std::optional<SaveCheck> check;  // none: the check was not run
};

// "<folder>/<stem>-report.csv" for an output "<folder>/<stem>.<extension>".
std::string ReportPathFor(const std::string& output);

// One CSV field, quoted when it must be.
std::string CsvField(const std::string& text);

std::string ReportCsv(const RedactionReport& report);

// Writes the report's text to path through a partial file, so an existing file is only
// replaced by a complete one. Throws std::runtime_error naming path.
void WriteReport(const std::string& path, const std::string& text);
