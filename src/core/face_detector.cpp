#include "face_detector.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "frame_light.h"
#include "utilities.h"

cv::Mat MakeInputBlob(const cv::Mat& image, cv::Size inputSize) {
    return cv::dnn::blobFromImage(image, 1.0, inputSize, cv::Scalar(104, 117, 123),
                                  /*swapRB=*/false, /*crop=*/false);
}

namespace {

// Scales a relative coordinate to pixels, truncating toward zero. The network can emit
// garbage; a value that is not a number or has no int pixel is not a box.
std::optional<int> ToPixel(float relative, int extent) {
    const float scaled = relative * static_cast<float>(extent);
    if (!(scaled >= -2147483648.0f && scaled < 2147483648.0f)) {
        return std::nullopt;
    }
    return static_cast<int>(scaled);
}

// Edges moved to just outside the picture leave the intersection with it unchanged
// and keep the rectangle representable however large the box is.
int ClampAround(std::int64_t edge, int extent) {
    return static_cast<int>(
        std::clamp<std::int64_t>(edge, -1, static_cast<std::int64_t>(extent) + 1));
}

// A face box is about as tall as wide or taller, and less than three times as tall.
// Pictures stretched wide (a movie shown 1.3x wider than stored) give flatter boxes,
// 0.69 at the least and 99 % above 0.75 on the Megamind clip. So do false faces in
// texture (a pan over the astronaut's suit: 0.66 to 0.99), but those the network is
// unsure of (0.40 to 0.58) while it is sure of most real ones: only boxes it is sure
// of may be flatter than square. The same holds at the picture's border: a box that
// reaches it has lost its shape to the border (a face leaving through the top keeps its
// width but not its height), and the network was sure of every such face in the pan
// movies (0.74 to 1), so a sure box there is not judged by its shape at all.
constexpr double kFlattestFace = 1.0;
constexpr double kFlattestSureFace = 0.75;
constexpr double kTallestFace = 3.0;
constexpr float kSureFace = 0.65f;

bool ReachesBorder(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height,
                   cv::Size imageSize) {
    return left <= 0 || top <= 0 || left + width >= imageSize.width ||
           top + height >= imageSize.height;
}

}  // namespace

bool PlausibleFaceShape(std::int64_t left, std::int64_t top, std::int64_t width,
                        std::int64_t height, cv::Size imageSize, float confidence) {
    const bool sure = confidence >= kSureFace;
    if (sure && ReachesBorder(left, top, width, height, imageSize)) {
        return true;
    }
    const double shape = static_cast<double>(height) / static_cast<double>(width);
    return shape >= (sure ? kFlattestSureFace : kFlattestFace) && shape < kTallestFace;
}

void FilterDetections(const cv::Mat& rows, cv::Size imageSize, double confidenceThreshold,
                      std::vector<Detection>& found) {
    if (rows.empty()) {
        return;
    }
    if (rows.type() != CV_32F || rows.dims != 2 || rows.cols < 7) {
        throw std::invalid_argument("FilterDetections: expected N x 7 float detection rows");
    }
    const cv::Rect picture(0, 0, imageSize.width, imageSize.height);

    for (int i = 0; i < rows.rows; ++i) {
        const float* row = rows.ptr<float>(i);
        const float confidence = row[2];
        const auto x1 = ToPixel(row[3], imageSize.width);
        const auto y1 = ToPixel(row[4], imageSize.height);
        const auto x2 = ToPixel(row[5], imageSize.width);
        const auto y2 = ToPixel(row[6], imageSize.height);
        if (!x1 || !y1 || !x2 || !y2) {
            continue;
        }
        // Width and height of a garbage box may not fit an int.
        const std::int64_t left = std::min(*x1, *x2);
        const std::int64_t top = std::min(*y1, *y2);
        const std::int64_t width = std::llabs(static_cast<std::int64_t>(*x2) - *x1);
        const std::int64_t height = std::llabs(static_cast<std::int64_t>(*y2) - *y1);
        if (width == 0 || height == 0) {
            continue;
        }

        // Boxes are clipped rather than dropped, so a face entering from an edge is
        // still hidden as long as enough of it is in the picture.
        const int clipLeft = ClampAround(left, imageSize.width);
        const int clipTop = ClampAround(top, imageSize.height);
        const cv::Rect box(clipLeft, clipTop, ClampAround(left + width, imageSize.width) - clipLeft,
                           ClampAround(top + height, imageSize.height) - clipTop);
        const cv::Rect clipped = IntersectRect(box, picture);
        const std::int64_t clippedArea = static_cast<std::int64_t>(clipped.width) * clipped.height;
        const double area = static_cast<double>(width) * static_cast<double>(height);
        const float coverage = static_cast<float>(clippedArea) / static_cast<float>(area);
        if (static_cast<double>(coverage) < 0.3) {
            continue;
        }
        if (clippedArea < 256) {
            continue;
        }
        if (!(static_cast<double>(confidence) > confidenceThreshold)) {
            continue;
        }
        if (!PlausibleFaceShape(left, top, width, height, imageSize, confidence)) {
            continue;
        }
        found.push_back(Detection{clipped, confidence});
    }
}

void DetectFacesWith(cv::dnn::Net& net, const cv::Mat& image, cv::Size inputSize,
                     double confidenceThreshold, std::vector<Detection>& found) {
    if (image.empty()) {
        return;
    }
    net.setInput(MakeInputBlob(image, inputSize), "");
    cv::Mat out = net.forward("");
    if (out.dims != 4 || out.type() != CV_32F) {
        throw std::runtime_error("DetectFacesWith: the network gave no detection blob");
    }
    // The blob is 1 x 1 x N x 7: its rows are the detections.
    const cv::Mat detections(out.size[2], out.size[3], CV_32F, out.ptr<float>());
    FilterDetections(detections, image.size(), confidenceThreshold, found);
}

cv::Mat TileInput(const cv::Mat& image, const cv::Rect& tile, cv::Size input,
                  const cv::Mat& curve) {
    cv::Mat scaled;
    const cv::Mat part = image(tile);
    if (part.size() == input) {
        scaled = part.clone();
    } else {
        // Averaged when shrunk, so small faces keep their features.
        const bool shrinks = input.width < part.cols;
        cv::resize(part, scaled, input, 0, 0, shrinks ? cv::INTER_AREA : cv::INTER_LINEAR);
    }
    if (!curve.empty()) {
        // A dim frame's sensor noise, once lifted, hides faces from the network: on a
        // dark grainy 720p frame it found 3 of 5 faces lifted, all 5 smoothed first.
        cv::GaussianBlur(scaled, scaled, cv::Size(3, 3), 0);
    }
    ApplyLightCurve(curve, scaled);
    return scaled;
}

namespace {

// Network-input pixels given to one forward call at most. A batch's working memory
// grows with its pixels, once per network in flight: six 4K tiles at once (1.4 Mpx)
// took the batch program to 718 MB, one at a time to 597 MB, in the same time.
constexpr int kBatchPixels = 1 << 19;

// Runs the network on tiles [first, end) of the level as one batch.
void DetectFacesInTiles(cv::dnn::Net& net, const cv::Mat& image, const PlanLevel& level,
                        std::size_t first, std::size_t end, const cv::Mat& curve,
                        double confidenceThreshold, std::vector<Detection>& found) {
    std::vector<cv::Mat> inputs;
    inputs.reserve(end - first);
    for (std::size_t t = first; t < end; ++t) {
        inputs.push_back(TileInput(image, level.tiles[t], level.input, curve));
    }
    net.setInput(cv::dnn::blobFromImages(inputs, 1.0, cv::Size(), cv::Scalar(104, 117, 123),
                                         /*swapRB=*/false, /*crop=*/false),
                 "");
    inputs.clear();
    cv::Mat out = net.forward("");
    if (out.dims != 4 || out.type() != CV_32F) {
        throw std::runtime_error("DetectFacesInLevel: the network gave no detection blob");
    }
    // The blob is 1 x 1 x N x 7; a row's first value is its tile's place in the batch.
    const cv::Mat rows(out.size[2], out.size[3], CV_32F, out.ptr<float>());
    for (std::size_t t = first; t < end; ++t) {
        // Compared as floats: the network may give any value there, garbage included.
        const float place = static_cast<float>(t - first);
        cv::Mat mine;
        for (int r = 0; r < rows.rows; ++r) {
            if (rows.at<float>(r, 0) == place) mine.push_back(rows.row(r));
        }
        const cv::Rect& tile = level.tiles[t];
        std::vector<Detection> inTile;
        FilterDetections(mine, tile.size(), confidenceThreshold, inTile);
        for (Detection& detection : inTile) {
            const double networkWidth =
                static_cast<double>(detection.box.width) * level.input.width / tile.width;
            detection.box += tile.tl();
            if (networkWidth >= level.narrowestBox &&
                (level.tiles.size() == 1 || !CutByTile(detection.box, tile, image.size()))) {
                found.push_back(detection);
            }
        }
    }
}

}  // namespace

void DetectFacesInLevel(cv::dnn::Net& net, const cv::Mat& image, const PlanLevel& level,
                        const cv::Mat& curve, double confidenceThreshold,
                        std::vector<Detection>& found) {
    if (image.empty() || level.tiles.empty() || level.input.area() <= 0) {
        return;
    }
    const cv::Rect picture(cv::Point(), image.size());
    for (const cv::Rect& tile : level.tiles) {
        if ((tile & picture) != tile || tile.empty()) {
            throw std::invalid_argument(
                "DetectFacesInLevel: a tile of the plan is not in the picture");
        }
    }
    const std::size_t perBatch =
        std::max<std::size_t>(1, static_cast<std::size_t>(kBatchPixels / level.input.area()));
    for (std::size_t first = 0; first < level.tiles.size(); first += perBatch) {
        DetectFacesInTiles(net, image, level, first, std::min(first + perBatch, level.tiles.size()),
                           curve, confidenceThreshold, found);
    }
}

void DetectFacesInFrame(cv::dnn::Net& net, const cv::Mat& image, const ScalePlan& plan, int index,
                        double confidenceThreshold, std::vector<Detection>& found) {
    if (image.empty()) {
        return;
    }
    const cv::Mat curve = LightCurve(image);
    for (const PlanLevel& level : plan.levels) {
        if (index % level.every == 0) {
            DetectFacesInLevel(net, image, level, curve, confidenceThreshold, found);
        }
    }
}
