/*
 * Checks that the built resource folder holds its files, none of them empty, and that the two
 * pictures have the channels expected of them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace fs = std::filesystem;

TEST(Resources, BuiltFolderHoldsEverythingTheProgramLooksUp) {
    const fs::path folder = VELORAM_RESOURCE_DIR;
    for (const char* name :
         {"rsrc.dat", "veloram_logo.png", "copyrights.png", "ja/LC_MESSAGES/Veloram.mo"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_regular_file(folder / name) && fs::file_size(folder / name) > 0);
    }
}

TEST(Resources, LogoIsOpaqueAndCreditsFloatOnTransparency) {
    // IMREAD_UNCHANGED keeps an alpha channel if there is one. The default mode would convert to
    // three channels and make this check meaningless.
    const cv::Mat logo = cv::imread(VELORAM_RESOURCE_DIR "/veloram_logo.png", cv::IMREAD_UNCHANGED);
    EXPECT_EQ(logo.channels(), 3);

    const cv::Mat credits =
        cv::imread(VELORAM_RESOURCE_DIR "/copyrights.png", cv::IMREAD_UNCHANGED);
    ASSERT_EQ(credits.channels(), 4);
    cv::Mat alpha;
    cv::extractChannel(credits, alpha, 3);
    double least = 0, most = 0;
    cv::minMaxLoc(alpha, &least, &most);
    // The extremes show that some pixels are fully transparent and others fully opaque.
    EXPECT_EQ(least, 0);
    EXPECT_EQ(most, 255);
}
