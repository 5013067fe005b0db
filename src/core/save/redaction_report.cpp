/*
 * Turns the settings, tracks and check result of a save into CSV text, and puts such text on disk.
 * Each row starts with all its columns empty, so the function that builds it fills only the cells
 * its record uses. ReportCsv joins the rows in their fixed order and touches no file; WriteReport
 * takes finished text and knows nothing of its format.
 */
#include "save/redaction_report.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "partial_file.h"
#include "common/run_clock.h"
#include "save/export_pass.h"

namespace {

// The columns after record, in order.
enum Column {
    Value,
    Id,
    FirstFrame,
    FirstTime,
    LastFrame,
    LastTime,
    State,
    Origin,
    X,
    Y,
    Width,
    Height,
    // Not a column but their count, which sizes Row::fields, so it must stay last.
    kColumns
};

// Must name the columns in the order of Column, with record in front; nothing checks this, and a
// mismatch puts values under the wrong name.
const char* const kHeader =
    "record,value,id,first_frame,first_time,last_frame,last_time,state,origin,x,y,width,"
    "height\r\n";

struct Row {
    std::string record;
    std::vector<std::string> fields = std::vector<std::string>(kColumns);

    std::string Text() const {
        std::string text = CsvField(record);
        for (const std::string& field : fields) text += "," + CsvField(field);
        return text + "\r\n";
    }
};

Row ValueRow(const char* record, const std::string& value) {
    Row row{record};
    row.fields[Value] = value;
    return row;
}

std::string Decimals(double value, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A frame as people count it, from 1.
std::string FrameNumber(int index) {
    return std::to_string(index + 1);
}

// When the frame shows, at the rate the copy is written with.
std::string FrameTime(int index, double fps) {
    // Divides the index counted from 0, not the printed number: at 25 frames per second, index 50
    // is frame 51, shown at 2 seconds.
    return PreciseClockText(index / ExportFrameRate(fps));
}

const char* StateName(const Centroid& track) {
    if (track.IsSetAside()) return "set aside";
    return track.Blurred() ? "blurred" : "not blurred";
}

// first and last are frame indices, as the tracks and the check keep them.
void SetSpan(Row& row, int first, int last, double fps) {
    row.fields[FirstFrame] = FrameNumber(first);
    row.fields[FirstTime] = FrameTime(first, fps);
    row.fields[LastFrame] = FrameNumber(last);
    row.fields[LastTime] = FrameTime(last, fps);
}

Row TrackRow(int id, const Centroid& track, double fps) {
    Row row{"track"};
    row.fields[Id] = std::to_string(id);
    // Faces are ordered by frame, so the two ends give the span; a track without faces has no ends
    // to read and leaves those cells empty.
    if (!track.Faces().empty()) {
        SetSpan(row, track.Faces().begin()->first, track.Faces().rbegin()->first, fps);
    }
    row.fields[State] = StateName(track);
    row.fields[Origin] = track.Drawn() ? "drawn" : "found";
    return row;
}

Row FaceRow(const CheckFinding& finding, double fps) {
    Row row{"face"};
    row.fields[Value] = Decimals(finding.confidence, "%.3f");
    SetSpan(row, finding.frame, finding.frame, fps);
    row.fields[X] = std::to_string(finding.box.x);
    row.fields[Y] = std::to_string(finding.box.y);
    row.fields[Width] = std::to_string(finding.box.width);
    row.fields[Height] = std::to_string(finding.box.height);
    if (finding.notAFace) row.fields[State] = "not a face";
    return row;
}

// The order of the tests matters: a check that failed or was stopped may already hold findings,
// and listing them would pass a partial check off as a whole one. Faces in underBlur are not
// listed.
std::string CheckRows(const std::optional<SaveCheck>& check, double fps) {
    if (!check) return ValueRow("check", "not run").Text();
    if (!check->failure.empty()) return ValueRow("check", "not run: " + check->failure).Text();
    if (check->stopped) return ValueRow("check", "not run: stopped").Text();
    if (check->findings.empty()) return ValueRow("check", "no face found").Text();
    std::string text;
    for (const CheckFinding& finding : check->findings) text += FaceRow(finding, fps).Text();
    return text;
}

}  // namespace

std::string ReportPathFor(const std::string& output) {
    const std::filesystem::path path(output);
    return (path.parent_path() / (path.stem().string() + "-report.csv")).string();
}

// Doubles each quote inside, so a"b becomes "a""b"; text without special characters, empty text
// included, comes back unchanged.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string ReportCsv(const RedactionReport& report) {
    std::string text = kHeader;
    text += ValueRow("movie", report.movie).Text();
    text += ValueRow("output", report.output).Text();
    text += ValueRow("threshold", Decimals(report.settings.threshold, "%g")).Text();
    text += ValueRow("margin", MarginName(report.settings.margin)).Text();
    text += ValueRow("smallest_face", std::to_string(report.settings.smallestFace)).Text();
    text += ValueRow("detector", DetectorName(report.settings.detector)).Text();
    for (const auto& [id, track] : report.tracks) text += TrackRow(id, track, report.fps).Text();
    return text + CheckRows(report.check, report.fps);
}

void WriteReport(const std::string& path, const std::string& text) {
    PartialFile partial(path);
    {
        // Binary mode keeps the rows' CRLF ends as they are; text mode on Windows would add a
        // second carriage return.
        std::ofstream out(partial.Path(), std::ios::binary | std::ios::trunc);
        out << text;
        // Pushes buffered bytes out before the test below, so a full disk is noticed here; the
        // destructor would drop that error silently.
        out.flush();
        if (!out) throw std::runtime_error("cannot write the report '" + path + "'");
    }
    // Reached only after a good write, and after the block above has closed the stream.
    partial.Place();
}
