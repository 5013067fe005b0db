/*
 * Collects entry names into a sorted set, so two listings compare directly.
 */
#include "folder_listing.h"

std::set<std::string> FileNames(const std::filesystem::path& folder) {
    std::set<std::string> names;
    // Throws when the folder cannot be opened.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}
