#include "partial_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

namespace {

const char kTag[] = ".part-veloram-";
constexpr size_t kTagLength = sizeof kTag - 1;
constexpr size_t kSuffixLength = kTagLength + 8;  // and eight hex digits

[[noreturn]] void Fail(const std::string& what, const std::string& output, int err) {
    throw std::runtime_error(what + " '" + output + "': " + std::strerror(err));
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool IsPartialFileName(const std::string& name) {
    if (name.size() <= kSuffixLength) return false;
    const size_t tag = name.size() - kSuffixLength;
    if (name.compare(tag, kTagLength, kTag) != 0) return false;
    for (size_t i = tag + kTagLength; i < name.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])) ||
            std::isupper(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

void RemoveStalePartialFiles(const std::string& folder) {
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;  // the save itself will say what is wrong with the folder
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsPartialFileName(name)) continue;
        // Only a plain file of ours that no running save holds locked.
        const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info;
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(dirFd, name.c_str(), 0);
        close(fd);
    }
    closedir(dir);
}

PartialFile::PartialFile(const std::string& output) : output_(output) {
    RemoveStalePartialFiles(FolderOf(output));
    // A fresh name beside the output, so the final rename stays within one file
    // system; O_EXCL so two saves never share one. An output name near the file
    // system's limit leaves no room for the suffix, so the name is cut short instead.
    std::string stem = output;
    const size_t nameStart = stem.rfind('/') + 1;  // 0 when there is no folder
    if (stem.size() - nameStart > NAME_MAX - kSuffixLength)
        stem.resize(nameStart + NAME_MAX - kSuffixLength);
    std::random_device entropy;
    for (;;) {
        char suffix[kSuffixLength + 1];
        std::snprintf(suffix, sizeof suffix, "%s%08x", kTag, static_cast<unsigned>(entropy()));
        path_ = stem + suffix;
        fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) {
        const int err = errno;
        path_.clear();  // not ours to remove
        Fail("cannot create the output file", output, err);
    }
    // Held until the file is placed or removed: a save that was killed lets go of it,
    // which is how the next save knows the file is stale. A replaced movie keeps its
    // permissions.
    struct stat existing;
    int err = 0;
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0 ||
        (stat(output.c_str(), &existing) == 0 && fchmod(fd_, existing.st_mode & 07777) != 0))
        err = errno;
    if (err) {
        std::remove(path_.c_str());  // the destructor does not run for a constructor that throws
        close(fd_);
        Fail("cannot set up the output file", output, err);
    }
}

PartialFile::~PartialFile() {
    if (!path_.empty() && !placed_) std::remove(path_.c_str());
    if (fd_ >= 0) close(fd_);
}

void PartialFile::Place() {
    // On disk before it takes the old file's place, so a crash cannot leave an empty movie.
    if (fsync(fd_) != 0) Fail("cannot write the output file", output_, errno);
    if (std::rename(path_.c_str(), output_.c_str()) != 0)
        Fail("cannot replace the output file", output_, errno);
    placed_ = true;
}
