// The small-face network: decoding its raw outputs, its plan, and the network itself on
// the fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bundled_networks.h"
#include "detect/small_face_detector.h"

namespace {

// Every ordered comparison with it is false, so a check written as "score < threshold" would let
// it through; the dropped cells below cover that.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Outputs for an input of this size with every score 0, one matrix per name.
std::vector<cv::Mat> Silent(cv::Size input) {
    std::vector<cv::Mat> outputs;
    // The order fixes the indexes used below: 0 to 2 are the first scores at strides 8, 16 and 32,
    // 3 to 5 the second scores, 6 to 8 the boxes with four columns.
    for (const int part : {1, 1, 4}) {
        for (const int stride : {8, 16, 32}) {
            // One row per cell: a 64 x 64 input has 64, 16 and 4 of them. The division drops
            // remainders, so input sides should be multiples of 32.
            const int cells = (input.width / stride) * (input.height / stride);
            outputs.push_back(cv::Mat::zeros(cells, part, CV_32F));
        }
    }
    return outputs;
}

// Sets one cell of stride 8: its scores and its box (dx, dy, dw, dh).
void SetCell(std::vector<cv::Mat>& outputs, cv::Size input, int column, int row, float score,
             cv::Vec4f box) {
    // Cells are counted row by row. A 64 wide input has 8 columns at stride 8, so column 3 of row
    // 4 is cell 4 * 8 + 3 = 35.
    const int cell = row * (input.width / 8) + column;
    // Both score outputs get the same value, so the root of their product is the score itself and
    // a test can compare the confidence with what it put in.
    outputs[0].at<float>(cell) = score;
    outputs[3].at<float>(cell) = score;
    for (int k = 0; k < 4; ++k) outputs[6].at<float>(cell, k) = box[k];
}

std::vector<Detection> Decode(const std::vector<cv::Mat>& outputs, cv::Size input,
                              double toPicture = 1.0, cv::Point offset = {}) {
    std::vector<Detection> found;
    // The picture is passed as twice the input, 128 x 128 for 64 x 64, which leaves room for the
    // box that is scaled by 2 and shifted in the first test: it ends at (82, 112).
    DecodeSmallFaces(outputs, input, toPicture, offset, {input.width * 2, input.height * 2}, 0.4,
                     found);
    return found;
}

}  // namespace

TEST(DecodeSmallFaces, ACellGivesItsBoxScaledIntoThePicture) {
    const cv::Size input(64, 64);
    std::vector<cv::Mat> outputs = Silent(input);
    // Centre (3.5 * 8, 4.5 * 8) = (28, 36); 16 x 20 in input pixels.
    SetCell(outputs, input, 3, 4, 0.9f, {0.5f, 0.5f, std::log(2.0f), std::log(2.5f)});
    const std::vector<Detection> found = Decode(outputs, input, 2.0, {10, 20});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].confidence, 0.9, 1e-5);  // sqrt(0.9 x 0.9)
    // The corner is (28 - 8, 36 - 10) = (20, 26) in the input. It is scaled first, to (40, 52),
    // and only then moved by the tile's offset (10, 20); the size 16 x 20 doubles to 32 x 40.
    EXPECT_EQ(found[0].box, cv::Rect(10 + 40, 20 + 52, 32, 40));
}

TEST(DecodeSmallFaces, CellsThatAreNoFaceAreDropped) {
    const cv::Size input(64, 64);
    // The box 0.7, 0.9 is about 16 x 20 pixels and passes elsewhere, so each case fails for its
    // one named reason. Sizes are 8 * exp(value): 1.4 by 0.2 is about 32 x 10, -1 about 3 pixels,
    // and 40 far more than an int can hold.
    const struct {
        const char* what;
        float score;
        cv::Vec4f box;
    } cases[] = {
        {"a score under the threshold", 0.3f, {0.5f, 0.5f, 0.7f, 0.9f}},
        {"a score that is not a number", kNaN, {0.5f, 0.5f, 0.7f, 0.9f}},
        {"an offset that is not a number", 0.9f, {kNaN, 0.5f, 0.7f, 0.9f}},
        {"a size beyond any picture", 0.9f, {0.5f, 0.5f, 40.0f, 40.0f}},
        {"a box too flat for a face", 0.9f, {0.5f, 0.5f, 1.4f, 0.2f}},
        {"a box too small to hide", 0.9f, {0.5f, 0.5f, -1.0f, -1.0f}},
    };
    for (const auto& c : cases) {
        std::vector<cv::Mat> outputs = Silent(input);
        SetCell(outputs, input, 3, 4, c.score, c.box);
        EXPECT_TRUE(Decode(outputs, input).empty()) << c.what;
    }
}

TEST(DecodeSmallFaces, NeighbouringCellsOfOneFaceGiveOneBox) {
    const cv::Size input(64, 64);
    std::vector<cv::Mat> outputs = Silent(input);
    SetCell(outputs, input, 3, 4, 0.8f, {0.5f, 0.5f, 0.7f, 0.9f});
    // Its centre is (4 - 0.4) * 8 = 28.8 across against 28 for the cell before, with the same
    // size, so the two boxes nearly coincide.
    SetCell(outputs, input, 4, 4, 0.9f, {-0.4f, 0.5f, 0.7f, 0.9f});
    const std::vector<Detection> found = Decode(outputs, input);
    ASSERT_EQ(found.size(), 1u);
    // The stronger of the two is kept, though it comes second in cell order, and the scores are
    // not averaged.
    EXPECT_NEAR(found[0].confidence, 0.9, 1e-5);
}

TEST(DecodeSmallFaces, OutputsThatDoNotFitTheInputAreRefused) {
    const cv::Size input(64, 64);
    std::vector<cv::Mat> outputs = Silent(input);
    std::vector<Detection> found;
    // A 96 x 64 input has 96 cells at stride 8 where 64 x 64 has 64, so reading on would pair
    // cells with wrong places.
    EXPECT_THROW(DecodeSmallFaces(Silent({96, 64}), input, 1.0, {}, input, 0.4, found),
                 std::runtime_error);
    // Takes away the stride 32 boxes, leaving eight matrices of nine.
    outputs.pop_back();
    EXPECT_THROW(DecodeSmallFaces(outputs, input, 1.0, {}, input, 0.4, found), std::runtime_error);
}

TEST(SmallFaceBlob, PadsToTheStrideWithBlackAndKeepsThePixels) {
    // Rows come first: the picture is 70 wide and 50 high. Rounded up to multiples of 32 that
    // gives 96 and 64.
    const cv::Mat picture(50, 70, CV_8UC3, cv::Scalar(10, 20, 30));
    const cv::Mat blob = MakeSmallFaceBlob(picture);
    ASSERT_EQ(blob.dims, 4);
    EXPECT_EQ(blob.size[2], 64);
    EXPECT_EQ(blob.size[3], 96);
    // Indexes run batch, channel, row, column: this is the last channel of the picture's last
    // pixel, and the next one the far corner of the padding.
    const int last[] = {0, 2, 49, 69};
    const int padding[] = {0, 0, 63, 95};
    EXPECT_EQ(blob.at<float>(last), 30.0f);  // no means, no swap
    EXPECT_EQ(blob.at<float>(padding), 0.0f);
}

// The plan: the smallest face asked for at the network's reliable size, coarser levels
// until the picture's shorter side fits the network's band, tiles only where a level
// would not fit.
TEST(PlanSmallFaceScales, ReachesEveryFaceFromTheSmallestToThePictureHeight) {
    const struct {
        cv::Size picture;
        int smallestFace;
        int levels;
        bool tiled;
    } cases[] = {
        {{1280, 720}, 0, 2, false},
        {{1920, 1080}, 0, 2, false},
        {{3840, 2160}, 0, 2, false},
        {{3840, 2160}, 12, 3, true},
        {{1080, 1920}, 0, 2, false},
        {{640, 360}, 0, 2, false},
        {{1280, 720}, kLargeFacesOnly, 2, false},
    };
    for (const auto& c : cases) {
        const ScalePlan plan = PlanSmallFaceScales(c.picture, c.smallestFace);
        const std::string where = std::to_string(c.picture.width) + "x" +
                                  std::to_string(c.picture.height) + " at " +
                                  std::to_string(c.smallestFace);
        // Has to stop the test on a mismatch, since back() and front() below need a plan that is
        // not empty.
        ASSERT_EQ(static_cast<int>(plan.levels.size()), c.levels) << where;
        const PlanLevel& finest = plan.levels.back();
        // Input pixels per picture pixel: a tile is measured in the picture, the input is what the
        // network gets. Levels run from coarsest to finest, so the last has the largest scale.
        const double scale = static_cast<double>(finest.input.width) / finest.tiles[0].width;
        const int smallest = c.smallestFace > 0 ? c.smallestFace : DefaultSmallestFace(c.picture);
        // A smallest face above the reliable size may shrink to it but no further; one already
        // below it must keep its own size. The half pixel allows for rounding.
        EXPECT_GE(smallest * scale, std::min(kReliableSmallFace - 0.5, smallest - 0.5)) << where;
        EXPECT_GE(std::max(finest.input.width, finest.input.height), kWholeSide - 1) << where;
        EXPECT_EQ(finest.tiles.size() > 1, c.tiled) << where;
        for (const PlanLevel& level : plan.levels) {
            EXPECT_LE(level.input.area(), kSmallFaceTilePixels) << where;
        }
        const PlanLevel& coarsest = plan.levels.front();
        // With the shorter side no longer than the widest face the network handles, even a face as
        // high as the picture fits its band here.
        EXPECT_LE(std::min(coarsest.input.width, coarsest.input.height), kWidestSmallFace) << where;
        EXPECT_EQ(coarsest.widestBox, 0) << where << ": the coarsest keeps every face";
        for (std::size_t k = 1; k < plan.levels.size(); ++k) {
            // The scale of a level divided by that of the next coarser one. For instance, 960
            // input pixels over a 1920 wide tile is 0.5 and 480 over the same width is 0.25, a
            // ratio of 2.
            const double ratio = static_cast<double>(plan.levels[k].input.width) *
                                 plan.levels[k - 1].tiles[0].width / plan.levels[k].tiles[0].width /
                                 plan.levels[k - 1].input.width;
            EXPECT_LE(ratio, kSmallLevelRatio + 0.1) << where;
            // Finer levels leave larger faces to the coarser ones; only the coarsest goes without
            // a limit.
            EXPECT_EQ(plan.levels[k].widestBox, kWidestSmallFace) << where;
        }
    }
    EXPECT_TRUE(PlanSmallFaceScales({0, 0}, 0).levels.empty());
}

class SmallFaceNetwork : public ::testing::Test {
protected:
    // Runs before each test, so a test gets its network from here and does not depend on what
    // another did with it.
    void SetUp() override { net_ = BuiltNetworks().smallFace(); }
    cv::dnn::Net net_;
};

TEST_F(SmallFaceNetwork, FindsTheFixturesFacesAndNothingInNoise) {
    const struct {
        const char* file;
        cv::Rect face;
    } stills[] = {{"astronaut.png", {180, 58, 91, 118}}, {"messi5.jpg", {227, 91, 28, 42}}};
    for (const auto& still : stills) {
        const cv::Mat image = cv::imread(std::string(VELORAM_FIXTURES_DIR) + "/" + still.file);
        // imread gives an empty image for a file it cannot read and does not throw, so this must
        // stop the test before the plan is made.
        ASSERT_FALSE(image.empty()) << still.file;
        std::vector<Detection> found;
        DetectSmallFacesInFrame(net_, image, PlanSmallFaceScales(image.size(), 0), 0, 0.4, found);
        int onTheFace = 0;
        for (const Detection& d : found) {
            const double overlap = (d.box & still.face).area();
            // For rectangles | is the box around both, not the area they cover, so the ratio is at
            // most the usual overlap measure. A find 7 right of and 10 below the 28 x 42 face
            // gives 672 / 1820 = 0.37, where the usual measure gives 0.40.
            onTheFace += overlap / (d.box | still.face).area() > 0.3 ? 1 : 0;
        }
        // Each level that sees it finds it; the analysis suppresses the overlap.
        EXPECT_GE(onTheFace, 1) << still.file;
    }
    cv::Mat noise(720, 1280, CV_8UC3);
    // The fixed seed makes the same five frames on every run, so a failure can be repeated. It is
    // set outside the loop, so the frames differ from each other.
    cv::RNG rng(27);
    for (int k = 0; k < 5; ++k) {
        // The upper bound is exclusive: 256 lets the value 255 occur.
        rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
        std::vector<Detection> found;
        DetectSmallFacesInFrame(net_, noise, PlanSmallFaceScales(noise.size(), 0), k, 0.4, found);
        EXPECT_TRUE(found.empty()) << "noise frame " << k;
    }
}
