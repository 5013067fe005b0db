// Resource lookup, the model archive, and putting the source's sound into the export.
#pragma once

extern "C" {
// Path (UTF-8) of the resource <name>.<extension> (see bundle.h for where), or null.
// The string stays valid until the next call.
const char* GetBundleFilePath(const char* name, const char* extension);

// Reads one member of a password-protected zip archive into a buffer taken from the
// C allocator (*out, freed by the caller with free). Returns the bytes read; 0 with
// *out null when no member has that exact name. Read and checksum errors end the read
// with the bytes so far. A null path, an archive that cannot be opened or a member
// that cannot be opened throw std::runtime_error.
long ReadDataFromZipFile(char** out, const char* archivePath, const char* memberName,
                         const char* password);
}

// The archive password, held scrambled until first asked for.
const char* GetEncryptionKey();

// Writes output from the picture of temporary and the sound of source, both from time
// zero, in a QuickTime container. The output only replaces an existing file once it
// is complete. Throws std::runtime_error when the output could not be written.
void AVMultiplex(const char* source, const char* temporary, const char* output);
