// A file in the temporary folder that has no name there, so nothing is left behind
// however the program ends.
#pragma once

#include <string>

class ScratchFile {
public:
    // Throws std::runtime_error when the temporary folder ($TMPDIR, else /tmp) takes
    // no file.
    ScratchFile();
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // A path that opens this file again for reading or writing, while it is held.
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};
