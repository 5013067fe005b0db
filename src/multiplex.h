// Resource lookup, the model archive, and putting the source's sound into the export.
#pragma once

#include <string>
#include <vector>

extern "C" {
// Path (UTF-8) of the resource <name>.<extension> (see bundle.h for where), or null.
// The string stays valid until the next call.
const char* GetBundleFilePath(const char* name, const char* extension);

// Reads one member of a password-protected zip archive into a buffer taken from the
// C allocator (*out, freed by the caller with free). Returns the bytes read; 0 with
// *out null when no member has that exact name. Read and checksum errors end the read
// with the bytes so far. A null path, an archive that cannot be opened or a member
// that cannot be opened throw std::runtime_error.
long ReadDataFromZipFile(char** out, const char* archivePath, const char* memberName,
                         const char* password);
}

// The archive password, held scrambled until first asked for.
const char* GetEncryptionKey();

// A stream of the source that the saved movie could not keep.
struct LostStream {
    enum class Kind { Sound, Subtitles, Picture, Attachment };
    int index = 0;          // in the source, counted from 0
    Kind kind = Kind::Sound;
    std::string codec;      // FFmpeg's name, e.g. "hdmv_pgs_subtitle"
    std::string language;   // the stream's language tag, empty when it has none
};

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
