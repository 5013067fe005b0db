#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <unzip.h>
#include <zlib.h>

#include "zip_member.h"
#include "zip_cipher.h"

namespace {

struct UnzCloser {
    void operator()(void* archive) const { unzClose(archive); }
};
using UnzHandle = std::unique_ptr<void, UnzCloser>;

// Closes the member opened in the archive.
struct OpenMember {
    unzFile archive;
    ~OpenMember() { unzCloseCurrentFile(archive); }
};

struct Inflater {
    z_stream stream{};
    bool started = inflateInit2(&stream, -MAX_WBITS) == Z_OK;
    ~Inflater() {
        if (started) inflateEnd(&stream);
    }
};

struct MemberEntry {
    std::string name;
    ZPOS64_T size;
    bool encrypted;
};

std::vector<MemberEntry> ListMembers(unzFile archive) {
    std::vector<MemberEntry> members;
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(archive, &global) != UNZ_OK) return members;
    if (unzGoToFirstFile(archive) != UNZ_OK) return members;
    for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        std::string name(info.size_filename, '\0');
        if (unzGetCurrentFileInfo64(archive, &info, name.data(), name.size() + 1, nullptr, 0,
                                    nullptr, 0) != UNZ_OK)
            break;
        members.push_back({std::move(name), info.uncompressed_size, (info.flag & 1) != 0});
        if (i + 1 < global.number_entry && unzGoToNextFile(archive) != UNZ_OK) break;
    }
    return members;
}

}  // namespace

extern "C" long ReadDataFromZipFile(char** out, const char* archivePath, const char* memberName,
                                    const char* password) {
    if (!out) throw std::invalid_argument("ReadDataFromZipFile needs an output pointer");
    *out = nullptr;
    long count = 0;
    if (!archivePath) throw std::runtime_error("no model archive path");
    const std::string path = archivePath;
    UnzHandle archive(unzOpen64(archivePath));
    if (!archive) throw std::runtime_error("cannot open archive '" + path + "'");
    if (!memberName) return 0;

    for (const MemberEntry& member : ListMembers(archive.get())) {
        if (member.name != memberName) continue;
        // The member is read as stored and decrypted and inflated here, because the
        // system's minizip cannot decrypt (see zip_cipher.h).
        int method = 0;
        int level = 0;
        if (unzLocateFile(archive.get(), member.name.c_str(), 1) != UNZ_OK ||
            unzOpenCurrentFile2(archive.get(), &method, &level, 1) != UNZ_OK)
            throw std::runtime_error("cannot open member '" + member.name + "' of '" + path + "'");
        const OpenMember opened{archive.get()};
        Inflater inflater;
        if ((method != 0 && method != Z_DEFLATED) || !inflater.started)
            throw std::runtime_error("cannot open member '" + member.name + "' of '" + path +
                                     "': unknown compression");
        std::optional<ZipCipher> cipher;
        if (member.encrypted && password) cipher.emplace(password);
        size_t headerLeft = cipher ? ZipCipher::kHeaderSize : 0;

        const size_t capacity = static_cast<size_t>(member.size);
        // One byte for an empty member keeps "found" (non-null) apart from "absent".
        std::unique_ptr<char, decltype(&free)> buffer(
            static_cast<char*>(std::malloc(capacity > 0 ? capacity : 1)), &free);
        if (!buffer) throw std::bad_alloc();

        // A damaged directory may understate the data: nothing is written past the
        // buffer, whatever the stream holds. Read errors, a wrong password and a
        // damaged stream all end the read with the bytes so far.
        std::vector<unsigned char> chunk(65535);
        bool finished = false;
        while (!finished && static_cast<size_t>(count) < capacity) {
            const int n = unzReadCurrentFile(archive.get(), chunk.data(),
                                             static_cast<unsigned>(chunk.size()));
            if (n <= 0) break;
            if (cipher)
                for (int i = 0; i < n; ++i) chunk[i] = cipher->Decrypt(chunk[i]);
            const size_t skipped = std::min(headerLeft, static_cast<size_t>(n));
            headerLeft -= skipped;
            unsigned char* data = chunk.data() + skipped;
            const size_t size = n - skipped;

            if (method == 0) {
                const size_t copied = std::min(size, capacity - count);
                std::memcpy(buffer.get() + count, data, copied);
                count += static_cast<long>(copied);
                continue;
            }
            z_stream& stream = inflater.stream;
            stream.next_in = data;
            stream.avail_in = static_cast<uInt>(size);
            while (stream.avail_in > 0 && static_cast<size_t>(count) < capacity) {
                const size_t room = std::min<size_t>(capacity - count, UINT_MAX);
                stream.next_out = reinterpret_cast<Bytef*>(buffer.get() + count);
                stream.avail_out = static_cast<uInt>(room);
                const int result = inflate(&stream, Z_NO_FLUSH);
                count += static_cast<long>(room - stream.avail_out);
                if (result != Z_OK) {
                    finished = true;  // the end of the stream, or data that is not one
                    break;
                }
            }
        }
        *out = buffer.release();
        return count;
    }
    return 0;
}
