/*
 * Writes zip archives into a temporary folder and checks what ReadDataFromZipFile gives back for
 * them. Most tests build an archive through the fixture's Make, which encrypts with kPassword,
 * then fetch one member by name through Read and compare it with the data that went in. One test
 * saves a fixed byte array instead, so that reading is also checked without WriteArchive. The
 * damage test loads a good archive as a string, alters its bytes, saves it under another name and
 * reads that. An absent member shows as a result that is not found, while an archive that cannot
 * be opened shows as a std::runtime_error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "test_files.h"
#include "zip_member.h"

namespace fs = std::filesystem;

namespace {

constexpr char kPassword[] = "correct horse";

// Keeps found apart from bytes because Read turns an absent member into an empty string, which is
// also what an empty member holds.
struct ReadResult {
    bool found;
    std::string bytes;
};

ReadResult Read(const fs::path& archive, const char* member, const char* password) {
    const std::optional<std::string> read = ReadDataFromZipFile(archive.c_str(), member, password);
    return {read.has_value(), read.value_or("")};
}

// The fixed seed gives the same bytes on each run. Random bytes hardly compress, so even a
// deflated member stays near its full size in the archive.
std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// Repetitive lines that deflate shrinks well. A line with a one-digit number is 32 bytes long, so
// Text(2) is 64 bytes and Text(10000) is 348890.
std::string Text(size_t lines) {
    std::ostringstream text;
    for (size_t i = 0; i < lines; ++i) text << "layer " << i << " { type: \"Convolution\" }\n";
    return text.str();
}

std::string Load(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read at once. Truncating lets a test reuse one name without leaving the tail of a longer earlier
// file.
void Save(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// GoogleTest builds a new fixture for each test, so tests can reuse a name such as a.zip. folder_
// has to stay declared before dir_, which refers to the path inside it and is initialised second.
class Archive : public ::testing::Test {
protected:
    // After name and data, the two flags of a member say whether it is deflated and whether it is
    // encrypted with kPassword.
    fs::path Make(const std::string& name, const std::vector<ArchiveMember>& members) {
        const fs::path path = dir_ / name;
        WriteArchive(path.string(), members, kPassword);
        return path;
    }

    const TemporaryFolder folder_{"veloram_archive_"};
    const fs::path& dir_ = folder_.path();
};

TEST_F(Archive, ReadsEveryKindOfMemberFromOneArchive) {
    // Larger than one 65535-byte read, so the data arrives in several chunks.
    const std::vector<ArchiveMember> members = {
        {"1.data", Text(20), true, true},
        {"2.data", RandomBytes(300000, 1), true, true},
        {"stored.bin", RandomBytes(200000, 2), false, true},
        {"plain.txt", Text(10000), true, false},
        {"plain-stored.txt", Text(3), false, false},
    };
    const fs::path archive = Make("all.zip", members);
    for (const ArchiveMember& member : members) {
        SCOPED_TRACE(member.name);
        const ReadResult read = Read(archive, member.name.c_str(), kPassword);
        ASSERT_TRUE(read.found);
        EXPECT_EQ(read.bytes.size(), member.data.size());
        // Compared inside EXPECT_TRUE so that a mismatch does not print hundreds of thousands of
        // bytes. The size check before it gives the readable hint.
        EXPECT_TRUE(read.bytes == member.data);
    }
    // A member without encryption needs no password, and ignores any it is given.
    for (const char* password : {static_cast<const char*>(nullptr), "anything"})
        EXPECT_EQ(Read(archive, "plain.txt", password).bytes, members[3].data);
}

// The reader must stay compatible with other zip tools, not only with our writer.
// These bytes were checked with Info-ZIP's "unzip -P pw".
TEST_F(Archive, ReadsStandardTraditionalEncryption) {
    static const char kArchive[] =
        "\x50\x4b\x03\x04\x14\x00\x03\x00\x08\x00\x00\x00\x20\x00\x0e\xd1\x20\x90"
        "\x35\x00\x00\x00\x27\x00\x00\x00\x08\x00\x00\x00\x6e\x6f\x74\x65\x2e\x74"
        "\x78\x74\x2e\x83\x7d\x6c\xa9\x4b\x21\xf9\xc7\x64\x5d\x98\x8f\x0f\x91\x77"
        "\x69\xd7\x62\x2d\x23\xc1\xb8\xa9\x7d\xd3\x74\x7b\xb2\x54\xc0\x62\xc7\xc5"
        "\x03\xc6\x97\x6b\x06\x7d\xf9\x59\x29\x99\x97\xb4\x45\xbd\xbf\xe2\x3d\xc1"
        "\x27\x50\x4b\x01\x02\x00\x00\x14\x00\x03\x00\x08\x00\x00\x00\x20\x00\x0e"
        "\xd1\x20\x90\x35\x00\x00\x00\x27\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x6e\x6f\x74\x65\x2e\x74\x78"
        "\x74\x50\x4b\x05\x06\x00\x00\x00\x00\x01\x00\x01\x00\x36\x00\x00\x00\x5b"
        "\x00\x00\x00\x00\x00";
    // The explicit length is needed because the bytes contain zeros, at which a plain C string
    // would end. The subtracted one is the literal's own terminator.
    Save(dir_ / "standard.zip", std::string(kArchive, sizeof(kArchive) - 1));
    EXPECT_EQ(Read(dir_ / "standard.zip", "note.txt", "pw").bytes,
              "Veloram reads standard zip encryption.\n");
}

// A stored member keeps its length under the wrong password, as decryption changes bytes but not
// their number. For the deflated one no size is expected, since inflating wrongly decrypted data
// can stop anywhere.
TEST_F(Archive, WrongPasswordYieldsOtherBytesWithoutThrowing) {
    const std::string stored = Text(50), deflated = Text(5000);
    const fs::path archive =
        Make("a.zip", {{"stored", stored, false, true}, {"deflated", deflated, true, true}});

    const ReadResult fromStored = Read(archive, "stored", "wrong");
    ASSERT_TRUE(fromStored.found);
    EXPECT_EQ(fromStored.bytes.size(), stored.size());
    EXPECT_NE(fromStored.bytes, stored);

    const ReadResult fromDeflated = Read(archive, "deflated", "wrong");
    ASSERT_TRUE(fromDeflated.found);
    EXPECT_NE(fromDeflated.bytes, deflated);
}

// The wrong names differ from 1.data by case, a missing last letter, a trailing space, another
// digit, being empty and a leading slash, so neither case folding nor prefix matching nor path
// clean-up would go unnoticed.
TEST_F(Archive, OnlyTheExactNameMatches) {
    const fs::path archive = Make("a.zip", {{"1.data", Text(2)}});
    for (const char* name : {"1.DATA", "1.dat", "1.data ", "2.data", "", "/1.data"}) {
        SCOPED_TRACE(name);
        const ReadResult read = Read(archive, name, kPassword);
        EXPECT_FALSE(read.found);
        EXPECT_TRUE(read.bytes.empty());
    }
}

TEST_F(Archive, EmptyMemberIsFoundWithNoBytes) {
    const fs::path archive = Make("a.zip", {{"empty", "", true, true}});
    const ReadResult read = Read(archive, "empty", kPassword);
    EXPECT_TRUE(read.found);
    EXPECT_TRUE(read.bytes.empty());
}

TEST_F(Archive, UnopenableArchivesThrowNamingThePath) {
    const std::string missing = (dir_ / "missing.zip").string();
    const std::string notZip = (dir_ / "not.zip").string();
    Save(notZip, "this is not a zip archive at all");
    // The pointers borrow from missing and notZip, which must outlive this list. A null path has
    // no name to report, so its message must contain "archive path" instead.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {missing.c_str(), missing}, {notZip.c_str(), notZip}, {nullptr, "archive path"}};
    for (const auto& [path, mentioned] : cases) {
        SCOPED_TRACE(mentioned);
        try {
            ReadDataFromZipFile(path, "1.data", kPassword);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(mentioned), std::string::npos) << e.what();
        }
    }
}

// Offset of the first central directory header, found by its signature. Callers add to the result
// without checking for npos, so the archive must still have its directory.
size_t CentralEntry(const std::string& bytes) {
    return bytes.find("PK\x01\x02");
}
// Overwrites width bytes in place, lowest first: 1000 with width 4 becomes e8 03 00 00. The string
// does not grow, so at + width must lie within it, and width may be at most 4 for a 32-bit value.
void PutLittleEndian(std::string& bytes, size_t at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}
// Changes the member's uncompressed size in both headers, so minizip finds them
// consistent and trusts the lie.
void SetSize(std::string& bytes, uint32_t size) {
    // The local header of the first member starts at offset 0 and holds the uncompressed size at
    // byte 22. The central entry holds it at byte 24. This works only for the first member of an
    // archive.
    PutLittleEndian(bytes, 22, size, 4);
    PutLittleEndian(bytes, CentralEntry(bytes) + 24, size, 4);
}

TEST_F(Archive, DamagedArchivesNeverCrash) {
    const size_t size = 150000;
    const std::string data = RandomBytes(size, 3);
    // One way to spoil an archive, with the bound its read must respect. With the size understated
    // as 1000, at most 1000 bytes may come back; overstated as 900000, still no more than the
    // 150000 that exist.
    struct Damage {
        const char* what;
        std::function<void(std::string&)> apply;
        size_t mostBytes;  // what the damaged directory promises, at most
    };
    // Each damage either stops the archive from opening or cuts the read short.
    const std::vector<Damage> damages = {
        {"truncated in the data", [](std::string& b) { b.resize(b.size() / 2); }, size},
        {"data overwritten",
         [](std::string& b) {
             // The middle of the file lies within the member's data, because 150000 random bytes
             // outweigh all the headers.
             for (size_t i = b.size() / 2; i < b.size() / 2 + 64; ++i) b[i] ^= 0x5a;
         },
         size},
        {"directory truncated", [](std::string& b) { b.resize(CentralEntry(b) + 20); }, size},
        {"directory overwritten",
         [](std::string& b) {
             // The last 22 bytes are the end-of-directory record of an archive without a comment.
             // Sparing them leaves the directory locatable but its entries unreadable.
             for (size_t i = CentralEntry(b); i < b.size() - 22; ++i) b[i] = '\xff';
         },
         size},
        {"size understated", [](std::string& b) { SetSize(b, 1000); }, 1000},
        {"size overstated", [](std::string& b) { SetSize(b, 900000); }, size},
        {"name length overstated",
         [](std::string& b) { PutLittleEndian(b, CentralEntry(b) + 28, 0xffff, 2); }, size},
    };
    for (const bool deflate : {true, false}) {
        const std::string original = Load(Make("good.zip", {{"member", data, deflate, true}}));
        for (const Damage& damage : damages) {
            SCOPED_TRACE(std::string(damage.what) + (deflate ? ", deflated" : ", stored"));
            // Each damage starts from a new copy, so that damages do not add up.
            std::string bytes = original;
            damage.apply(bytes);
            const fs::path damaged = dir_ / "damaged.zip";
            Save(damaged, bytes);
            try {
                // Only the amount is checked, as the content may rightly differ after the damage.
                // A member that is not found counts as zero bytes and passes.
                EXPECT_LE(Read(damaged, "member", kPassword).bytes.size(), damage.mostBytes);
            } catch (const std::runtime_error&) {
                // refusing to open the archive is a fine answer too
            }
        }
    }
}

}  // namespace
