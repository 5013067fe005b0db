#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "multiplex.h"

namespace {

// A resource name is a single file name; anything that could climb out of the
// resources folder is refused.
bool IsPlainName(const std::string& part) {
    return !part.empty() && part.find('/') == std::string::npos && part != "." &&
           part != "..";
}

// The folder of the running program, from the kernel rather than the current folder
// or the environment, which the user controls.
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

}  // namespace

extern "C" const char* GetBundleFilePath(const char* name, const char* extension) {
    // The returned pointer points in here: it stays valid until the next call.
    static std::string found;
    if (!name || !extension || !IsPlainName(name) || !IsPlainName(extension)) return nullptr;
    const std::string folder = ExecutableFolder();
    if (folder.empty()) return nullptr;
    const std::string path = folder + "/resources/" + name + "." + extension;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    found = path;
    return found.c_str();
}
