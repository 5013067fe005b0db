// Writes small model archives as the zip fuzzer's starting corpus. The real archive
// holds the model, which never enters the repository, so look-alikes are made each run.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "encryption_key.h"

namespace {

const std::string kDescription =
    "name: \"face\"\ninput: \"data\"\ninput_shape { dim: 1 dim: 3 dim: 300 dim: 300 }\n"
    "layer { name: \"conv1\" type: \"Convolution\" bottom: \"data\" top: \"conv1\" }\n";

// 300 bytes from a fixed formula, so each run gives the same weights. For i = 9 it is 333 ^ 1 =
// 332, of which the char keeps the low byte, 76.
std::string Weights() {
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
        bytes.push_back(static_cast<char>((i * 37) ^ (i >> 3)));
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const std::string weights = Weights();
    // name, data, deflate, encrypt
    const struct {
        // The seeds cover deflated and stored data, encrypted and plain, an archive without
        // 2.data, and names that nearly match: near-names.zip has no 1.data, and its 2.data is
        // empty.
        const char* file;
        std::vector<ArchiveMember> members;
    } seeds[] = {
        {"deflated-encrypted.zip",
         {{"1.data", kDescription, true, true}, {"2.data", weights, true, true}}},
        {"stored-encrypted.zip",
         {{"1.data", kDescription, false, true}, {"2.data", weights, false, true}}},
        {"plain.zip", {{"1.data", kDescription, true, false}, {"2.data", weights, false, false}}},
        {"one-member.zip", {{"1.data", kDescription, true, true}}},
        {"near-names.zip",
         {{"models/", "", false, false},
          {"1.dat", kDescription, false, true},
          {"2.DATA", weights, true, true},
          {"2.data", "", true, true}}},
    };
    // An exception from one archive ends the run with status 1; the seeds written before it stay
    // in the folder.
    try {
        for (const auto& seed : seeds) {
            // Each archive gets the key the zip fuzzer tries first, so its reads can get past
            // decryption.
            WriteArchive(dir + "/" + seed.file, seed.members, GetEncryptionKey());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zip_seed_maker: %s\n", e.what());
        return 1;
    }
    return 0;
}
