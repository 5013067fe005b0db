/*
 * Checks the face network from the built archive to its detections. The archive's members are
 * first read directly, then the loaded network is run on one still and its boxes are compared with
 * where the face is known to be. The last test feeds the same loader a wrong password, a missing
 * file and archives written on the spot, and looks for the telling words in each exception.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/dnn.hpp>
#include <opencv2/imgcodecs.hpp>

#include "archive_writer.h"
#include "encryption_key.h"
#include "detect/face_detector.h"
#include "face_network.h"
#include "test_files.h"
#include "zip_member.h"

namespace fs = std::filesystem;

namespace {

const std::string kArchive = VELORAM_RESOURCE_DIR "/rsrc.dat";

// A failed read becomes "", which the find and size checks then report as a test failure.
std::string ReadMember(const char* name) {
    return ReadDataFromZipFile(kArchive.c_str(), name, GetEncryptionKey()).value_or("");
}

TEST(FaceNetwork, BuiltArchiveHoldsTheNetworkUnderTheProgramsKey) {
    EXPECT_NE(ReadMember("1.data").find("detection_out"), std::string::npos);
    EXPECT_GT(ReadMember("2.data").size(), 1000000u);
}

TEST(FaceNetwork, FindsTheAstronautsFace) {
    cv::dnn::Net net = LoadFaceNetwork(kArchive.c_str(), GetEncryptionKey());
    const cv::Mat image = cv::imread(VELORAM_FIXTURES_DIR "/astronaut.png");
    ASSERT_FALSE(image.empty());
    net.setInput(cv::dnn::blobFromImage(image, 1.0, cv::Size(500, 500), cv::Scalar(104, 117, 123),
                                        false, false));
    cv::Mat output = net.forward();
    // Fatal checks, because the matrix below takes its row and column counts from these
    // dimensions.
    ASSERT_EQ(output.dims, 4);
    ASSERT_EQ(output.size[3], 7);
    // A view of output's floats without a copy, so output must outlive it.
    const cv::Mat rows(output.size[2], output.size[3], CV_32F, output.ptr<float>());

    // The face is about 100 px wide, its centre near (225, 117) of the 512 x 512 picture.
    int faces = 0;
    for (int i = 0; i < rows.rows; ++i) {
        const float* row = rows.ptr<float>(i);
        // Column 2 is the confidence; columns 3 to 6 are the corners as fractions of the picture.
        // A left of 0.35 and a right of 0.53 give 179 and 271 of 512 pixels: centre 225, width 92.
        if (row[2] <= 0.4f) continue;
        const cv::Rect2d box(cv::Point2d(row[3] * image.cols, row[4] * image.rows),
                             cv::Point2d(row[5] * image.cols, row[6] * image.rows));
        const cv::Point2d centre = (box.tl() + box.br()) / 2;
        SCOPED_TRACE(::testing::Message() << "box " << box);
        EXPECT_TRUE(centre.x > 190 && centre.x < 260 && centre.y > 80 && centre.y < 160);
        EXPECT_TRUE(box.width > 60 && box.width < 150);
        ++faces;
    }
    // Without this count, a network that finds nothing would pass the loop.
    EXPECT_EQ(faces, 1);
}

TEST(FaceNetwork, UnusableArchivesThrowNamingTheProblem) {
    const TemporaryFolder folder("veloram_network_");
    const fs::path& dir = folder.path();
    const std::string description = ReadMember("1.data");
    // The fixed seed gives the same noise on every run.
    std::mt19937 random(7);
    std::string noise(4096, '\0');
    for (char& c : noise) c = static_cast<char>(random());

    const std::string written = (dir / "model.dat").string();
    const std::string absent = (dir / "absent.dat").string();
    struct Case {
        const char* what;
        std::string path;
        std::vector<ArchiveMember> members;  // written to path first, when there are any
        const char* password;
        std::vector<std::string> mentioned;
    };
    const std::vector<Case> cases = {
        {"another password", kArchive, {}, "not the key", {kArchive}},
        {"no weights", written, {{"1.data", description}}, "key", {"has no member '2.data'"}},
        {"no members", written, {{"readme.txt", "hello"}}, "key", {"has no member '1.data'"}},
        {"empty description",
         written,
         {{"1.data", ""}, {"2.data", noise}},
         "key",
         {"'1.data'", "empty"}},
        {"not a description",
         written,
         {{"1.data", "layer { nonsense"}, {"2.data", noise}},
         "key",
         {written, "could not be loaded"}},
        {"not weights",
         written,
         {{"1.data", description}, {"2.data", noise}},
         "key",
         {"could not be loaded"}},
        {"missing file", absent, {}, "key", {absent}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases without members must skip this: it would write over the built archive, or create
        // the file meant to be absent.
        if (!c.members.empty()) WriteArchive(c.path, c.members, c.password);
        try {
            LoadFaceNetwork(c.path.c_str(), c.password);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            for (const std::string& part : c.mentioned)
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
        }
    }
    // Kept out of the table because a std::string path cannot hold null.
    EXPECT_THROW(LoadFaceNetwork(nullptr, "key"), std::runtime_error);
}

}  // namespace
