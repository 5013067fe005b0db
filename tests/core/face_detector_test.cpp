#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/dnn.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "detect/face_detector.h"
#include "detect/frame_light.h"
#include "noise.h"
#include "detect/scale_plan.h"

namespace {

// Powers of two, so pixel / size * size is exact in float and truncation is harmless.
const cv::Size kPicture(1024, 512);

// Turns a pixel column into the fraction of the width that an output row holds, such as 100 into
// 100 / 1024. FilterDetections gets kPicture too and must arrive back at 100 exactly, so the cases
// can compare boxes with EXPECT_EQ.
float X(float pixels) {
    return pixels / static_cast<float>(kPicture.width);
}

float Y(float pixels) {
    return pixels / static_cast<float>(kPicture.height);
}

// One SSD output row: image id, class, confidence, left, top, right, bottom.
struct OutputRow {
    float confidence;
    float left, top, right, bottom;  // relative to the picture
};

// Builds the N x 7 float matrix that FilterDetections takes. Image id 0 and class 1 are the same
// in each row, so the tests vary confidence and corners alone.
cv::Mat Rows(const std::vector<OutputRow>& detections) {
    cv::Mat rows(static_cast<int>(detections.size()), 7, CV_32F);
    for (int i = 0; i < rows.rows; ++i) {
        const OutputRow& d = detections[i];
        const float values[7] = {0.0f, 1.0f, d.confidence, d.left, d.top, d.right, d.bottom};
        for (int c = 0; c < 7; ++c) {
            rows.at<float>(i, c) = values[c];
        }
    }
    return rows;
}

OutputRow Box(float confidence, float x1, float y1, float x2, float y2) {
    return {confidence, X(x1), Y(y1), X(x2), Y(y2)};
}

// One detection row and the face it must give, if any.
struct FilterCase {
    const char* name;
    OutputRow detection;
    // Clipped to the picture; nullopt means the row must be dropped.
    std::optional<cv::Rect> face;
};

template <std::size_t N>
void ExpectFiltered(const FilterCase (&cases)[N]) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Detection> faces;
        FilterDetections(Rows({c.detection}), kPicture, 0.4, faces);
        if (c.face) {
            ASSERT_EQ(faces.size(), 1u);
            EXPECT_EQ(faces[0].box, *c.face);
            EXPECT_EQ(faces[0].confidence, c.detection.confidence);
            EXPECT_FALSE(faces[0].weak);
        } else {
            EXPECT_TRUE(faces.empty());
        }
    }
}

// The models folder lies beside the fixtures folder, hence the step up.
const std::string kModels = std::string(VELORAM_FIXTURES_DIR) + "/../models";

}  // namespace

TEST(FilterDetections, AcceptsOnlyPlausibleFaces) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const FilterCase cases[] = {
        {"square face", Box(0.9f, 100, 100, 140, 140), cv::Rect(100, 100, 40, 40)},
        {"swapped corners", Box(0.9f, 140, 140, 100, 100), cv::Rect(100, 100, 40, 40)},
        {"confidence just over the threshold", Box(0.4f, 100, 100, 140, 140),
         cv::Rect(100, 100, 40, 40)},
        {"confidence under the threshold", Box(std::nextafter(0.4f, 0.0f), 100, 100, 140, 140),
         std::nullopt},
        {"confidence not a number", Box(nan, 100, 100, 140, 140), std::nullopt},
        {"a little wider than high, sure", Box(0.9f, 100, 100, 140, 139),
         cv::Rect(100, 100, 40, 39)},
        {"a little wider than high, unsure", Box(0.6f, 100, 100, 140, 139), std::nullopt},
        {"a little wider than high, just sure", Box(0.65f, 100, 100, 140, 139),
         cv::Rect(100, 100, 40, 39)},
        {"three quarters as high as wide, sure", Box(0.9f, 100, 100, 140, 130),
         cv::Rect(100, 100, 40, 30)},
        {"flatter than three quarters, sure", Box(0.9f, 100, 100, 140, 129), std::nullopt},
        {"twice as high", Box(0.9f, 100, 100, 140, 219), cv::Rect(100, 100, 40, 119)},
        {"three times as high", Box(0.9f, 100, 100, 140, 220), std::nullopt},
        {"area 63", Box(0.9f, 100, 100, 107, 109), std::nullopt},
        {"area 64", Box(0.9f, 100, 100, 108, 108), cv::Rect(100, 100, 8, 8)},
        {"no width", Box(0.9f, 100, 100, 100, 140), std::nullopt},
        {"half left of the picture", Box(0.9f, -20, 100, 20, 140), cv::Rect(0, 100, 20, 40)},
        {"30% inside on the left", Box(0.9f, -28, 100, 12, 140), cv::Rect(0, 100, 12, 40)},
        {"25% inside on the left", Box(0.9f, -30, 100, 10, 140), std::nullopt},
        {"half above the picture", Box(0.9f, 100, -20, 140, 20), cv::Rect(100, 0, 40, 20)},
        {"25% inside at the top", Box(0.9f, 100, -30, 140, 10), std::nullopt},
        {"wholly left of the picture", Box(0.9f, -100, 100, -60, 140), std::nullopt},
        // A face cut by the border is hidden up to it, not only as far as the network saw.
        {"4 px short of the left border", Box(0.9f, 4, 100, 44, 140), cv::Rect(0, 100, 44, 40)},
        {"5 px short of the left border", Box(0.9f, 5, 100, 45, 140), cv::Rect(5, 100, 40, 40)},
        {"3 px short of the bottom border", Box(0.9f, 100, 469, 140, 509),
         cv::Rect(100, 469, 40, 43)},
        {"past the bottom right corner", Box(0.9f, 1000, 490, 1040, 530),
         cv::Rect(1000, 490, 24, 22)},
        {"beyond the right edge", Box(0.9f, 1030, 100, 1070, 140), std::nullopt},
        {"beyond the bottom edge", Box(0.9f, 100, 520, 140, 560), std::nullopt},
        // The network can emit garbage; none of it may become a face or overflow.
        {"coordinate not a number", {0.9f, nan, Y(100), X(140), Y(140)}, std::nullopt},
        {"infinite coordinate", {0.9f, X(100), Y(100), inf, Y(140)}, std::nullopt},
        {"coordinate past int", {0.9f, -1e9f, Y(100), 1e9f, Y(140)}, std::nullopt},
        {"box wider than int", {0.9f, -2e6f, -2e6f, 2e6f, 4e6f}, std::nullopt},
    };
    ExpectFiltered(cases);
}

// Less of a face the border cuts is seen, and the small-face network is less sure of
// it: a box that reaches past the border may be taken below the threshold, marked weak.
TEST(AcceptFaceBox, TakesABoxThatReachesPastTheBorderFromTheLowerThreshold) {
    const struct {
        const char* name;
        cv::Rect2d whole;
        float confidence;
        std::optional<cv::Rect> face;
        bool weak;
    } cases[] = {
        {"half above the picture, faint", {100, -20, 40, 40}, 0.3f, cv::Rect(100, 0, 40, 20), true},
        {"half above the picture, sure", {100, -20, 40, 40}, 0.5f, cv::Rect(100, 0, 40, 20), false},
        {"half above the picture, fainter", {100, -20, 40, 40}, 0.27f, std::nullopt, false},
        {"at the border but not past it, faint", {0, 100, 40, 40}, 0.3f, std::nullopt, false},
        {"inside, faint", {100, 100, 40, 40}, 0.3f, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto face = AcceptFaceBox(c.whole, kPicture, c.confidence, 0.4, 0.28, 0.4);
        ASSERT_EQ(face.has_value(), c.face.has_value());
        if (!face) continue;
        EXPECT_EQ(face->box, *c.face);
        EXPECT_EQ(face->weak, c.weak);
    }
}

// A face crossing the border loses its shape to the border, so there the shape of a
// box the network is sure of is not judged; inside the picture, and for unsure boxes,
// boxes of no face's shape still go.
TEST(FilterDetections, JudgesShapeOnlyInsideThePicture) {
    // Touching counts as crossing: a 100 x 40 box passes with its top at 0 or its bottom at 512,
    // and fails at 1 or 511. The share inside the picture is still judged at the border: the
    // bottom right corner case keeps 44 x 22 of 80 x 40, about 30%, and passes, while the strip
    // keeps 20 of 320 columns, about 6%, and goes. The unsure square passes because its shape is
    // good without the exemption.
    const FilterCase cases[] = {
        {"forehead above the top", Box(0.9f, 407, -6, 501, 70), cv::Rect(407, 0, 94, 70)},
        {"flat, touching the top", Box(0.9f, 400, 0, 500, 40), cv::Rect(400, 0, 100, 40)},
        {"flat, one pixel under the top", Box(0.9f, 400, 1, 500, 41), std::nullopt},
        {"flat, touching the top, unsure", Box(0.6f, 400, 0, 500, 40), std::nullopt},
        {"square, touching the top, unsure", Box(0.6f, 400, 0, 500, 100),
         cv::Rect(400, 0, 100, 100)},
        {"flat, touching the top, just sure", Box(0.65f, 400, 0, 500, 40),
         cv::Rect(400, 0, 100, 40)},
        {"chin below the bottom", Box(0.9f, 400, 470, 500, 520), cv::Rect(400, 470, 100, 42)},
        {"flat, touching the bottom", Box(0.9f, 400, 472, 500, 512), cv::Rect(400, 472, 100, 40)},
        {"flat, one pixel over the bottom", Box(0.9f, 400, 471, 500, 511), std::nullopt},
        {"flat, across the left edge", Box(0.9f, -20, 200, 80, 240), cv::Rect(0, 200, 80, 40)},
        {"flat, across the right edge", Box(0.9f, 960, 200, 1060, 240), cv::Rect(960, 200, 64, 40)},
        {"tall, across the right edge", Box(0.9f, 1004, 100, 1044, 300),
         cv::Rect(1004, 100, 20, 200)},
        {"tall, inside", Box(0.9f, 904, 100, 944, 300), std::nullopt},
        {"across the top left corner", Box(0.9f, -10, -30, 90, 40), cv::Rect(0, 0, 90, 40)},
        {"across the bottom right corner", Box(0.9f, 980, 490, 1060, 530),
         cv::Rect(980, 490, 44, 22)},
        {"a strip along the left edge, mostly outside", Box(0.9f, -300, 100, 20, 140),
         std::nullopt},
    };
    ExpectFiltered(cases);
}

// The confidences 0.6, 0.5, 0.8 are deliberately unsorted, so sorting the results would fail here
// as well as losing the order.
TEST(FilterDetections, AppendsInNetworkOrderFromAView) {
    // The rows sit inside a wider blob, as they do in the network's output.
    const cv::Mat all = Rows({
        Box(0.6f, 300, 100, 340, 140),
        Box(0.9f, 100, 100, 140, 120),  // rejected: half as high as wide
        Box(0.5f, 10, 10, 50, 50),
        Box(0.8f, 600, 200, 640, 260),
    });
    // Three extra columns of -1 make the view below non-continuous: a row has 7 values but the
    // next one starts 10 floats on. Code that read the rows as one block would take the padding
    // for detections from the second row on.
    cv::Mat padded(all.rows, all.cols + 3, CV_32F, cv::Scalar::all(-1));
    // The target range already has the right size and type, so copyTo writes into padded instead
    // of allocating a new matrix.
    all.copyTo(padded.colRange(0, all.cols));
    const cv::Mat rows = padded.colRange(0, all.cols);

    // An entry from before the call must survive in front, because callers may collect several
    // runs in one vector.
    std::vector<Detection> faces{Detection{cv::Rect(1, 2, 3, 4), 0.1f}};
    FilterDetections(rows, kPicture, 0.4, faces);

    // The earlier entry plus three of the four rows.
    ASSERT_EQ(faces.size(), 4u);
    const struct {
        cv::Rect box;
        float confidence;
    } expected[] = {{cv::Rect(1, 2, 3, 4), 0.1f},
                    {cv::Rect(300, 100, 40, 40), 0.6f},
                    {cv::Rect(10, 10, 40, 40), 0.5f},
                    {cv::Rect(600, 200, 40, 60), 0.8f}};
    for (std::size_t i = 0; i < faces.size(); ++i) {
        EXPECT_EQ(faces[i].box, expected[i].box) << i;
        EXPECT_EQ(faces[i].confidence, expected[i].confidence) << i;
    }
}

TEST(FilterDetections, RejectsRowsThatAreNotDetections) {
    std::vector<Detection> faces;
    EXPECT_THROW(FilterDetections(cv::Mat(2, 5, CV_32F, cv::Scalar(0)), kPicture, 0.4, faces),
                 std::invalid_argument);
    EXPECT_THROW(FilterDetections(cv::Mat(2, 7, CV_64F, cv::Scalar(0)), kPicture, 0.4, faces),
                 std::invalid_argument);
    // An empty matrix has neither 7 columns nor float type, yet it means no detections and must
    // not throw, so emptiness has to be handled apart from the two checks above.
    FilterDetections(cv::Mat(), kPicture, 0.4, faces);
    EXPECT_TRUE(faces.empty());
}

// The network sees the picture with a band around each tile: the picture's own pixels
// where it goes on, mirrored where it ends, so a face cut by the border looks whole.
TEST(BandedInput, MirrorsThePictureWhereItEndsAndKeepsItsOwnPixelsElsewhere) {
    cv::Mat picture(60, 100, CV_8UC3);
    for (int y = 0; y < picture.rows; ++y) {
        for (int x = 0; x < picture.cols; ++x) {
            picture.at<cv::Vec3b>(y, x) =
                cv::Vec3b(static_cast<uchar>(x), static_cast<uchar>(y), 7);
        }
    }
    // The left half, at its own scale, with 10 px across and 5 down on each side.
    const NetworkInput input =
        BandedInput(picture, cv::Rect(0, 0, 50, 60), cv::Size(50, 60), cv::Size(10, 5), cv::Mat());
    ASSERT_EQ(input.pixels.size(), cv::Size(70, 70));
    EXPECT_EQ(input.place.origin, cv::Point2d(-10, -5));
    EXPECT_EQ(input.place.scale, cv::Point2d(1, 1));
    const struct {
        const char* where;
        cv::Point inInput;
        cv::Vec3b expected;
    } cases[] = {
        {"the picture's top left", {10, 5}, {0, 0, 7}},
        {"mirrored past the left border", {9, 5}, {0, 0, 7}},
        {"mirrored further out", {0, 5}, {9, 0, 7}},
        {"mirrored above the top", {10, 0}, {0, 4, 7}},
        {"the picture's own pixels past the tile's right side", {69, 30}, {59, 25, 7}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(input.pixels.at<cv::Vec3b>(c.inInput), c.expected) << c.where;
    }
    // Scaled, the place maps the input's pixels back onto the picture.
    const NetworkInput half =
        BandedInput(picture, cv::Rect(0, 0, 100, 60), cv::Size(50, 30), cv::Size(8, 8), cv::Mat());
    EXPECT_EQ(half.pixels.size(), cv::Size(66, 46));
    const cv::Rect2d whole = half.place.ToPicture(cv::Rect2d(0, 0, 66, 46));
    EXPECT_EQ(whole, cv::Rect2d(-16, -16, 132, 92));
}

// A decoded frame can be a view into a larger buffer; what lies around it is not the
// picture and must not be mirrored in (it made two runs of one movie differ).
TEST(BandedInput, MirrorsOnlyThePictureWhenItIsAViewIntoALargerBuffer) {
    cv::Mat buffer(80, 140, CV_8UC3, cv::Scalar(255, 0, 255));
    cv::Mat picture = buffer(cv::Rect(20, 10, 100, 60));
    cv::randu(picture, 0, 200);
    const cv::Mat alone = picture.clone();
    for (const cv::Rect& tile : {cv::Rect(0, 0, 100, 60), cv::Rect(40, 20, 60, 40)}) {
        const NetworkInput inView =
            BandedInput(picture, tile, cv::Size(50, 30), cv::Size(8, 8), cv::Mat());
        const NetworkInput inCopy =
            BandedInput(alone, tile, cv::Size(50, 30), cv::Size(8, 8), cv::Mat());
        EXPECT_EQ(cv::norm(inView.pixels, inCopy.pixels, cv::NORM_INF), 0) << tile;
    }
}

// The blob filled in buffers kept across frames holds what OpenCV's own blob would,
// image by image, and a buffer used before leaves nothing of its last picture.
TEST(FillBlob, GivesOpenCvsBlobInReusedBuffers) {
    cv::Mat first(30, 40, CV_8UC3), second(30, 40, CV_8UC3);
    cv::randu(first, 0, 256);
    cv::randu(second, 0, 256);
    const cv::Scalar mean(104, 117, 123);
    const cv::Mat expected = cv::dnn::blobFromImages(std::vector<cv::Mat>{first, second}, 1.0,
                                                     cv::Size(), mean, false, false);
    cv::Mat blob;
    std::vector<cv::Mat> planes;
    const int shape[4] = {2, 3, 30, 40};
    FillBlob(second, 0, shape, mean, blob, planes);  // then overwritten
    FillBlob(first, 0, shape, mean, blob, planes);
    FillBlob(second, 1, shape, mean, blob, planes);
    ASSERT_EQ(blob.total(), expected.total());
    EXPECT_EQ(cv::norm(blob.reshape(1, 1), expected.reshape(1, 1), cv::NORM_INF), 0);

    // Smaller than the blob: the rest is black, as padding to a network's stride is.
    const int padded[4] = {1, 3, 32, 48};
    FillBlob(first, 0, padded, cv::Scalar(), blob, planes);
    const int inside[] = {0, 1, 29, 39}, outside[] = {0, 1, 31, 47};
    EXPECT_EQ(blob.at<float>(inside), static_cast<float>(first.at<cv::Vec3b>(29, 39)[1]));
    EXPECT_EQ(blob.at<float>(outside), 0.0f);
    EXPECT_THROW(FillBlob(first, 1, padded, cv::Scalar(), blob, planes), std::invalid_argument);
}

TEST(MakeInputBlob, ResizesAndSubtractsMeansInBgrOrder) {
    // Three different channel values, so that swapped channels show. The expected results imply
    // means of 104, 117 and 123 in blue, green, red order: 110 - 104 = 6, 117 - 117 = 0, 130 - 123
    // = 7. With the means reversed, blue would give -13.
    const cv::Mat image(20, 30, CV_8UC3, cv::Scalar(110, 117, 130));
    const cv::Mat blob = MakeInputBlob(image, cv::Size(40, 24));

    ASSERT_EQ(blob.dims, 4);
    EXPECT_EQ(blob.type(), CV_32F);
    // Batch, channels, height, width: the height comes before the width here, the other way round
    // from cv::Size(40, 24).
    EXPECT_EQ(std::vector<int>(blob.size.p, blob.size.p + 4), (std::vector<int>{1, 3, 24, 40}));
    const float expected[3] = {6.0f, 0.0f, 7.0f};
    for (int ch = 0; ch < 3; ++ch) {
        // A header over one channel of the blob, without a copy; the cast is needed because this
        // constructor takes a non-const pointer. Equal minimum and maximum then prove the whole
        // plane has one value, which interleaved channels would not give.
        const cv::Mat plane(24, 40, CV_32F, const_cast<float*>(blob.ptr<float>(0, ch)));
        double low = 0, high = 0;
        cv::minMaxLoc(plane, &low, &high);
        EXPECT_EQ(low, expected[ch]) << ch;
        EXPECT_EQ(high, expected[ch]) << ch;
    }
}

class DetectFacesWithNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        net_ = cv::dnn::readNetFromCaffe(kModels + "/face_detector.prototxt",
                                         kModels + "/face_detector.caffemodel");
        // A fatal failure in SetUp keeps the test body from running with an unusable network.
        ASSERT_FALSE(net_.empty());
    }

    cv::dnn::Net net_;
};

TEST_F(DetectFacesWithNetwork, FindsTheAstronautsFace) {
    const cv::Mat image = cv::imread(std::string(VELORAM_FIXTURES_DIR) + "/astronaut.png");
    ASSERT_FALSE(image.empty());
    std::vector<Detection> faces;
    DetectFacesWith(net_, image, cv::Size(300, 300), 0.5, faces);

    ASSERT_EQ(faces.size(), 1u);
    EXPECT_GT(faces[0].confidence, 0.5f);
    // One frontal face about 100 pixels wide in the upper middle.
    const cv::Rect face = faces[0].box;
    // Wide tolerances, 60 to 140 pixels here, leave room for small differences in the network's
    // result; a box elsewhere in the picture still fails.
    EXPECT_NEAR(face.width, 100, 40);
    EXPECT_GT(face.x + face.width / 2, 150);
    EXPECT_LT(face.x + face.width / 2, 350);
    EXPECT_LT(face.y + face.height / 2, 256);
}

TEST_F(DetectFacesWithNetwork, EmptyPictureFindsNothing) {
    std::vector<Detection> faces;
    DetectFacesWith(net_, cv::Mat(), cv::Size(300, 300), 0.5, faces);
    EXPECT_TRUE(faces.empty());
}

namespace {

// A head from a fixture, pasted so its face (faceBox in the still) is faceWidth wide
// with its top left at place; returns the face's box in the picture.
cv::Rect PasteFace(const std::string& still, const cv::Rect& faceBox, cv::Rect head, int faceWidth,
                   cv::Point place, cv::Mat& picture) {
    const cv::Mat image = cv::imread(std::string(VELORAM_FIXTURES_DIR) + "/" + still);
    // The scale comes from the face's width, but place is the corner of the whole head. The
    // astronaut at width 40 gives 40 / 91, about 0.44: her 200 x 220 head becomes 88 x 97, and at
    // {60, 100} the returned face is {82, 121, 40, 52}.
    const double scale = static_cast<double>(faceWidth) / faceBox.width;
    cv::Mat scaled;
    cv::resize(image(head), scaled, cv::Size(), scale, scale, cv::INTER_AREA);
    // The scaled head must fit inside the picture at place, or taking this range throws.
    scaled.copyTo(picture(cv::Rect(place, scaled.size())));
    return cv::Rect(place.x + cvRound((faceBox.x - head.x) * scale),
                    place.y + cvRound((faceBox.y - head.y) * scale), faceWidth,
                    cvRound(faceBox.height * scale));
}

cv::Rect PasteAstronaut(int faceWidth, cv::Point place, cv::Mat& picture) {
    // First the face in the still, then the larger head area around it that is cut out.
    return PasteFace("astronaut.png", {180, 58, 91, 118}, {130, 10, 200, 220}, faceWidth, place,
                     picture);
}

cv::Rect PastePlayer(int faceWidth, cv::Point place, cv::Mat& picture) {
    return PasteFace("messi5.jpg", {227, 91, 28, 42}, {180, 50, 120, 120}, faceWidth, place,
                     picture);
}

// Counts true faces, not detections: a face is hit when one found box covers more than half its
// area, so for 40 x 52 more than 1040 pixels. Repeated boxes on one face count once, false boxes
// cost nothing, and one big box may hit several faces.
int FacesFound(const std::vector<Detection>& found, const std::vector<cv::Rect>& faces) {
    int hit = 0;
    for (const cv::Rect& face : faces) {
        hit += std::any_of(found.begin(), found.end(), [&](const Detection& d) {
            return (d.box & face).area() > face.area() / 2;
        });
    }
    return hit;
}

}  // namespace

// Six faces about 24 px wide in a 720p wide shot: the whole picture is too coarse for
// them, the default plan's tiles find every one where it is.
TEST_F(DetectFacesWithNetwork, TheTilesFindSmallFacesInAWideShot) {
    cv::Mat picture(720, 1280, CV_8UC3, cv::Scalar(90, 80, 70));
    std::vector<cv::Rect> faces;
    const cv::Point places[] = {{60, 60},   {560, 40},  {1100, 90},
                                {150, 480}, {640, 600}, {1000, 420}};
    // Widths run from 22 to 27, with the astronaut at even indices and the player at odd ones.
    for (int i = 0; i < 6; ++i) {
        faces.push_back(i % 2 ? PastePlayer(22 + i, places[i], picture)
                              : PasteAstronaut(22 + i, places[i], picture));
    }
    std::vector<Detection> plan;
    DetectFacesInFrame(net_, picture, PlanScales(picture.size(), 0), 1, 0.4, plan);
    std::vector<Detection> whole;
    // Same picture and threshold as above, so the plan alone explains the difference.
    DetectFacesInFrame(net_, picture, PlanScales(picture.size(), kLargeFacesOnly), 1, 0.4, whole);
    EXPECT_EQ(FacesFound(plan, faces), 6);
    EXPECT_LE(FacesFound(whole, faces), 2) << "the whole picture alone should miss them";
}

// Five faces in a dark, grainy room: found once the frame is lifted for the network;
// most are lost in its dark noise as it is.
TEST_F(DetectFacesWithNetwork, ADimGrainyFrameIsLiftedForTheNetwork) {
    cv::Mat picture(720, 1280, CV_8UC3, cv::Scalar(72, 80, 96));
    std::vector<cv::Rect> faces;
    faces.push_back(PasteAstronaut(40, {60, 100}, picture));
    faces.push_back(PasteAstronaut(40, {400, 300}, picture));
    faces.push_back(PasteAstronaut(40, {800, 80}, picture));
    faces.push_back(PastePlayer(37, {1000, 450}, picture));
    faces.push_back(PastePlayer(37, {200, 480}, picture));
    // Greys 5 to 41, with sensor noise.
    cv::Mat dim;
    // Maps 0 to 5 and 255 to 41. It stays in float so the grain is added before rounding; the
    // later conversion to 8 bits rounds and clamps once.
    picture.convertTo(dim, CV_32F, 36.0 / 255.0, 5.0);
    AddGrain(dim, 7.0, 20261216);
    dim.convertTo(dim, CV_8U);

    const ScalePlan plan = PlanScales(dim.size(), 0);
    std::vector<Detection> lifted;
    DetectFacesInFrame(net_, dim, plan, 0, 0.4, lifted);
    std::vector<Detection> asItIs;
    // Runs the levels of the same plan directly, with an empty matrix in place of a light curve,
    // as the comparison without lifting. Boxes repeated between levels can't raise the count, see
    // FacesFound.
    for (const PlanLevel& level : plan.levels) {
        DetectFacesInLevel(net_, dim, level, cv::Mat(), 0.4, asItIs);
    }
    // Without a curve for this frame, the two runs would not differ by lifting and the counts
    // below would prove nothing.
    EXPECT_FALSE(LightCurve(dim).empty());
    EXPECT_EQ(FacesFound(lifted, faces), 5);
    EXPECT_LE(FacesFound(asItIs, faces), 3) << "the frame was not as dim as meant";
}
