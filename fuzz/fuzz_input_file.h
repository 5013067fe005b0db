// A private file that holds the current fuzz input, for code that only reads from paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class FuzzInputFile {
public:
    // Creates the file in $TMPDIR (or /tmp); aborts if it cannot, since no input could
    // then be tried.
    FuzzInputFile();
    ~FuzzInputFile();
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    // Replaces the file's contents with the input.
    void Write(const std::uint8_t* data, std::size_t size);
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};
