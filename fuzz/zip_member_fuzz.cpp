// Arbitrary bytes as the model archive, read the way the detector's loading reads it.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "encryption_key.h"
#include "fuzz_input_file.h"
#include "zip_member.h"

namespace {

FuzzInputFile& Input() {
    static FuzzInputFile file;
    return file;
}

void ReadMember(const char* member, const char* password) {
    std::optional<std::string> bytes;
    try {
        bytes = ReadDataFromZipFile(Input().Path().c_str(), member, password);
    } catch (const std::runtime_error&) {
        return;  // the documented failure
    }
    if (!bytes) return;
    // Every byte handed over must be readable (the sanitizer checks the reads).
    unsigned sum = 0;
    for (const char c : *bytes) sum += static_cast<unsigned char>(c);
    volatile unsigned sink = sum;
    (void)sink;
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
