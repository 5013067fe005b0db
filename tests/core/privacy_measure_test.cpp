// The visibility measure itself, on pictures where the answer is plain: a wrong measure
// would make every privacy figure wrong.
#include <gtest/gtest.h>

#include <optional>

#include <opencv2/imgproc.hpp>

#include "save/blur_mask.h"
#include "noise.h"
#include "privacy_measure.h"

namespace {

// The rectangle is given as it lies before turning: x and y are its unturned top-left corner, and
// the turn goes round its centre. Corners come back clockwise from that top-left one, whatever the
// angle, so entries 0 and 2 are always a diagonal.
FaceQuad Box(float x, float y, float width, float height, float degrees = 0.0f) {
    const cv::RotatedRect turned(cv::Point2f(x + width / 2, y + height / 2),
                                 cv::Size2f(width, height), degrees);
    cv::Point2f corners[4];
    turned.points(corners);  // bottom-left, top-left, top-right, bottom-right
    return {corners[1], corners[2], corners[3], corners[0]};
}

// The product's blur over a rectangle of the picture.
cv::Mat BlurredAt(const cv::Mat& picture, const cv::Rect& region) {
    cv::Mat out = picture.clone();
    // The blur reads from a copy of the region, since target is a view into out and shares its
    // pixels. Writing target is what changes out. The region must lie wholly inside the picture,
    // or OpenCV throws.
    cv::Mat source = out(region).clone();
    cv::Mat target = out(region);
    DoBlur(source, target);
    return out;
}

}  // namespace

TEST(PrivacyMeasure, TellsShownFacesFromHiddenOnes) {
    const cv::Mat source = NoisePicture(150, 200, 4242);
    const struct {
        const char* name;
        FaceQuad box;
        cv::Mat exported;
        std::optional<bool> visible;  // nothing: the face-frame does not count
    } cases[] = {
        {"untouched face", Box(60, 40, 60, 70), source, true},
        {"face under the blur", Box(60, 40, 60, 70), BlurredAt(source, {60, 40, 60, 70}), false},
        {"blur beside the face", Box(60, 40, 60, 70), BlurredAt(source, {130, 40, 60, 70}), true},
        {"blur over its top third only", Box(60, 40, 60, 69), BlurredAt(source, {60, 40, 60, 23}),
         true},
        {"rolled face under a blur of its bounds", Box(60, 40, 60, 70, 25),
         BlurredAt(source, {45, 27, 90, 96}), false},
        {"middle exactly half in the picture", Box(-30, 40, 60, 70), source, true},
        {"middle half in, blurred", Box(-30, 40, 60, 70), BlurredAt(source, {0, 40, 30, 70}),
         false},
        {"middle a quarter in the picture", Box(-40, 40, 60, 70), source, std::nullopt},
        {"wholly outside", Box(210, 40, 60, 70), source, std::nullopt},
    };
    // The middle is 0.7 of each side. For the box at x -30 it spans -21 to 21, so half is in the
    // picture; at x -40 it spans -31 to 11, only 11 of 42.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> kept = KeptSharpness(source, c.exported, c.box);
        // Stops the test on a mismatch, so that c.visible holds a value wherever kept does.
        ASSERT_EQ(kept.has_value(), c.visible.has_value());
        if (kept) {
            EXPECT_EQ(*kept > kVisibleShare, *c.visible) << "kept " << *kept;
        }
    }
}

TEST(PrivacyMeasure, FaceCoreIsTheMiddleOfTheBoxTurnedWithIt) {
    const FaceQuad box = Box(0, 0, 100, 200, 30);
    const FaceQuad core = FaceCore(box);
    const cv::Point2f centre = (box[0] + box[2]) * 0.5f;
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(cv::norm(core[k] - centre), 0.7 * cv::norm(box[k] - centre), 1e-3) << k;
    }
    // Turning keeps lengths: 0.7 of 100 is 70, and 0.7 of 200 is 140.
    EXPECT_NEAR(cv::norm(core[1] - core[0]), 70.0, 1e-3);
    EXPECT_NEAR(cv::norm(core[3] - core[0]), 140.0, 1e-3);
}
