// Reading one member of the password-protected model archive.
#pragma once

extern "C" {
// Reads one member of a password-protected zip archive into a buffer taken from the
// C allocator (*out, freed by the caller with free). Returns the bytes read; 0 with
// *out null when no member has that exact name. Read and checksum errors end the read
// with the bytes so far. A null path, an archive that cannot be opened or a member
// that cannot be opened throw std::runtime_error.
long ReadDataFromZipFile(char** out, const char* archivePath, const char* memberName,
                         const char* password);
}
