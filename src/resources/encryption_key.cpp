#include <cstddef>
#include <mutex>

#include "encryption_key.h"
#include "encryption_key_data.h"

namespace {

bool isEncrypted = false;
std::mutex keyMutex;

}  // namespace

const char* GetEncryptionKey() {
    const std::lock_guard<std::mutex> lock(keyMutex);
    if (!isEncrypted) {
        // The inverse of the scrambling in cmake/encryption_key.cmake; the last byte
        // is the terminating zero, left as it is.
        for (size_t i = 0; i + 1 < sizeof(archiveKey); ++i)
            archiveKey[i] ^= static_cast<unsigned char>((0x5B + 0x2F * i) & 0xFF);
        isEncrypted = true;
    }
    return reinterpret_cast<const char*>(archiveKey);
}
