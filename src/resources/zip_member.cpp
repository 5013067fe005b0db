#include "zip_member.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <unzip.h>
#include <zlib.h>

#include "zip_cipher.h"

namespace {

struct UnzCloser {
    void operator()(void* archive) const { unzClose(archive); }
};
using UnzHandle = std::unique_ptr<void, UnzCloser>;

// Closes the member opened in the archive.
struct MemberCloser {
    void operator()(void* archive) const { unzCloseCurrentFile(archive); }
};
using OpenMemberHandle = std::unique_ptr<void, MemberCloser>;

struct Inflater {
    z_stream stream{};
    bool started = inflateInit2(&stream, -MAX_WBITS) == Z_OK;
    Inflater() = default;
    ~Inflater() {
        if (started) inflateEnd(&stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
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

std::runtime_error CannotOpen(const MemberEntry& member, const std::string& path,
                              const std::string& why = "") {
    return std::runtime_error("cannot open member '" + member.name + "' of '" + path + "'" +
                              (why.empty() ? "" : ": " + why));
}

// The member opened as stored, so that it is decrypted and inflated here: the system's
// minizip cannot decrypt (see zip_cipher.h).
struct RawMember {
    OpenMemberHandle handle;
    bool deflated;
};

RawMember OpenMember(unzFile archive, const MemberEntry& member, const std::string& path) {
    int method = 0;
    int level = 0;
    if (unzLocateFile(archive, member.name.c_str(), 1) != UNZ_OK ||
        unzOpenCurrentFile2(archive, &method, &level, 1) != UNZ_OK)
        throw CannotOpen(member, path);
    OpenMemberHandle opened(archive);
    if (method != 0 && method != Z_DEFLATED) throw CannotOpen(member, path, "unknown compression");
    return {std::move(opened), method == Z_DEFLATED};
}

// The member's data as read raw, decrypted and without the encryption header.
class PlainChunks {
public:
    struct Chunk {
        unsigned char* data;
        size_t size;  // may be 0 while the header is skipped
    };

    PlainChunks(const RawMember& member, const MemberEntry& entry, const char* password)
        : archive_(member.handle.get()) {
        if (entry.encrypted && password) cipher_.emplace(password);
        headerLeft_ = cipher_ ? ZipCipher::kHeaderSize : 0;
    }

    // Nothing at the end of the data or on a read error.
    std::optional<Chunk> Next() {
        const int n =
            unzReadCurrentFile(archive_, chunk_.data(), static_cast<unsigned>(chunk_.size()));
        if (n <= 0) return std::nullopt;
        if (cipher_)
            for (int i = 0; i < n; ++i) chunk_[i] = cipher_->Decrypt(chunk_[i]);
        const size_t skipped = std::min(headerLeft_, static_cast<size_t>(n));
        headerLeft_ -= skipped;
        return Chunk{chunk_.data() + skipped, n - skipped};
    }

private:
    unzFile archive_;
    std::optional<ZipCipher> cipher_;
    size_t headerLeft_ = 0;
    std::vector<unsigned char> chunk_ = std::vector<unsigned char>(65535);
};

// Both append to `into` up to `limit` bytes, the size the directory gives. A damaged
// directory may understate the data, and nothing is kept past it whatever the stream
// holds; one that overstates it costs no memory, as the bytes grow with the data.
void CopyStored(PlainChunks& chunks, size_t limit, std::string& into) {
    while (into.size() < limit) {
        const std::optional<PlainChunks::Chunk> chunk = chunks.Next();
        if (!chunk) break;
        into.append(reinterpret_cast<const char*>(chunk->data),
                    std::min(chunk->size, limit - into.size()));
    }
}

void Inflate(PlainChunks& chunks, z_stream& stream, size_t limit, std::string& into) {
    std::vector<unsigned char> out(1 << 16);
    while (into.size() < limit) {
        const std::optional<PlainChunks::Chunk> chunk = chunks.Next();
        if (!chunk) break;
        stream.next_in = chunk->data;
        stream.avail_in = static_cast<uInt>(chunk->size);
        while (stream.avail_in > 0 && into.size() < limit) {
            const size_t room = std::min(limit - into.size(), out.size());
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(room);
            const int result = inflate(&stream, Z_NO_FLUSH);
            into.append(reinterpret_cast<const char*>(out.data()), room - stream.avail_out);
            // The end of the stream, or data that is not one.
            if (result != Z_OK) return;
        }
    }
}

// Read errors, a wrong password and a damaged stream all end the read with the bytes
// so far.
std::string ReadMember(const RawMember& member, const MemberEntry& entry, const char* password,
                       const std::string& path) {
    Inflater inflater;
    if (!inflater.started) throw CannotOpen(entry, path, "unknown compression");
    PlainChunks chunks(member, entry, password);
    const size_t limit = static_cast<size_t>(std::min<ZPOS64_T>(entry.size, SIZE_MAX));
    std::string bytes;
    if (member.deflated)
        Inflate(chunks, inflater.stream, limit, bytes);
    else
        CopyStored(chunks, limit, bytes);
    return bytes;
}

}  // namespace

std::optional<std::string> ReadDataFromZipFile(const char* archivePath, const char* memberName,
                                               const char* password) {
    if (!archivePath) throw std::runtime_error("no model archive path");
    const std::string path = archivePath;
    const UnzHandle archive(unzOpen64(archivePath));
    if (!archive) throw std::runtime_error("cannot open archive '" + path + "'");
    if (!memberName) return std::nullopt;

    for (const MemberEntry& member : ListMembers(archive.get())) {
        if (member.name != memberName) continue;
        const RawMember opened = OpenMember(archive.get(), member, path);
        return ReadMember(opened, member, password, path);
    }
    return std::nullopt;
}
