// Movies stored sideways or upside down with a rotation tag, as phones record them,
// are read upright: the same picture FFmpeg's own decoding shows, with its face found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "encryption_key.h"
#include "detect/face_detector.h"
#include "face_network.h"
#include "movie_reader.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

const std::string kArchive = VELORAM_RESOURCE_DIR "/rsrc.dat";

class MovieReaderTest : public ::testing::Test {
protected:
    void Ffmpeg(const std::string& arguments) const {
        const std::string command = "ffmpeg -nostdin -v error -y " + arguments;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    const TemporaryFolder m_folder{"veloram-reader-"};
    const fs::path& m_dir = m_folder.path();
};

}  // namespace

TEST_F(MovieReaderTest, TurnsTaggedMoviesUprightAsFfmpegShowsThem) {
    // FFmpeg turns a picture tagged 90 a quarter counter-clockwise to show it, so a
    // phone stores it a quarter clockwise; the store filter undoes the tag's turn.
    const struct {
        int tag;
        const char* store;
        int rotation;
    } cases[] = {
        {0, "null", 0},
        {90, "transpose=clock", 270},
        {180, "hflip,vflip", 180},
        {270, "transpose=cclock", 90},
    };
    // A portrait picture, as a phone held upright records it.
    const std::string upright = Path("upright.png");
    Ffmpeg("-i " VELORAM_FIXTURES_DIR "/astronaut.png -vf crop=384:512:64:0,scale=240:320 " +
           upright);
    cv::dnn::Net net = LoadFaceNetwork(kArchive.c_str(), GetEncryptionKey());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const std::string stored = Path("stored.mp4");
        const std::string tagged = Path("tagged" + std::to_string(c.tag) + ".mp4");
        const std::string shown = Path("shown.png");
        Ffmpeg("-loop 1 -i " + upright + " -vf " + c.store +
               " -t 0.3 -r 10 -pix_fmt yuv420p -c:v libx264 -crf 12 " + stored);
        Ffmpeg("-i " + stored + " -c copy -metadata:s:v:0 rotate=" + std::to_string(c.tag) + " " +
               tagged);
        Ffmpeg("-i " + tagged + " -frames:v 1 " + shown);

        MovieReader reader;
        ASSERT_TRUE(reader.Open(tagged));
        EXPECT_EQ(reader.Rotation(), c.rotation);
        EXPECT_EQ(DisplayRotation(tagged), c.rotation);
        cv::Mat frame;
        ASSERT_TRUE(reader.Read(frame));
        const cv::Mat reference = cv::imread(shown);
        ASSERT_EQ(frame.size(), cv::Size(240, 320));
        ASSERT_EQ(reference.size(), frame.size());
        EXPECT_GT(cv::PSNR(frame, reference), 40.0);

        std::vector<Detection> faces;
        DetectFacesWith(net, frame, cv::Size(500, 500), 0.4, faces);
        EXPECT_FALSE(faces.empty());
    }
}

TEST_F(MovieReaderTest, WhatIsNotAMovieHasNoRotationAndNoFrames) {
    const std::string text = Path("notes.mp4");
    ASSERT_EQ(std::system(("echo hello > " + text).c_str()), 0);
    for (const std::string& path : {text, Path("missing.mp4"), m_dir.string(), std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(DisplayRotation(path), 0);
        MovieReader reader;
        cv::Mat frame;
        if (reader.Open(path)) {
            EXPECT_FALSE(reader.Read(frame));
        }
        EXPECT_TRUE(frame.empty());
    }
}

TEST_F(MovieReaderTest, AStreamThatChangesSizeMidwayKeepsItsFirstSize) {
    // Two H.264 streams of different sizes one after the other, as a joined recording
    // or a damaged file gives them: the decoder meets a new size midway.
    Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=10:duration=0.5 -pix_fmt yuv420p -c:v libx264 " +
           Path("small.h264"));
    Ffmpeg("-f lavfi -i testsrc=size=160x96:rate=10:duration=0.5 -pix_fmt yuv444p -c:v libx264 " +
           Path("large.h264"));
    const std::string joined = Path("joined.h264");
    const std::string join =
        "cat " + Path("small.h264") + " " + Path("large.h264") + " > " + joined;
    ASSERT_EQ(std::system(join.c_str()), 0);

    MovieReader reader;
    ASSERT_TRUE(reader.Open(joined));
    int frames = 0;
    for (cv::Mat frame; reader.Read(frame); ++frames) {
        ASSERT_EQ(frame.size(), cv::Size(64, 48)) << "frame " << frames;
        ASSERT_EQ(frame.type(), CV_8UC3);
    }
    EXPECT_EQ(frames, 10);
}
