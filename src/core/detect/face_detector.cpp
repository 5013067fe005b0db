#include "detect/face_detector.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "detect/frame_light.h"
#include "common/utilities.h"

cv::Mat MakeInputBlob(const cv::Mat& image, cv::Size inputSize) {
    return cv::dnn::blobFromImage(image, 1.0, inputSize, cv::Scalar(104, 117, 123),
                                  /*swapRB=*/false, /*crop=*/false);
}

void FilterDetections(const cv::Mat& rows, cv::Size input, const InputPlace& place,
                      cv::Size picture, double confidenceThreshold, std::vector<FoundBox>& found) {
    if (rows.empty()) {
        return;
    }
    if (rows.type() != CV_32F || rows.dims != 2 || rows.cols < 7) {
        throw std::invalid_argument("FilterDetections: expected N x 7 float detection rows");
    }
    for (int i = 0; i < rows.rows; ++i) {
        const float* row = rows.ptr<float>(i);
        // Corners relative to the input; AcceptFaceBox refuses garbage and swaps.
        const cv::Rect2d inInput(static_cast<double>(row[3]) * input.width,
                                 static_cast<double>(row[4]) * input.height,
                                 (static_cast<double>(row[5]) - row[3]) * input.width,
                                 (static_cast<double>(row[6]) - row[4]) * input.height);
        if (const auto face =
                AcceptFaceBox(place.ToPicture(inInput), picture, row[2], confidenceThreshold,
                              confidenceThreshold, confidenceThreshold)) {
            found.push_back({*face, std::abs(inInput.width)});
        }
    }
}

void FilterDetections(const cv::Mat& rows, cv::Size imageSize, double confidenceThreshold,
                      std::vector<Detection>& found) {
    std::vector<FoundBox> boxes;
    FilterDetections(rows, imageSize, InputPlace{}, imageSize, confidenceThreshold, boxes);
    for (const FoundBox& box : boxes) found.push_back(box.detection);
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

namespace {

// The picture's part scaled to size: copied when it is that size already (the light
// curve and the smoothing work in place, never on the frame), averaged when shrunk, so
// small faces keep their features.
void ScaleTo(const cv::Mat& part, cv::Mat& out, cv::Size size, InputScratch& scratch) {
    if (part.size() == size) {
        part.copyTo(out);
    } else if (size.width <= part.cols && size.height <= part.rows) {
        ShrinkByAveraging(part, out, size, scratch);
    } else {
        const bool shrinks = size.width < part.cols;
        cv::resize(part, out, size, 0, 0, shrinks ? cv::INTER_AREA : cv::INTER_LINEAR);
    }
}

// Above 1440p a copy of the whole picture with its band, kept for each level and
// worker, held 200 MB of a 4K batch job (780 MB against 578): there the part inside is
// scaled first and mirrored at the network's scale. Below, the copy is cheap and the
// pixels stay those every smaller movie was measured with.
constexpr double kMirrorAtPictureScale = 2560.0 * 1440.0;

void MirrorAtNetworkScale(const cv::Mat& part, const cv::Rect& inside, const cv::Rect& region,
                          cv::Size size, cv::Mat& out, InputScratch& scratch) {
    const double sx = static_cast<double>(size.width) / region.width;
    const double sy = static_cast<double>(size.height) / region.height;
    const int left = cvRound((inside.x - region.x) * sx);
    const int top = cvRound((inside.y - region.y) * sy);
    const int right = cvRound((region.br().x - inside.br().x) * sx);
    const int bottom = cvRound((region.br().y - inside.br().y) * sy);
    const cv::Size insideSize(size.width - left - right, size.height - top - bottom);
    if (insideSize.width < 1 || insideSize.height < 1) {
        ScaleTo(part, out, size, scratch);
        return;
    }
    ScaleTo(part, scratch.mirrored, insideSize, scratch);
    cv::copyMakeBorder(scratch.mirrored, out, top, bottom, left, right, cv::BORDER_REFLECT);
}

}  // namespace

void BandedInput(const cv::Mat& image, const cv::Rect& tile, cv::Size input, cv::Size band,
                 const cv::Mat& curve, NetworkInput& made, InputScratch& scratch) {
    // The band in picture pixels at the tile's scale, at most the picture's own size.
    const cv::Size picture = image.size();
    const int bandX = std::min(cvRound(static_cast<double>(band.width) * tile.width / input.width),
                               picture.width);
    const int bandY = std::min(
        cvRound(static_cast<double>(band.height) * tile.height / input.height), picture.height);
    const cv::Rect region(tile.x - bandX, tile.y - bandY, tile.width + 2 * bandX,
                          tile.height + 2 * bandY);
    const cv::Rect inside = region & cv::Rect(cv::Point(), picture);
    const cv::Size size(input.width + 2 * band.width, input.height + 2 * band.height);
    made.place.origin = region.tl();
    made.place.scale = {static_cast<double>(region.width) / size.width,
                        static_cast<double>(region.height) / size.height};
    if (inside == region) {
        ScaleTo(image(region), made.pixels, size, scratch);
    } else if (static_cast<double>(region.area()) <= kMirrorAtPictureScale) {
        // Mirrored on every side (bench/border_bench.cpp: the picture's edge rows
        // repeated, or black, found fewer faces cut by the top and bottom). Isolated, as
        // a decoded frame can be a view into a larger buffer whose other pixels are not
        // the picture's: mirroring them in made runs differ.
        cv::copyMakeBorder(image(inside), scratch.mirrored, inside.y - region.y,
                           region.br().y - inside.br().y, inside.x - region.x,
                           region.br().x - inside.br().x, cv::BORDER_REFLECT | cv::BORDER_ISOLATED);
        ScaleTo(scratch.mirrored, made.pixels, size, scratch);
    } else {
        MirrorAtNetworkScale(image(inside), inside, region, size, made.pixels, scratch);
    }
    if (!curve.empty()) {
        // A dim frame's sensor noise, once lifted, hides faces from the network: on a
        // dark grainy 720p frame it found 3 of 5 faces lifted, all 5 smoothed first.
        cv::GaussianBlur(made.pixels, made.pixels, cv::Size(3, 3), 0);
    }
    ApplyLightCurve(curve, made.pixels);
}

NetworkInput BandedInput(const cv::Mat& image, const cv::Rect& tile, cv::Size input, cv::Size band,
                         const cv::Mat& curve) {
    NetworkInput made;
    InputScratch scratch;
    BandedInput(image, tile, input, band, curve, made, scratch);
    return made;
}

void ShrinkByAveraging(const cv::Mat& picture, cv::Mat& out, cv::Size size, InputScratch& scratch) {
    cv::Mat from = picture;
    int next = 0;
    while (from.cols / 2 >= size.width && from.rows / 2 >= size.height &&
           (from.cols / 2 != size.width || from.rows / 2 != size.height)) {
        // Whole halves only: an odd last column or row is left out, less than a pixel of
        // the result.
        const cv::Mat even = from(cv::Rect(0, 0, from.cols / 2 * 2, from.rows / 2 * 2));
        cv::Mat& half = scratch.halved[next];
        cv::resize(even, half, cv::Size(even.cols / 2, even.rows / 2), 0, 0, cv::INTER_AREA);
        from = half;
        next = 1 - next;
    }
    cv::resize(from, out, size, 0, 0, cv::INTER_AREA);
}

void FillBlob(const cv::Mat& pixels, int n, const int shape[4], cv::Scalar mean, cv::Mat& blob,
              std::vector<cv::Mat>& planes) {
    if (pixels.type() != CV_8UC3 || pixels.cols > shape[3] || pixels.rows > shape[2] ||
        shape[1] != 3 || n < 0 || n >= shape[0]) {
        throw std::invalid_argument("FillBlob: the pixels do not fit the blob");
    }
    blob.create(4, shape, CV_32F);
    cv::split(pixels, planes);
    const bool padded = pixels.cols < shape[3] || pixels.rows < shape[2];
    for (int c = 0; c < 3; ++c) {
        cv::Mat plane(shape[2], shape[3], CV_32F, blob.ptr<float>(n, c));
        if (padded) plane.setTo(0);
        cv::Mat into = plane(cv::Rect(0, 0, pixels.cols, pixels.rows));
        planes[static_cast<std::size_t>(c)].convertTo(into, CV_32F, 1.0, -mean[c]);
    }
}

namespace {

// Network-input pixels given to one forward call at most. A batch's working memory
// grows with its pixels, once per network in flight: six 4K tiles at once (1.4 Mpx)
// took the batch program to 718 MB, one at a time to 597 MB, in the same time.
constexpr int kBatchPixels = 1 << 19;

}  // namespace

bool KeptByLevel(const FoundBox& box, const PlanLevel& level, const cv::Rect2d& region,
                 cv::Size picture) {
    if (box.networkWidth < level.narrowestBox) return false;
    if (level.widestBox > 0 && box.networkWidth > level.widestBox) return false;
    if (level.tiles.size() == 1) return true;
    const cv::Rect seen(cvRound(region.x), cvRound(region.y), cvRound(region.width),
                        cvRound(region.height));
    return !CutByTile(box.detection.box, seen, picture);
}

namespace {

// Runs the network on tiles [first, end) of the level as one batch.
void DetectFacesInTiles(cv::dnn::Net& net, const cv::Mat& image, const PlanLevel& level,
                        std::size_t first, std::size_t end, const cv::Mat& curve,
                        double confidenceThreshold, std::vector<Detection>& found,
                        LevelBuffers& buffers) {
    std::vector<NetworkInput>& inputs = buffers.inputs;
    if (inputs.size() < end - first) inputs.resize(end - first);
    for (std::size_t t = first; t < end; ++t) {
        BandedInput(image, level.tiles[t], level.input, level.band, curve, inputs[t - first],
                    buffers.scratch);
    }
    const cv::Size size = inputs.front().pixels.size();
    const int shape[4] = {static_cast<int>(end - first), 3, size.height, size.width};
    for (std::size_t t = first; t < end; ++t) {
        FillBlob(inputs[t - first].pixels, static_cast<int>(t - first), shape,
                 cv::Scalar(104, 117, 123), buffers.blob, buffers.planes);
    }
    net.setInput(buffers.blob, "");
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
        const InputPlace& where = inputs[t - first].place;
        std::vector<FoundBox> inTile;
        FilterDetections(mine, size, where, image.size(), confidenceThreshold, inTile);
        const cv::Rect2d region = where.ToPicture(cv::Rect2d(0, 0, size.width, size.height));
        for (const FoundBox& box : inTile) {
            if (KeptByLevel(box, level, region, image.size())) found.push_back(box.detection);
        }
    }
}

}  // namespace

void DetectFacesInLevel(cv::dnn::Net& net, const cv::Mat& image, const PlanLevel& level,
                        const cv::Mat& curve, double confidenceThreshold,
                        std::vector<Detection>& found) {
    LevelBuffers buffers;
    DetectFacesInLevel(net, image, level, curve, confidenceThreshold, found, buffers);
}

void DetectFacesInLevel(cv::dnn::Net& net, const cv::Mat& image, const PlanLevel& level,
                        const cv::Mat& curve, double confidenceThreshold,
                        std::vector<Detection>& found, LevelBuffers& buffers) {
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
                           curve, confidenceThreshold, found, buffers);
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
