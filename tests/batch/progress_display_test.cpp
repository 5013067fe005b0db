// A progress line on a terminal fits its width and keeps what it tells: the frames,
// the time left and the last word; the movie's name gives way.
#include <gtest/gtest.h>

#include <string>

#include "progress_display.h"

TEST(FitTo, TheNameGivesWayInItsMiddleSoTheFiguresStay) {
    const std::string name = "holiday on the beach with the whole family, day two.mp4";
    const std::string figures = ": analysing, 244/1271 frames, 29.2 frames/s, 0:35 left";
    const struct {
        const char* what;
        std::string text;
        int columns;
        std::string expected;
    } cases[] = {
        {"fits", "short.mp4: done", 80, "short.mp4: done"},
        {"the name shortened", name + figures, 80, "holiday on ...day two.mp4" + figures},
        {"too narrow for the figures: cut at the end", name + figures, 40,
         "holiday on the beach with the whole fam"},
        {"no name given: cut at the end", "abcdefghij", 6, "abcde"},
    };
    for (const auto& c : cases) {
        const std::string fitted = FitTo(c.text, c.columns, name);
        EXPECT_LE(fitted.size(), static_cast<size_t>(c.columns - 1)) << c.what;
        EXPECT_EQ(fitted, c.expected) << c.what;
    }
    // A name in Japanese is cut between characters, never inside one.
    const std::string japanese = "家族旅行の動画、海辺で撮った二日目の長いもの.mp4";
    const std::string fitted = FitTo(japanese + figures, 80, japanese);
    EXPECT_NE(fitted.find("..."), std::string::npos);
    for (size_t i = 0; i < fitted.size(); ++i) {
        if (fitted.compare(i, 3, "...") == 0) {
            ASSERT_GT(i, 0u);
            EXPECT_NE(static_cast<unsigned char>(fitted[i - 1]) & 0xC0, 0xC0) << "a cut lead byte";
            EXPECT_NE(static_cast<unsigned char>(fitted[i + 3]) & 0xC0, 0x80) << "a cut tail";
            break;
        }
    }
}
