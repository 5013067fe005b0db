// Temporary folders and external programs for tests that make their own media.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "save/movie_export.h"

// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Runs a program found on PATH with exactly these arguments (no shell, so a file name
// is never read as part of a command) and waits for it. Throws std::runtime_error
// naming the program when it cannot start or does not exit with status 0.
void RunProgram(const std::vector<std::string>& arguments);

// ffprobe's "flat" output for the movie, shown with the given ffprobe arguments, as
// key -> value with quotes removed: streams.stream.0.codec_name -> h264.
std::map<std::string, std::string> ProbeFlat(const std::string& movie,
                                             const std::string& arguments);

// An export that nobody watches: every frame is let through.
class NoObserver : public ExportObserver {
public:
    bool FrameWritten(const ExportedFrame&) override { return true; }
};
