#include "save/export_pass.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "save/blur_mask.h"
#include "picture_timing.h"
#include "common/utilities.h"

void BlurTracksInFrame(cv::Mat& frame, int index, const std::map<int, Centroid>& objects,
                       BlurMargin margin) {
    for (const auto& [id, track] : objects) {
        if (!track.Blurred()) {
            continue;
        }
        const auto entry = track.Faces().find(index);
        if (entry == track.Faces().end()) {
            continue;
        }
        const cv::Rect region = WithMargin(entry->second.rect, margin, frame.size());
        if (region.width <= 0 || region.height <= 0) {
            continue;
        }
        // Each blur reads the frame as earlier blurs left it, so overlapping faces stack;
        // only the face's own pixels need copying for that.
        cv::Mat source = frame(region).clone();
        cv::Mat target = frame(region);
        DoBlur(source, target, SidesOnBorder(region, frame.size()));
    }
}

cv::Size PreviewSize(int width, int height) {
    const float scale = static_cast<float>(640.0 / width);
    const float rows = static_cast<float>(height) * scale;
    // A movie more than 640 times wider than high still needs a row, or the preview's
    // resize would stop the export; a nonsense size must not overflow.
    if (!(rows >= 1.0f)) {
        return cv::Size(640, 1);
    }
    if (rows >= 2147483648.0f) {
        return cv::Size(640, std::numeric_limits<int>::max());
    }
    return cv::Size(640, static_cast<int>(rows));
}

double ExportFrameRate(double fps) {
    // Below a frame per ten seconds the claim is taken as damage: paced at it, the
    // export would seem to hang.
    return fps >= 0.1 && fps < 1000.0 ? fps : kDefaultFrameRate;
}

int DueWaitMs(double due, double elapsed) {
    // Rounded up, so the frame is never shown early; a rounding error's worth is not a
    // millisecond more.
    const double ms = std::ceil((due - elapsed) * 1000.0 - 1e-6);
    // A damaged time must not hold the preview for ever: no wait is longer than a minute.
    return ms > 0.0 ? static_cast<int>(std::min(ms, 60000.0)) : 0;
}

bool FastPreviewShows(double elapsed, double lastShown, bool lastFrame) {
    constexpr double kInterval = 1.0 / 15.0;
    return lastFrame || lastShown < 0.0 || elapsed - lastShown >= kInterval;
}

double SecondsLeft(double elapsed, int written, int total) {
    if (written <= 0 || total <= written) {
        return 0.0;
    }
    return elapsed / written * (total - written);
}
