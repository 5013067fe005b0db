/*
 * Builds each zip member completely in memory, so minizip only adds headers and the central
 * directory. The order is fixed: checksum of the plain data, then optional deflate, then optional
 * encryption, then a raw write. Any failure throws, and the owning handle still closes the archive
 * as the stack unwinds, which leaves a partial file for the caller to remove.
 */
#include "archive_writer.h"

#include <memory>
#include <random>
#include <stdexcept>

#include <zip.h>
#include <zlib.h>

#include "zip_cipher.h"

namespace {

struct ZipCloser {
    // Runs only when an exception leaves WriteArchive early; the result is dropped because another
    // error is already on its way.
    void operator()(void* zip) const { zipClose(zip, nullptr); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

// A bare deflate stream, as zip members hold it.
std::string Deflate(const std::string& data) {
    z_stream stream{};
    // Negative window bits leave out the zlib header and trailer.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::runtime_error("cannot start compression");
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can take in
    // all the input and end the stream.
    std::string packed(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    const int result = deflate(&stream, Z_FINISH);
    // total_out is read before deflateEnd releases the stream, and cuts the buffer from its bound
    // to the real length.
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("cannot compress");
    return packed;
}

// The random header ends with the CRC's top byte, which readers may use to tell a
// wrong password.
std::string Encrypt(const std::string& payload, uLong crc, const char* password) {
    std::random_device random;
    std::string header(ZipCipher::kHeaderSize, '\0');
    for (char& c : header) c = static_cast<char>(random());
    // For a CRC of 0x12345678 the last header byte is 0x12 before encryption.
    header.back() = static_cast<char>(crc >> 24);
    // Header and payload pass through one cipher object in this order, so the result is
    // kHeaderSize bytes longer than the payload.
    std::string sealed = header + payload;
    ZipCipher cipher(password);
    for (char& c : sealed) c = static_cast<char>(cipher.Encrypt(static_cast<unsigned char>(c)));
    return sealed;
}

}  // namespace

void WriteArchive(const std::string& path, const std::vector<ArchiveMember>& members,
                  const char* password) {
    ZipHandle zip(zipOpen64(path.c_str(), APPEND_STATUS_CREATE));
    if (!zip) throw std::runtime_error("cannot create archive '" + path + "'");

    for (const ArchiveMember& member : members) {
        const auto* bytes = reinterpret_cast<const Bytef*>(member.data.data());
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(member.data.size()));
        std::string stored = member.deflate ? Deflate(member.data) : member.data;
        // A null password leaves every member unencrypted, whatever its own flag says.
        const bool encrypt = member.encrypt && password;
        if (encrypt) stored = Encrypt(stored, crc, password);

        // minizip only frames the member: it gets the bytes ready made (raw), and the
        // encryption flag through the base flags, since its own encryption is unusable.
        zip_fileinfo info{};
        const int opened = zipOpenNewFileInZip4_64(
            zip.get(), member.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
            member.deflate ? Z_DEFLATED : 0, member.deflate ? Z_BEST_COMPRESSION : 0, 1, -MAX_WBITS,
            8, Z_DEFAULT_STRATEGY, nullptr, 0, 0, encrypt ? 1 : 0, 0);
        // A raw close needs the uncompressed size and CRC, since minizip sees only the prepared
        // bytes.
        if (opened != ZIP_OK ||
            zipWriteInFileInZip(zip.get(), stored.data(), static_cast<unsigned>(stored.size())) !=
                ZIP_OK ||
            zipCloseFileInZipRaw64(zip.get(), member.data.size(), crc) != ZIP_OK)
            throw std::runtime_error("cannot write member '" + member.name + "' of '" + path + "'");
    }
    // release() keeps the deleter from closing the archive a second time, and this close is
    // checked because it writes the central directory.
    if (zipClose(zip.release(), nullptr) != ZIP_OK)
        throw std::runtime_error("cannot finish archive '" + path + "'");
}
