/*
 * Keeps one temporary file per object: the constructor creates it under a unique name, each write
 * truncates and refills it, and the destructor removes it.
 */
#include "fuzz_input_file.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

FuzzInputFile::FuzzInputFile() {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/veloram-fuzz-XXXXXX";
    // mkstemp replaces the XXXXXX in place, so pattern holds the real file name afterwards.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        std::perror("veloram fuzz: cannot create the input file");
        std::abort();
    }
    close(fd);
    m_path = pattern;
}

FuzzInputFile::~FuzzInputFile() {
    unlink(m_path.c_str());
}

void FuzzInputFile::Write(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(m_path.c_str(), "wb");
    if (!file || (size > 0 && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0) {
        std::perror("veloram fuzz: cannot write the input file");
        std::abort();
    }
}
