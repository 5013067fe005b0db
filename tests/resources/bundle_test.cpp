/*
 * Checks how resource files are located: GetBundleFilePath must find a plain name with its
 * extension and give null for anything else, and ResourceLayoutFor must derive the resource and
 * catalog folders from the executable's folder. The layout test builds its own folder trees,
 * because the answer depends on what exists on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "bundle.h"
#include "test_files.h"

TEST(Bundle, FindsResourcesBesideTheExecutable) {
    const char* path = GetBundleFilePath("rsrc", "dat");
    ASSERT_NE(path, nullptr);
    // Compares the files themselves, so a differently spelled path to the same file passes.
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
        SCOPED_TRACE(std::string(name ? name : "(null)") + " . " +
                     (extension ? extension : "(null)"));
        EXPECT_EQ(GetBundleFilePath(name, extension), nullptr);
    }
}

TEST(Bundle, LayoutIsTheBuildTreeOrTheInstalledPrefix) {
    namespace fs = std::filesystem;
    const TemporaryFolder folder("veloram_layout_");
    const fs::path& root = folder.path();
    const fs::path buildBin = root / "build" / "bin";
    fs::create_directories(buildBin / "resources");
    const fs::path installedBin = root / "prefix" / "bin";
    fs::create_directories(installedBin);
    // A plain file named like the build tree's folder does not make one.
    const fs::path oddBin = root / "odd" / "bin";
    fs::create_directories(oddBin);
    { std::ofstream(oddBin / "resources") << "not a folder"; }

    // A resources folder beside the executable serves for both kinds of file. Otherwise the last
    // part of the folder gives way to share, so prefix/bin leads to prefix/share/veloram and
    // prefix/share/locale. An empty folder gives two empty paths.
    const struct {
        fs::path folder;
        std::string resources;
        std::string catalogs;
    } cases[] = {
        {buildBin, (buildBin / "resources").string(), (buildBin / "resources").string()},
        {installedBin, (root / "prefix/share/veloram").string(),
         (root / "prefix/share/locale").string()},
        {oddBin, (root / "odd/share/veloram").string(), (root / "odd/share/locale").string()},
        {"", "", ""},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.folder.string());
        const ResourceLayout layout = ResourceLayoutFor(expected.folder.string());
        EXPECT_EQ(layout.resources, expected.resources);
        EXPECT_EQ(layout.catalogs, expected.catalogs);
    }
}
