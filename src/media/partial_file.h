// The file a save writes beside its output, so the output is only replaced once the
// new movie is complete.
#pragma once

#include <string>

class PartialFile {
public:
    // Removes what interrupted saves left in the output's folder, then creates a fresh
    // partial file there (named "<output>.part-veloram-<8 hex digits>", cut short for a
    // long name), locked while this object lives and with the permissions of the file
    // it will replace. Throws std::runtime_error naming output.
    explicit PartialFile(const std::string& output);
    // Removes the file unless it was placed.
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const std::string& Path() const { return path_; }

    // Puts the complete file on disk, then in the output's place. Throws std::runtime_error.
    void Place();

private:
    std::string output_;
    std::string path_;
    int fd_ = -1;
    bool placed_ = false;
};

// Whether a file name is one PartialFile makes.
bool IsPartialFileName(const std::string& name);

// Removes the partial files in folder that no running save holds: those of a save
// whose program was killed.
void RemoveStalePartialFiles(const std::string& folder);
