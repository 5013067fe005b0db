#include "scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder == '/' ? folder : "/tmp";
}

}  // namespace

ScratchFile::ScratchFile() {
    const std::string folder = TemporaryFolder();
    fd_ = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // A file system without unnamed files: a named one, unlinked at once.
        std::string pattern = folder + "/veloram-XXXXXX";
        fd_ = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ >= 0) unlink(pattern.c_str());
    }
    if (fd_ < 0)
        throw std::runtime_error("cannot create a temporary file in '" + folder +
                                 "': " + std::strerror(errno));
    // Opening the descriptor's /proc link reaches the file itself, so the encoder and
    // the remux can open it by name.
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

ScratchFile::~ScratchFile() {
    if (fd_ >= 0) close(fd_);
}
