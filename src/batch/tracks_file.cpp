/*
 * Builds the tracks JSON as one string, nested as the format is: movies, their tracks, the tracks'
 * frames. Those three lists put the separator before each entry and start with an empty one, so no
 * comma follows the last. Writing is a separate step that takes the finished text and puts it in
 * place only once it is written in full.
 */
#include "tracks_file.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "partial_file.h"

namespace {

std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // Where char is signed, the bytes of a UTF-8 letter are negative and would pass for
        // control bytes below.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// Six significant digits, trailing zeros dropped: 24000/1001 gives 23.976 and 30.0 gives 30.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// The plan's verdict comes first: for a movie skipped or failed in planning, the result is not
// looked at.
const char* StatusName(const PlannedMovie& movie, const BlurResult& result) {
    if (movie.action == PlannedMovie::Action::Skip) return "skipped";
    if (movie.action == PlannedMovie::Action::Fail) return "failed";
    switch (result.status) {
    case BlurResult::Status::Done:
        return "done";
    case BlurResult::Status::Stopped:
        return "stopped";
    case BlurResult::Status::Failed:
        break;
    }
    return "failed";
}

std::string TrackJson(const TrackRecord& track) {
    std::string text = "{\"id\": " + std::to_string(track.id) +
                       (track.drawn ? ", \"drawn\": true" : "") + ", \"frames\": [";
    const char* separator = "";
    for (const TrackFrame& frame : track.frames) {
        const cv::Rect& box = frame.box;
        text += separator;
        text += "\n        {\"frame\": " + std::to_string(frame.frame) + ", \"box\": [" +
                std::to_string(box.x) + ", " + std::to_string(box.y) + ", " +
                std::to_string(box.width) + ", " + std::to_string(box.height) + "], ";
        if (frame.confidence) {
            text += "\"confidence\": " + Number(*frame.confidence) + "}";
        } else {
            // A drawn box was never the detector's; a frame the correction added was.
            text +=
                track.drawn ? "\"confidence\": null}" : "\"confidence\": null, \"extended\": true}";
        }
        separator = ",";
    }
    return text + "]}";
}

std::string MovieJson(const PlannedMovie& movie, const BlurResult& result) {
    const std::string status = StatusName(movie, result);
    std::string text = "{\"source\": " + Quoted(movie.source) +
                       ", \"output\": " + Quoted(movie.output) + ", \"status\": \"" + status + "\"";
    if (status != "done") {
        // A movie that was started has its reason in the result, one turned away in planning has
        // it in the plan.
        const std::string& reason =
            movie.action == PlannedMovie::Action::Blur ? result.failure : movie.reason;
        return text + ", \"reason\": " + Quoted(reason) + "}";
    }
    text += ", \"width\": " + std::to_string(result.picture.width) +
            ", \"height\": " + std::to_string(result.picture.height) +
            ", \"frames\": " + std::to_string(result.frames) + ", \"fps\": " + Number(result.fps) +
            ",\n    \"tracks\": [";
    const char* separator = "";
    for (const TrackRecord& track : result.tracks) {
        text += separator;
        text += "\n      " + TrackJson(track);
        separator = ",";
    }
    return text + "]}";
}

}  // namespace

std::string TracksJson(const std::vector<PlannedMovie>& plan,
                       const std::vector<BlurResult>& results) {
    std::string text = "{\"format\": \"veloram-tracks\", \"version\": 1, \"movies\": [";
    const char* separator = "";
    // Entry i of both lists must be the same movie; the shorter list sets the end.
    for (size_t i = 0; i < plan.size() && i < results.size(); ++i) {
        text += separator;
        text += "\n  " + MovieJson(plan[i], results[i]);
        separator = ",";
    }
    return text + "\n]}\n";
}

void WriteTracksFile(const std::string& path, const std::string& text) {
    PartialFile partial(path);
    {
        // The inner block closes the stream before Place() is called.
        std::ofstream out(partial.Path(), std::ios::binary | std::ios::trunc);
        out << text;
        // Flushed before the test, since an error met only when the destructor writes the buffer
        // would go unseen. The throw skips Place().
        out.flush();
        if (!out) throw std::runtime_error("cannot write the tracks file '" + path + "'");
    }
    partial.Place();
}
