// The --tracks file tells detected, added and drawn boxes apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tracks_file.h"

TEST(TracksFile, DetectedAddedAndDrawnFramesAreToldApart) {
    PlannedMovie movie;
    // The quotes in this name would end the JSON string early if written as they are, so the text
    // must hold a backslash before each.
    movie.source = "in/a \"b\".mp4";
    movie.output = "in/a-blurred.mp4";
    movie.action = PlannedMovie::Action::Blur;
    BlurResult result;
    result.status = BlurResult::Status::Done;
    result.frames = 3;
    result.picture = cv::Size(64, 48);
    result.fps = 25;
    TrackRecord face;
    face.id = 0;
    // Frame 0 carries a confidence, so it counts as detected; frame 1 has none in a track that is
    // not drawn, which the file marks as extended.
    face.frames = {{0, cv::Rect(1, 2, 3, 4), 0.5f}, {1, cv::Rect(2, 2, 3, 4), std::nullopt}};
    TrackRecord drawn;
    drawn.id = 1;
    drawn.drawn = true;
    drawn.frames = {{2, cv::Rect(5, 6, 7, 8), std::nullopt}};
    result.tracks = {face, drawn};

    const std::string text = TracksJson({movie}, {result});
    EXPECT_NE(text.find("\"source\": \"in/a \\\"b\\\".mp4\""), std::string::npos) << text;
    EXPECT_NE(text.find("{\"id\": 0, \"frames\": ["), std::string::npos) << text;
    EXPECT_NE(text.find("\"box\": [1, 2, 3, 4], \"confidence\": 0.5}"), std::string::npos);
    EXPECT_NE(text.find("\"box\": [2, 2, 3, 4], \"confidence\": null, \"extended\": true}"),
              std::string::npos);
    EXPECT_NE(text.find("{\"id\": 1, \"drawn\": true, \"frames\": ["), std::string::npos);
    // The brace right after null matters: a drawn box has no confidence either, but must not be
    // marked extended.
    EXPECT_NE(text.find("\"box\": [5, 6, 7, 8], \"confidence\": null}"), std::string::npos);
}
