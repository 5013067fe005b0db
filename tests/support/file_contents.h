// Whole files read and written at once, byte for byte.
#pragma once

#include <filesystem>
#include <string>

// Everything the file holds; "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Replaces the file with text (or makes it).
void WriteFile(const std::filesystem::path& path, const std::string& text);
