/*
 * Fits a picture into a room and maps points and boxes between the two scales through one rounding
 * rule. It also places labels within the picture.
 */
#include "common/picture_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

cv::Size FitPicture(cv::Size picture, cv::Size room) {
    if (picture.width <= 0 || picture.height <= 0) {
        return cv::Size(0, 0);
    }
    if (picture.width <= room.width && picture.height <= room.height) {
        return picture;
    }
    // In whole numbers, so a picture of the room's own shape fills it to the pixel; the
    // other side is rounded down, never overflowing the room.
    const int64_t pw = picture.width, ph = picture.height;
    const int64_t rw = std::max(room.width, 0), rh = std::max(room.height, 0);
    cv::Size shown;
    // Compares the two scales without dividing; the tighter side decides. 1920x1080 in 1000x1000
    // is bound by width, giving 1000x562.
    if (rw * ph <= rh * pw) {
        shown = cv::Size(static_cast<int>(rw), static_cast<int>(ph * rw / pw));
    } else {
        shown = cv::Size(static_cast<int>(pw * rh / ph), static_cast<int>(rh));
    }
    // A very thin picture, or a room without area, would otherwise round to 0.
    return cv::Size(std::max(shown.width, 1), std::max(shown.height, 1));
}

namespace {
// Scales one coordinate, rounding down also below zero.
int ScaleDown(int value, int from, int to) {
    if (from <= 0) {
        return value;
    }
    // Truncating would turn -0.5 into 0 and bring a point just outside onto the edge pixel.
    return static_cast<int>(std::floor(static_cast<double>(value) * to / from));
}
}  // namespace

cv::Point ShownToPicture(cv::Point shown, cv::Size picture, cv::Size shownSize) {
    return cv::Point(ScaleDown(shown.x, shownSize.width, picture.width),
                     ScaleDown(shown.y, shownSize.height, picture.height));
}

cv::Point PictureToShown(cv::Point point, cv::Size picture, cv::Size shownSize) {
    return cv::Point(ScaleDown(point.x, picture.width, shownSize.width),
                     ScaleDown(point.y, picture.height, shownSize.height));
}

cv::Rect PictureToShown(const cv::Rect& rect, cv::Size picture, cv::Size shownSize) {
    // Mapping corners instead of the size keeps boxes that share an edge touching after rounding.
    return cv::Rect(PictureToShown(rect.tl(), picture, shownSize),
                    PictureToShown(rect.br(), picture, shownSize));
}

cv::Rect PlaceLabel(cv::Size label, const cv::Rect& box, cv::Size picture) {
    int y = box.y - label.height;
    if (y < 0) {
        y = box.y + box.height;
    }
    // Taking the maximum with 0 last makes a label larger than the picture start at its top or
    // left edge.
    y = std::max(0, std::min(y, picture.height - label.height));
    const int x = std::max(0, std::min(box.x, picture.width - label.width));
    return cv::Rect(x, y, label.width, label.height);
}
