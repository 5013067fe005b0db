// Writes zip archives with minizip: the model packer and the archive tests share it.
#pragma once

#include <string>
#include <vector>

struct ArchiveMember {
    std::string name;
    std::string data;
    bool deflate = true;
    bool encrypt = true;
};

// Creates (or replaces) the archive at path with the members in the given order.
// Encrypted members use traditional zip encryption with password.
// Throws std::runtime_error naming the archive and member that could not be written.
void WriteArchive(const std::string& path, const std::vector<ArchiveMember>& members,
                  const char* password);
