// Traditional PKWARE zip encryption, shared by the archive reader and the packer.
// Debian's minizip cannot be trusted with it: its reader refuses passwords and its
// writer derives the keys from zlib's CRC table read with the wrong element width,
// so neither side can use minizip's own password support.
#pragma once

#include <cstdint>

#include <zlib.h>

class ZipCipher {
public:
    // Every encrypted member starts with this many bytes of encrypted header.
    static constexpr int kHeaderSize = 12;

    explicit ZipCipher(const char* password) {
        for (const char* p = password; *p; ++p) Update(static_cast<unsigned char>(*p));
    }

    unsigned char Decrypt(unsigned char c) {
        const unsigned char plain = c ^ KeyStream();
        Update(plain);
        return plain;
    }

    unsigned char Encrypt(unsigned char plain) {
        const unsigned char c = plain ^ KeyStream();
        Update(plain);
        return c;
    }

private:
    static uint32_t Crc(uint32_t crc, unsigned char byte) {
        return static_cast<uint32_t>(get_crc_table()[(crc ^ byte) & 0xff]) ^ (crc >> 8);
    }

    unsigned char KeyStream() const {
        const uint32_t t = (keys_[2] & 0xffff) | 2;
        return static_cast<unsigned char>((t * (t ^ 1)) >> 8);
    }

    void Update(unsigned char plain) {
        keys_[0] = Crc(keys_[0], plain);
        keys_[1] = (keys_[1] + (keys_[0] & 0xff)) * 134775813u + 1;
        keys_[2] = Crc(keys_[2], static_cast<unsigned char>(keys_[1] >> 24));
    }

    uint32_t keys_[3] = {305419896u, 591751049u, 878082192u};
};
