/*
 * Joins folder, source stem and a fixed suffix, converting from and to UTF-8 explicitly so
 * non-ASCII names don't depend on the system's code page.
 */
#include "save/output_name.h"

#include <filesystem>

std::string OutputPathFor(const std::string& source, const std::string& outputFolder) {
    namespace fs = std::filesystem;
    const fs::path path = fs::u8path(source);
    const fs::path name = fs::u8path(path.stem().u8string() + "-blurred.mp4");
    const fs::path folder = outputFolder.empty() ? path.parent_path() : fs::u8path(outputFolder);
    return (folder / name).u8string();
}
