/*
 * Checks that repeated calls to the key getter hand back one and the same pointer to the password,
 * and that the built core library, read as raw bytes, does not contain that password as plain
 * text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "multiplex.h"

TEST(EncryptionKey, EveryCallReturnsThePasswordInOnePlace) {
    const char* first = GetEncryptionKey();
    const char* second = GetEncryptionKey();
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, VELORAM_ARCHIVE_PASSWORD);
}

TEST(EncryptionKey, CoreLibraryHoldsNoPlainPassword) {
    std::ifstream in(VELORAM_CORE_LIBRARY, std::ios::binary);
    ASSERT_TRUE(in) << VELORAM_CORE_LIBRARY;
    const std::string library{std::istreambuf_iterator<char>(in),
                              std::istreambuf_iterator<char>()};
    EXPECT_EQ(library.find(VELORAM_ARCHIVE_PASSWORD), std::string::npos);
}
