/*
 * Checks that a plain name and extension resolve to the existing resource file, and that absent
 * files, empty or null parts and names containing a path give null.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "multiplex.h"

TEST(Bundle, FindsResourcesBesideTheExecutable) {
    const char* path = GetBundleFilePath("rsrc", "dat");
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(std::filesystem::equivalent(path, VELORAM_RESOURCE_DIR "/rsrc.dat")) << path;
}

TEST(Bundle, RefusesAbsentFilesAndNamesThatAreNotPlain) {
    // Several of these name files that exist, reached through a path.
    const std::pair<const char*, const char*> cases[] = {
        {"absent", "dat"},
        {"rsrc", "png"},
        {"ja/LC_MESSAGES/Veloram", "mo"},
        {"../resources/rsrc", "dat"},
        {"..", "dat"},
        {"rsrc", "dat/../rsrc.dat"},
        {"", "dat"},
        {"rsrc", ""},
        {nullptr, "dat"},
        {"rsrc", nullptr},
    };
    for (const auto& [name, extension] : cases) {
        // A std::string must not be built from null, so the null cases get a printable label.
        SCOPED_TRACE(std::string(name ? name : "(null)") + " . " +
                     (extension ? extension : "(null)"));
        EXPECT_EQ(GetBundleFilePath(name, extension), nullptr);
    }
}
