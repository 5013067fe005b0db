#include "track_colour.h"

const cv::Scalar colors[8] = {
    cv::Scalar(255, 0, 0, 0), cv::Scalar(255, 128, 0, 0), cv::Scalar(255, 255, 0, 0),
    cv::Scalar(0, 255, 0, 0), cv::Scalar(0, 128, 255, 0), cv::Scalar(0, 255, 255, 0),
    cv::Scalar(0, 0, 255, 0), cv::Scalar(255, 0, 255, 0),
};

const cv::Scalar& TrackColour(int id) {
    // Restored tracks may carry any ID; a negative one must not index before the table.
    return colors[(id % 8 + 8) % 8];
}
