// Shell commands for tests that look at media with ffprobe, ffmpeg and the like.
#pragma once

#include <string>

// The text quoted for a POSIX shell, whatever characters it holds.
std::string Quote(const std::string& text);

// Runs a shell command and returns what it wrote to standard output ("" when it
// cannot start).
std::string Capture(const std::string& command);
