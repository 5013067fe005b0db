#include "track_colour.h"

const cv::Scalar colors[8] = {
    cv::Scalar(255, 0, 0, 0), cv::Scalar(255, 128, 0, 0), cv::Scalar(255, 255, 0, 0),
    cv::Scalar(0, 255, 0, 0), cv::Scalar(0, 128, 255, 0), cv::Scalar(0, 255, 255, 0),
    cv::Scalar(0, 0, 255, 0), cv::Scalar(255, 0, 255, 0),
};

const cv::Scalar& TrackColour(int id) {
    // Neighbouring IDs open close together, often side by side: they step three rows
    // through the table (blue, green, red, azure, orange, magenta, cyan, yellow), so no
    // two of them share a hue family, and every eight IDs still use all eight colours.
    // Restored tracks may carry any ID; a negative one must not index before the table.
    return colors[(id % 8 + 8) % 8 * 3 % 8];
}
