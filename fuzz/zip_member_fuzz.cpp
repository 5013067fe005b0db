// Arbitrary bytes as the model archive, read the way the detector's loading reads it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <sanitizer/allocator_interface.h>

#include "encryption_key.h"
#include "fuzz_input_file.h"
#include "zip_member.h"

namespace {

void Check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "zip_member_fuzz: %s\n", what);
        std::abort();
    }
}

FuzzInputFile& Input() {
    static FuzzInputFile file;
    return file;
}

void ReadMember(const char* member, const char* password) {
    char* buffer = nullptr;
    long count = 0;
    try {
        count = ReadDataFromZipFile(&buffer, Input().Path().c_str(), member, password);
    } catch (const std::runtime_error&) {
        // The documented failure: nothing was handed over, so nothing may be owned.
        Check(buffer == nullptr, "a buffer was handed over with the error");
        return;
    }
    Check(count >= 0, "negative byte count");
    if (buffer == nullptr) {
        Check(count == 0, "bytes counted without a buffer");
        return;
    }
    Check(__sanitizer_get_ownership(buffer), "buffer not from the C allocator");
    Check(static_cast<std::size_t>(count) <= __sanitizer_get_allocated_size(buffer),
          "more bytes counted than the buffer holds");
    // Every counted byte must be readable (the sanitizer checks the reads).
    unsigned sum = 0;
    for (long i = 0; i < count; ++i) {
        sum += static_cast<unsigned char>(buffer[i]);
    }
    volatile unsigned sink = sum;
    (void)sink;
    std::free(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Input();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input().Write(data, size);
    // The members the detector loads, with the real password and with a wrong one,
    // which makes encrypted data decrypt to garbage and fail its checksum.
    for (const char* member : {"1.data", "2.data"}) {
        ReadMember(member, GetEncryptionKey());
        ReadMember(member, "not the archive password");
    }
    return 0;
}
