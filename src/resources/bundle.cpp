#include "bundle.h"

#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A resource name is a single file name; anything that could climb out of the
// resources folder is refused.
bool IsPlainName(const std::string& part) {
    return !part.empty() && part.find('/') == std::string::npos && part != "." && part != "..";
}

std::string ExecutableFolder() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return {};
        if (static_cast<size_t>(length) < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);  // possibly cut short: try again with more room
    }
    return path.substr(0, path.rfind('/'));
}

// The kernel's path of the executable has no symbolic links left in it, so ".." can
// be taken away lexically.
std::string Beside(const std::string& folder, const char* relative) {
    return (std::filesystem::path(folder) / relative).lexically_normal().string();
}

}  // namespace

ResourceLayout ResourceLayoutFor(const std::string& programFolder) {
    if (programFolder.empty()) return {};
    const std::string buildTree = programFolder + "/resources";
    struct stat info {};
    if (stat(buildTree.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {buildTree, buildTree};
    return {Beside(programFolder, VELORAM_INSTALLED_RESOURCES),
            Beside(programFolder, VELORAM_INSTALLED_CATALOGS)};
}

ResourceLayout FindResourceLayout() {
    return ResourceLayoutFor(ExecutableFolder());
}

extern "C" const char* GetBundleFilePath(const char* name, const char* extension) {
    // The returned pointer points in here: it stays valid until the next call.
    static std::string found;
    if (!name || !extension || !IsPlainName(name) || !IsPlainName(extension)) return nullptr;
    const std::string folder = FindResourceLayout().resources;
    if (folder.empty()) return nullptr;
    const std::string path = folder + "/" + name + "." + extension;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    found = path;
    return found.c_str();
}
