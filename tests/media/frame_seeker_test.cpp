// Looking back at any frame gives exactly the frame the analysis read at that index,
// whatever the container and however the frames are stored.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "frame_seeker.h"
#include "movie_reader.h"
#include "moving_object.h"
#include "picture_checks.h"
#include "test_files.h"

namespace {}  // namespace

TEST(FrameSeeker, GivesTheFrameTheAnalysisReadAtAnyIndexInAnyOrder) {
    const TemporaryFolder folder("veloram-source-");
    const std::string picture = "-f lavfi -i testsrc2=size=96x64:rate=25:duration=3.2 ";
    const struct {
        const char* name;
        std::string encode;
    } movies[] = {
        // B-frames and keyframes every 12: most seeks decode on from a keyframe.
        {"h264.mp4", picture + "-pix_fmt yuv420p -c:v libx264 -g 12 -bf 3"},
        {"mpeg4.avi", picture + "-c:v mpeg4 -g 30 -bf 2"},
        {"vp9.mkv", picture + "-c:v libvpx-vp9 -g 20 -deadline realtime -cpu-used 8"},
        // No index and no times: only decoding from the start finds a frame.
        {"raw.h264", picture + "-pix_fmt yuv420p -c:v libx264 -g 40"},
        // Stored sideways with a tag: frames come upright, as the analysis saw them.
        {"turned.mp4", picture + "-pix_fmt yuv420p -c:v libx264 -g 10 -metadata:s:v rotate=90"},
    };
    const int order[] = {0, 5, 79, 40, 39, 38, 12, 11, 13, 70, 3, 79, 1, 60, 24, 23, 0};

    for (const auto& movie : movies) {
        SCOPED_TRACE(movie.name);
        const std::string path = (folder.path() / movie.name).string();
        const std::string command = "ffmpeg -nostdin -v error -y " + movie.encode + " " + path;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::vector<cv::Mat> read = ReadAllFrames(path);
        ASSERT_EQ(read.size(), 80u);

        FrameSeeker source;
        source.SetCacheBytes(6 * read[0].total() * read[0].elemSize());
        ASSERT_TRUE(source.Open(path));
        for (const int index : order) {
            SCOPED_TRACE(index);
            cv::Mat frame;
            ASSERT_TRUE(source.Frame(index, frame));
            EXPECT_TRUE(SamePicture(frame, read[index]));
        }
        cv::Mat none;
        EXPECT_FALSE(source.Frame(80, none));
        EXPECT_FALSE(source.Frame(-1, none));
        cv::Mat again;
        ASSERT_TRUE(source.Frame(2, again)) << "the end of the movie stops nothing";
        EXPECT_TRUE(SamePicture(again, read[2]));
    }
}

TEST(FrameSeeker, WhatIsNotAMovieOpensNothing) {
    const TemporaryFolder folder("veloram-source-");
    const std::string text = (folder.path() / "notes.mp4").string();
    ASSERT_EQ(std::system(("echo hello > " + text).c_str()), 0);
    for (const std::string& path :
         {text, (folder.path() / "missing.mp4").string(), std::string()}) {
        FrameSeeker source;
        EXPECT_FALSE(source.Open(path));
        cv::Mat frame;
        EXPECT_FALSE(source.Frame(0, frame));
    }
}
