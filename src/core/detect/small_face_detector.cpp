/*
 * Finds faces in a picture by running one network over the tiles of each scale level. A tile's
 * pixels are cut out and scaled, padded to whole strides and put through the network, and the raw
 * outputs are then decoded cell by cell into boxes in picture coordinates. Two filters follow:
 * suppression among the boxes of one tile, then the level's own test of what it keeps. The output
 * names, the stride table and the decoding share one order, so they must change together. Results
 * are appended to the caller's list, which is never cleared here.
 */
#include "detect/small_face_detector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "detect/face_detector.h"
#include "detect/frame_light.h"
#include "common/utilities.h"

namespace {

// The position here is also the position within each group of three outputs, so stride 16 reads
// outputs 1, 4 and 7.
constexpr int kStrides[] = {8, 16, 32};

// Boxes of one face at neighbouring cells overlap far more than two faces do.
constexpr float kSameFaceOverlap = 0.3f;

// Network values can be garbage (a damaged network, NaN); such a cell is not a face.
bool Finite(float value) {
    return std::isfinite(value);
}

// The divisions are exact only for sides padded to multiples of 32: a 640 x 384 input has 20 x 12
// = 240 cells at stride 32.
int CellsFor(cv::Size input, int stride) {
    return (input.width / stride) * (input.height / stride);
}

// The face, if any, that one cell of one stride holds, in input pixels.
bool DecodeCell(const float* box, int column, int row, int stride, cv::Rect2d& face) {
    if (!Finite(box[0]) || !Finite(box[1]) || !Finite(box[2]) || !Finite(box[3])) return false;
    // exp of more than this is wider than any picture; the cell is garbage then.
    if (box[2] > 12.0f || box[3] > 12.0f) return false;
    // Sizes are stored as logarithms in units of the stride, centres as offsets from the cell's
    // own column and row. At stride 8, column 10 with offset 0.5 puts the centre at x = 84, and a
    // stored width of 1 gives e x 8, about 21.7 pixels, so the left edge is near 73.1.
    const double width = std::exp(static_cast<double>(box[2])) * stride;
    const double height = std::exp(static_cast<double>(box[3])) * stride;
    const double centreX = (column + static_cast<double>(box[0])) * stride;
    const double centreY = (row + static_cast<double>(box[1])) * stride;
    face = cv::Rect2d(centreX - width / 2, centreY - height / 2, width, height);
    return true;
}

}  // namespace

// Rounds up in integers: 33 becomes 64, while 64 stays 64 and 0 stays 0.
cv::Size StridePadded(cv::Size size) {
    const auto padded = [](int side) {
        return (side + kSmallFaceStride - 1) / kSmallFaceStride * kSmallFaceStride;
    };
    return {padded(size.width), padded(size.height)};
}

cv::Mat MakeSmallFaceBlob(const cv::Mat& scaled) {
    const cv::Size padded = StridePadded(scaled.size());
    const int shape[4] = {1, 3, padded.height, padded.width};
    cv::Mat blob;
    std::vector<cv::Mat> planes;
    FillBlob(scaled, 0, shape, cv::Scalar(), blob, planes);
    return blob;
}

const std::vector<cv::String>& SmallFaceOutputNames() {
    static const std::vector<cv::String> names = {"cls_8",  "cls_16", "cls_32",  "obj_8",  "obj_16",
                                                  "obj_32", "bbox_8", "bbox_16", "bbox_32"};
    return names;
}

void DecodeSmallFaces(const std::vector<cv::Mat>& outputs, cv::Size input, double toPicture,
                      cv::Point2d offset, cv::Size picture, double threshold,
                      std::vector<FoundBox>& found) {
    // Checked before the loop, which indexes up to outputs[8].
    if (outputs.size() != 9) {
        throw std::runtime_error("the small-face network gave " + std::to_string(outputs.size()) +
                                 " outputs, not 9");
    }
    const InputPlace place{offset, {toPicture, toPicture}};
    std::vector<Detection> level;
    std::vector<double> widths;
    for (int s = 0; s < 3; ++s) {
        const int stride = kStrides[s];
        const int cells = CellsFor(input, stride);
        const cv::Mat& cls = outputs[s];
        const cv::Mat& obj = outputs[3 + s];
        const cv::Mat& box = outputs[6 + s];
        // The loop below reads through raw pointers, so type and element counts must match the
        // grid exactly; a wrong padded size would otherwise read past the end.
        if (cls.type() != CV_32F || obj.type() != CV_32F || box.type() != CV_32F ||
            static_cast<int>(cls.total()) != cells || static_cast<int>(obj.total()) != cells ||
            static_cast<int>(box.total()) != 4 * cells) {
            throw std::runtime_error("the small-face network's outputs do not fit its input");
        }
        const float* clsRow = cls.ptr<float>();
        const float* objRow = obj.ptr<float>();
        const float* boxRow = box.ptr<float>();
        const int columns = input.width / stride;
        for (int i = 0; i < cells; ++i) {
            // Clamping bounds infinities but lets NaN through, since every comparison with NaN is
            // false; the test on the product catches it. A class score of 0.81 and an objectness
            // of 0.64 give sqrt(0.5184) = 0.72.
            const float product =
                std::clamp(clsRow[i], 0.0f, 1.0f) * std::clamp(objRow[i], 0.0f, 1.0f);
            if (!Finite(product)) continue;
            const float score = std::sqrt(product);
            if (!(static_cast<double>(score) > LeastCutFaceScore(threshold))) continue;
            cv::Rect2d face;
            // Cells run row by row: with 20 columns, cell 45 is column 5 of row 2.
            if (!DecodeCell(boxRow + 4 * i, i % columns, i / columns, stride, face)) continue;
            if (const auto accepted =
                    AcceptFaceBox(place.ToPicture(face), picture, score, threshold,
                                  LeastCutFaceScore(threshold), SureFaceScore(threshold))) {
                // Both lists grow together, so one index serves both. The width is kept in input
                // pixels, as the network saw the face, not in picture pixels.
                level.push_back(*accepted);
                widths.push_back(face.width);
            }
        }
    }
    // The boxes of one face at neighbouring cells overlap far more than two faces do;
    // what is left of different levels and networks meets in NonMaximaSuppress.
    std::vector<cv::Rect> boxes;
    std::vector<float> scores;
    for (const Detection& detection : level) {
        boxes.push_back(detection.box);
        scores.push_back(detection.confidence);
    }
    std::vector<int> kept;
    // Runs once over all three strides, so a face found at both 8 and 16 is also reduced to one
    // box. The indices it returns point into level and widths alike.
    cv::dnn::NMSBoxes(boxes, scores, static_cast<float>(LeastCutFaceScore(threshold)),
                      kSameFaceOverlap, kept);
    for (const int k : kept) {
        found.push_back({level[static_cast<std::size_t>(k)], widths[static_cast<std::size_t>(k)]});
    }
}

void DecodeSmallFaces(const std::vector<cv::Mat>& outputs, cv::Size input, double toPicture,
                      cv::Point2d offset, cv::Size picture, double threshold,
                      std::vector<Detection>& found) {
    std::vector<FoundBox> boxes;
    DecodeSmallFaces(outputs, input, toPicture, offset, picture, threshold, boxes);
    for (const FoundBox& box : boxes) found.push_back(box.detection);
}

void DetectSmallFacesInLevel(cv::dnn::Net& net, const cv::Mat& image, const PlanLevel& level,
                             const cv::Mat& curve, double threshold,
                             std::vector<Detection>& found) {
    LevelBuffers buffers;
    DetectSmallFacesInLevel(net, image, level, curve, threshold, found, buffers);
}

void DetectSmallFacesInLevel(cv::dnn::Net& net, const cv::Mat& image, const PlanLevel& level,
                             const cv::Mat& curve, double threshold, std::vector<Detection>& found,
                             LevelBuffers& buffers) {
    if (image.empty() || level.input.area() <= 0) return;
    const cv::Rect picture(cv::Point(), image.size());
    for (const cv::Rect& tile : level.tiles) {
        // The intersection equals the tile only when the tile lies wholly inside the picture.
        // Faces from earlier tiles are already in found when this throws.
        if ((tile & picture) != tile || tile.empty()) {
            throw std::invalid_argument(
                "DetectSmallFacesInLevel: a tile of the plan is not in the picture");
        }
        // One slot is enough because tiles are run one after another; it is reused for later tiles
        // and for later calls with the same buffers.
        if (buffers.inputs.empty()) buffers.inputs.resize(1);
        NetworkInput& input = buffers.inputs.front();
        BandedInput(image, tile, level.input, level.band, curve, input, buffers.scratch);
        // Taken from the pixels actually produced, and passed on to the decoding as well, so that
        // its cell grid matches the blob the network was given.
        const cv::Size padded = StridePadded(input.pixels.size());
        const int shape[4] = {1, 3, padded.height, padded.width};
        FillBlob(input.pixels, 0, shape, cv::Scalar(), buffers.blob, buffers.planes);
        net.setInput(buffers.blob);
        std::vector<cv::Mat> outputs;
        net.forward(outputs, SmallFaceOutputNames());
        std::vector<FoundBox> inTile;
        // Boxes in the blob's padding reach past the picture and are left out by the
        // coverage test, or past the tile's side and left to its neighbour.
        DecodeSmallFaces(outputs, padded, input.place.scale.x, input.place.origin, image.size(),
                         threshold, inTile);
        // Measured from the unpadded pixels, so the black padding does not count as part of the
        // picture this tile covers.
        const cv::Rect2d region =
            input.place.ToPicture(cv::Rect2d(0, 0, input.pixels.cols, input.pixels.rows));
        for (const FoundBox& box : inTile) {
            if (KeptByLevel(box, level, region, image.size())) found.push_back(box.detection);
        }
    }
}

void DetectSmallFacesInFrame(cv::dnn::Net& net, const cv::Mat& image, const ScalePlan& plan,
                             int index, double threshold, std::vector<Detection>& found) {
    if (image.empty()) return;
    // Made once from the whole picture, so every level and tile of the frame gets the same light
    // correction.
    const cv::Mat curve = LightCurve(image);
    for (const PlanLevel& level : plan.levels) {
        // A level with every = 3 runs on frames 0, 3, 6 and so on, and one with every = 1 on each
        // frame; every must not be 0.
        if (index % level.every == 0) {
            DetectSmallFacesInLevel(net, image, level, curve, threshold, found);
        }
    }
}
