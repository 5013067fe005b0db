/*
 * Checks that GetEncryptionKey returns the archive password and that the built resources library
 * does not contain it as readable text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include "encryption_key.h"

TEST(EncryptionKey, EveryCallReturnsThePasswordInOnePlace) {
    const char* first = GetEncryptionKey();
    const char* second = GetEncryptionKey();
    // Compares the pointers, not the text, so both calls must return the same buffer.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, VELORAM_ARCHIVE_PASSWORD);
}

TEST(EncryptionKey, ResourcesLibraryHoldsNoPlainPassword) {
    std::ifstream in(VELORAM_RESOURCES_LIBRARY, std::ios::binary);
    ASSERT_TRUE(in) << VELORAM_RESOURCES_LIBRARY;
    const std::string library{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(library.find(VELORAM_ARCHIVE_PASSWORD), std::string::npos);
}
