// Reading one member of the password-protected model archive.
#pragma once

#include <optional>
#include <string>

// Reads one member of a password-protected zip archive. Returns its bytes; nothing
// when no member has that exact name (or the name is null). Read and checksum errors
// end the read with the bytes so far. A null path, an archive that cannot be opened
// or a member that cannot be opened throw std::runtime_error.
std::optional<std::string> ReadDataFromZipFile(const char* archivePath, const char* memberName,
                                               const char* password);
