#include "review/track_colour.h"

#include <array>

const cv::Scalar colors[8] = {
    cv::Scalar(255, 0, 0, 0), cv::Scalar(255, 128, 0, 0), cv::Scalar(255, 255, 0, 0),
    cv::Scalar(0, 255, 0, 0), cv::Scalar(0, 128, 255, 0), cv::Scalar(0, 255, 255, 0),
    cv::Scalar(0, 0, 255, 0), cv::Scalar(255, 0, 255, 0),
};

namespace {

constexpr int kTones = 3;

// Halfway from a colour to another, in whole steps, as a picture holds it.
cv::Scalar Halfway(const cv::Scalar& from, const cv::Scalar& to) {
    cv::Scalar half;
    for (int k = 0; k < 3; ++k) half[k] = static_cast<int>(from[k] + to[k]) / 2;
    return half;
}

// Each colour of the table as it is, darker, and lighter.
std::array<cv::Scalar, 8 * kTones> Shades() {
    std::array<cv::Scalar, 8 * kTones> shades;
    for (int c = 0; c < 8; ++c) {
        shades[c] = colors[c];
        shades[8 + c] = Halfway(colors[c], cv::Scalar::all(0));
        shades[16 + c] = Halfway(colors[c], cv::Scalar::all(255));
    }
    return shades;
}

}  // namespace

const cv::Scalar& TrackColour(int id) {
    static const std::array<cv::Scalar, 8 * kTones> shades = Shades();
    // Neighbouring IDs open close together, often side by side: they step three rows
    // through the table (blue, green, red, azure, orange, magenta, cyan, yellow), so no
    // two of them share a hue family, and every eight IDs still use all eight hues. The
    // next eight take them darker, the eight after lighter, so that with hundreds of
    // tracks IDs eight apart (0 and 8) are not the same colour either.
    // Restored tracks may carry any ID; a negative one must not index before the table.
    const int cycle = 8 * kTones;
    const int turn = (id % cycle + cycle) % cycle;
    return shades[static_cast<std::size_t>(turn / 8 * 8 + turn % 8 * 3 % 8)];
}
