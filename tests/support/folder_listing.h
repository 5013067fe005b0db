// What a folder holds, to tell what a run left behind in it.
#pragma once

#include <filesystem>
#include <set>
#include <string>

// The names of everything directly in the folder.
std::set<std::string> FileNames(const std::filesystem::path& folder);
