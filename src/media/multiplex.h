// Putting the source's sound and subtitles into the export.
#pragma once

#include <string>
#include <vector>

// A stream of the source that the saved movie could not keep.
struct LostStream {
    enum class Kind { Sound, Subtitles, Picture, Attachment };
    int index = 0;  // in the source, counted from 0
    Kind kind = Kind::Sound;
    std::string codec;     // FFmpeg's name, e.g. "hdmv_pgs_subtitle"
    std::string language;  // the stream's language tag, empty when it has none
};

// The kind's name in English ("sound", ...), the catalogs' key: each front end shows it
// through its own translation.
const char* LostStreamKindName(LostStream::Kind kind);

// Writes output, a QuickTime movie, from the picture of temporary (whose frames carry
// the source picture's times) and every sound and subtitle stream of source, in order,
// with their language, title and default/forced flags, copied where QuickTime holds
// them, else converted (sound to AAC, text subtitles to QuickTime text). Every stream
// keeps its offset from the picture; the earliest starts at zero. Chapters and the
// movie's tags come along, except those saying where or on which device it was shot.
// The output only replaces an existing file once it is complete; a partial file that
// an interrupted save left in that folder is removed. Returns the source's streams
// that could not be kept. Throws std::runtime_error when the output could not be written.
std::vector<LostStream> AVMultiplex(const char* source, const char* temporary, const char* output);
