/*
 * Helpers for rectangles, detections and pictures, none of which keeps state between calls.
 * NonMaximaSuppress thins out overlapping detections in place and measures the overlap with
 * IntersectRect. BlendWithAlpha stands apart and lays one picture over another by a weight for
 * each pixel.
 */
#include "utilities.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>

cv::Rect IntersectRect(const cv::Rect& a, const cv::Rect& b) {
    // Inclusive right and bottom edges, as the GUI toolkit counts them; 64-bit so
    // huge rectangles cannot overflow.
    const std::int64_t x1 = std::max(a.x, b.x);
    const std::int64_t y1 = std::max(a.y, b.y);
    const std::int64_t x2 = std::min(static_cast<std::int64_t>(a.x) + a.width - 1,
                                     static_cast<std::int64_t>(b.x) + b.width - 1);
    const std::int64_t y2 = std::min(static_cast<std::int64_t>(a.y) + a.height - 1,
                                     static_cast<std::int64_t>(b.y) + b.height - 1);
    // Columns 0 to 9 and 6 to 15 share 6 to 9, four pixels. Boxes that merely touch, 0 to 9 and 10
    // to 19, give x2 = 9 below x1 = 10 and so an empty rectangle.
    if (x2 < x1 || y2 < y1) {
        return {static_cast<int>(x1), static_cast<int>(y1), 0, 0};
    }
    return {static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 - x1 + 1),
            static_cast<int>(y2 - y1 + 1)};
}

void NonMaximaSuppress(std::vector<Detection>& faces) {
    // Best score first; equal scores keep index order, so the earlier detection wins.
    std::multimap<float, int, std::greater<float>> candidates;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        candidates.emplace(faces[i].confidence, static_cast<int>(i));
    }

    std::vector<int> removed;
    while (!candidates.empty()) {
        const cv::Rect kept = faces[candidates.begin()->second].box;
        candidates.erase(candidates.begin());
        const float keptArea =
            static_cast<float>(static_cast<std::int64_t>(kept.width) * kept.height);
        // A box without area covers nothing, so it cannot suppress anything.
        if (!(keptArea > 0.0f)) {
            continue;
        }
        for (auto it = candidates.begin(); it != candidates.end();) {
            const cv::Rect overlap = IntersectRect(kept, faces[it->second].box);
            const float overlapArea =
                static_cast<float>(static_cast<std::int64_t>(overlap.width) * overlap.height);
            // The share is of the kept box, not of the union, so order matters: a kept 10x10 box
            // removes a 20x20 one around it (100/100), while a kept 20x20 box leaves the 10x10
            // inside it (100/400). Exactly half stays.
            if (overlapArea / keptArea > 0.5f) {
                removed.push_back(it->second);
                it = candidates.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::sort(removed.begin(), removed.end());
    // From the highest index down, so an erase does not shift the indices still to come; the
    // survivors keep their order.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
        faces.erase(faces.begin() + *it);
    }
}

void BlendWithAlpha(const cv::Mat& foreground, const cv::Mat& background, cv::Mat& alpha,
                    cv::Mat& output, int x, int y) {
    const std::int64_t fw = foreground.cols;
    const std::int64_t fh = foreground.rows;
    const std::int64_t bw = background.cols;
    const std::int64_t bh = background.rows;
    // convertTo reuses output's pixels when its size and type already fit, so a caller
    // may pass a view into a larger picture and see the result there.
    if (x + fw <= 0 || x >= bw || y + fh <= 0 || y >= bh) {
        background.convertTo(output, CV_8U);
        return;
    }

    const int left = static_cast<int>(std::max<std::int64_t>(x, 0));
    const int top = static_cast<int>(std::max<std::int64_t>(y, 0));
    const int right = static_cast<int>(std::min(x + fw, bw));
    const int bottom = static_cast<int>(std::min(y + fh, bh));
    const cv::Rect onBackground(left, top, right - left, bottom - top);
    // The same area in the foreground's own coordinates: at x = -5, left is 0 and the first five
    // foreground columns are skipped.
    const cv::Rect onForeground(left - x, top - y, onBackground.width, onBackground.height);

    cv::Mat blended;
    background.convertTo(blended, CV_32F);
    cv::Mat premultiplied;
    foreground.convertTo(premultiplied, CV_32F);
    // mul needs alpha to match the float foreground in size, depth and channels.
    premultiplied = alpha.mul(premultiplied);

    const cv::Mat alphaPart = alpha(onForeground);
    // A view into blended: the add below writes through it, and pixels outside the overlap stay as
    // the background had them. With alpha 0.25, foreground 200 over background 100 gives 50 + 75 =
    // 125.
    cv::Mat region = blended(onBackground);
    cv::Mat inverse;
    cv::subtract(cv::Scalar::all(1.0), alphaPart, inverse);
    cv::Mat kept;
    cv::multiply(inverse, region, kept);
    cv::add(kept, premultiplied(onForeground), region);

    blended.convertTo(output, CV_8U);
}
