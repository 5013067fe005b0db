/*
 * Turns a margin setting into its name and back, and into the rectangle to blur. An unknown name
 * gives an empty optional, so the caller decides the fallback.
 */
#include "common/blur_margin.h"

#include <algorithm>
#include <cmath>

#include "common/utilities.h"

const char* MarginName(BlurMargin margin) {
    switch (margin) {
    case BlurMargin::None:
        return "none";
    case BlurMargin::Wide:
        return "wide";
    // Leaves the switch for the shared return, so a value outside the enum also reads as normal.
    case BlurMargin::Normal:
        break;
    }
    return "normal";
}

std::optional<BlurMargin> MarginNamed(const std::string& name) {
    if (name == "none") return BlurMargin::None;
    if (name == "normal") return BlurMargin::Normal;
    if (name == "wide") return BlurMargin::Wide;
    return std::nullopt;
}

cv::Rect WithMargin(const cv::Rect& box, BlurMargin margin, cv::Size picture) {
    const double scale = margin == BlurMargin::Wide     ? 1.5
                         : margin == BlurMargin::Normal ? 1.2
                                                        : 1.0;
    const cv::Rect whole(0, 0, picture.width, picture.height);
    if (margin == BlurMargin::None) {
        return IntersectRect(box, whole);
    }
    const double width = box.width * scale;
    const double height = box.height * scale;
    const double left = box.x + (box.width - width) / 2.0;
    const double top = box.y + (box.height - height) / 2.0;
    // Doubles, clamped just outside the picture, so a huge box cannot overflow an int.
    const auto clampX = [&](double x) {
        // A box far off one side gets both its edges clamped to the same value, so its width is 0
        // and the final intersection is empty.
        return static_cast<int>(std::clamp(std::floor(x), -1.0, picture.width + 1.0));
    };
    const auto clampY = [&](double y) {
        return static_cast<int>(std::clamp(std::floor(y), -1.0, picture.height + 1.0));
    };
    const int x1 = clampX(left);
    const int y1 = clampY(top);
    // Rounds outwards, so the whole grown box is covered: x 100 and width 50 at 1.5 span 87.5 to
    // 162.5, which becomes 87 to 163.
    const int x2 = clampX(std::ceil(left + width));
    const int y2 = clampY(std::ceil(top + height));
    return IntersectRect(cv::Rect(x1, y1, x2 - x1, y2 - y1), whole);
}
