#include "common/utilities.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <utility>

#include <opencv2/core/hal/intrin.hpp>

cv::Rect IntersectRect(const cv::Rect& a, const cv::Rect& b) {
    // Inclusive right and bottom edges, as the GUI toolkit counts them; 64-bit so
    // huge rectangles cannot overflow.
    const std::int64_t x1 = std::max(a.x, b.x);
    const std::int64_t y1 = std::max(a.y, b.y);
    const std::int64_t x2 = std::min(static_cast<std::int64_t>(a.x) + a.width - 1,
                                     static_cast<std::int64_t>(b.x) + b.width - 1);
    const std::int64_t y2 = std::min(static_cast<std::int64_t>(a.y) + a.height - 1,
                                     static_cast<std::int64_t>(b.y) + b.height - 1);
    if (x2 < x1 || y2 < y1) {
        return {static_cast<int>(x1), static_cast<int>(y1), 0, 0};
    }
    return {static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 - x1 + 1),
            static_cast<int>(y2 - y1 + 1)};
}

namespace {

// The smallest rectangle holding both.
cv::Rect Union(const cv::Rect& a, const cv::Rect& b) {
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    return {left, top, std::max(a.x + a.width, b.x + b.width) - left,
            std::max(a.y + a.height, b.y + b.height) - top};
}

}  // namespace

void NonMaximaSuppress(std::vector<Detection>& faces, bool grow) {
    // Best score first; equal scores keep index order, so the earlier detection wins.
    std::multimap<float, int, std::greater<float>> candidates;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        candidates.emplace(faces[i].confidence, static_cast<int>(i));
    }

    // The overlap test uses each survivor's own box: the grown one would swallow
    // neighbours that the survivor does not cover.
    std::vector<cv::Rect> grown(faces.size());
    std::vector<bool> survives(faces.size(), false);
    // A grown box is sure when any box it holds is: one network's doubt does not
    // outweigh the other's certainty.
    std::vector<bool> sure(faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i) sure[i] = faces[i].sure;
    while (!candidates.empty()) {
        const int keptIndex = candidates.begin()->second;
        const cv::Rect kept = faces[static_cast<std::size_t>(keptIndex)].box;
        candidates.erase(candidates.begin());
        survives[static_cast<std::size_t>(keptIndex)] = true;
        cv::Rect& cover = grown[static_cast<std::size_t>(keptIndex)];
        cover = kept;
        const float keptArea =
            static_cast<float>(static_cast<std::int64_t>(kept.width) * kept.height);
        // A box without area covers nothing, so it cannot suppress anything.
        if (!(keptArea > 0.0f)) {
            continue;
        }
        for (auto it = candidates.begin(); it != candidates.end();) {
            const cv::Rect& other = faces[static_cast<std::size_t>(it->second)].box;
            const cv::Rect overlap = IntersectRect(kept, other);
            const float overlapArea =
                static_cast<float>(static_cast<std::int64_t>(overlap.width) * overlap.height);
            if (overlapArea / keptArea > 0.5f) {
                if (grow) {
                    cover = Union(cover, other);
                    if (faces[static_cast<std::size_t>(it->second)].sure) {
                        sure[static_cast<std::size_t>(keptIndex)] = true;
                    }
                }
                it = candidates.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::vector<Detection> left;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        if (survives[i])
            left.push_back(Detection{grown[i], faces[i].confidence, faces[i].weak, sure[i]});
    }
    faces = std::move(left);
}

namespace {

// One row of the blend: out = (1 - a) * back + a * fore in float, rounded half to even.
// In one pass with vector arithmetic: copies of the whole face in float, which every
// face of every frame needed, cost more than the arithmetic itself.
void BlendRow(const uchar* fore, const uchar* back, const float* alpha, uchar* out, int count) {
    int i = 0;
#if CV_SIMD128
    const cv::v_float32x4 one = cv::v_setall_f32(1.0f);
    for (; i + 16 <= count; i += 16) {
        cv::v_uint16x8 foreWide[2], backWide[2];
        cv::v_expand(cv::v_load(fore + i), foreWide[0], foreWide[1]);
        cv::v_expand(cv::v_load(back + i), backWide[0], backWide[1]);
        cv::v_int32x4 rounded[4];
        for (int half = 0; half < 2; ++half) {
            cv::v_uint32x4 f[2], b[2];
            cv::v_expand(foreWide[half], f[0], f[1]);
            cv::v_expand(backWide[half], b[0], b[1]);
            for (int quarter = 0; quarter < 2; ++quarter) {
                const cv::v_float32x4 a = cv::v_load(alpha + i + 8 * half + 4 * quarter);
                const cv::v_float32x4 kept =
                    (one - a) * cv::v_cvt_f32(cv::v_reinterpret_as_s32(b[quarter]));
                const cv::v_float32x4 added =
                    a * cv::v_cvt_f32(cv::v_reinterpret_as_s32(f[quarter]));
                rounded[2 * half + quarter] = cv::v_round(kept + added);
            }
        }
        cv::v_store(out + i, cv::v_pack_u(cv::v_pack(rounded[0], rounded[1]),
                                          cv::v_pack(rounded[2], rounded[3])));
    }
#endif
    for (; i < count; ++i) {
        const float kept = (1.0f - alpha[i]) * static_cast<float>(back[i]);
        out[i] = cv::saturate_cast<uchar>(kept + alpha[i] * static_cast<float>(fore[i]));
    }
}

}  // namespace

void BlendWithAlpha(const cv::Mat& foreground, const cv::Mat& background, const cv::Mat& alpha,
                    cv::Mat& output, int x, int y) {
    const int channels = background.channels();
    if (foreground.depth() != CV_8U || background.depth() != CV_8U ||
        foreground.channels() != channels || alpha.type() != CV_MAKETYPE(CV_32F, channels) ||
        alpha.size() != foreground.size()) {
        throw std::invalid_argument(
            "BlendWithAlpha: expected 8-bit pictures and a float alpha of the foreground's shape");
    }
    const std::int64_t fw = foreground.cols;
    const std::int64_t fh = foreground.rows;
    const std::int64_t bw = background.cols;
    const std::int64_t bh = background.rows;
    // copyTo reuses output's pixels when its size and type already fit, so a caller
    // may pass a view into a larger picture and see the result there.
    if (output.data != background.data || output.size() != background.size() ||
        output.type() != background.type()) {
        background.copyTo(output);
    }
    if (x + fw <= 0 || x >= bw || y + fh <= 0 || y >= bh) {
        return;
    }
    const int left = static_cast<int>(std::max<std::int64_t>(x, 0));
    const int top = static_cast<int>(std::max<std::int64_t>(y, 0));
    const int right = static_cast<int>(std::min(x + fw, bw));
    const int bottom = static_cast<int>(std::min(y + fh, bh));

    const int fromColumn = left - x;
    const int values = (right - left) * channels;
    for (int row = top; row < bottom; ++row) {
        const int fromRow = row - y;
        BlendRow(foreground.ptr<uchar>(fromRow) + fromColumn * channels,
                 background.ptr<uchar>(row) + left * channels,
                 alpha.ptr<float>(fromRow) + fromColumn * channels,
                 output.ptr<uchar>(row) + left * channels, values);
    }
}
