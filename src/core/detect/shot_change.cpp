#include "detect/shot_change.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

namespace {

// Hue and saturation in 16 x 8 bins: light changes and noise move few pixels across
// bins, a new shot moves most of them.
cv::Mat ColourHistogram(const cv::Mat& small) {
    cv::Mat hsv;
    cv::cvtColor(small, hsv, cv::COLOR_BGR2HSV);
    const int channels[] = {0, 1};
    const int bins[] = {16, 8};
    const float hueRange[] = {0, 180};
    const float saturationRange[] = {0, 256};
    const float* ranges[] = {hueRange, saturationRange};
    cv::Mat histogram;
    cv::calcHist(&hsv, 1, channels, cv::Mat(), histogram, 2, bins, ranges);
    cv::normalize(histogram, histogram, 1.0, 0.0, cv::NORM_L1);
    return histogram;
}

// How well the middle half of the previous thumbnail is found anywhere in the new one:
// a shift of up to a quarter of the picture is searched.
double BestCorrelation(const cv::Mat& previous, const cv::Mat& current) {
    const cv::Rect middle(previous.cols / 4, previous.rows / 4, previous.cols / 2,
                          previous.rows / 2);
    cv::Mat scores;
    cv::matchTemplate(current, previous(middle), scores, cv::TM_CCOEFF_NORMED);
    double best = 0.0;
    cv::minMaxLoc(scores, nullptr, &best);
    // A flat middle (a black frame) correlates with nothing: it tells nothing either.
    return std::isfinite(best) ? best : 0.0;
}

}  // namespace

bool ShotChangeDetector::IsCut(const cv::Mat& frame) {
    if (frame.empty() || frame.type() != CV_8UC3) {
        return false;
    }
    // Halved first: one area shrink of a 1080p frame straight to the thumbnail was 3 %
    // of the analysis, as much as the halves and the rest of the test together.
    cv::Mat small;
    ShrinkByAveraging(frame, small, cv::Size(64, 36), m_scratch);
    cv::Mat histogram = ColourHistogram(small);
    cv::Mat thumbnail;
    cv::cvtColor(small, thumbnail, cv::COLOR_BGR2GRAY);

    const bool first = m_previousHistogram.empty();
    m_lastDistance =
        first ? 0.0 : cv::compareHist(m_previousHistogram, histogram, cv::HISTCMP_BHATTACHARYYA);
    m_lastCorrelation = 1.0;
    bool cut = false;
    if (!first && m_lastDistance > kCertainDistance) {
        cut = true;
    } else if (!first && m_lastDistance > kSuspectDistance) {
        m_lastCorrelation = BestCorrelation(m_previousThumbnail, thumbnail);
        cut = m_lastCorrelation < kLostCorrelation;
    }
    m_previousHistogram = std::move(histogram);
    m_previousThumbnail = std::move(thumbnail);
    return cut;
}

void ShotChangeDetector::Reset() {
    m_previousHistogram.release();
    m_previousThumbnail.release();
    m_lastDistance = 0.0;
    m_lastCorrelation = 1.0;
}
