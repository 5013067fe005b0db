#include "detect/scale_plan.h"

#include <algorithm>
#include <cmath>

namespace {

// The picture's size at this scale, at least one pixel each way.
cv::Size Scaled(cv::Size picture, double scale) {
    return {std::max(1, static_cast<int>(std::lround(picture.width * scale))),
            std::max(1, static_cast<int>(std::lround(picture.height * scale)))};
}

// The network's scale when the picture's longer side is side network pixels.
double WholeScale(cv::Size picture, int side) {
    return static_cast<double>(side) / std::max(picture.width, picture.height);
}

// The whole picture at one scale, its aspect kept.
PlanLevel WholeLevel(cv::Size picture, int side, int every) {
    const double scale = WholeScale(picture, side);
    return PlanLevel{Scaled(picture, scale), {cv::Rect(cv::Point(), picture)}, every, 0};
}

// The small-face network's tiles, when a level needs them, in network pixels.
constexpr int kSmallFaceTileSide = 1280;

// Tiles along one side: as few as fit tileSide with the overlap, all of one size,
// spread evenly from one end to the other. Returns the tile's side and their starts, in
// network pixels.
int SplitSide(int extent, int overlap, int tileSide, std::vector<int>& starts) {
    starts.clear();
    if (extent <= tileSide) {
        starts.push_back(0);
        return extent;
    }
    const int count = (extent - overlap + (tileSide - overlap) - 1) / (tileSide - overlap);
    const int side = (extent + (count - 1) * overlap + count - 1) / count;
    for (int i = 0; i < count; ++i) {
        starts.push_back(
            static_cast<int>(std::lround(static_cast<double>(i) * (extent - side) / (count - 1))));
    }
    return side;
}

// The picture cut into tiles at one scale. overlap is the largest face, in network
// pixels, the level is meant for: its box lies whole in at least one tile.
PlanLevel TiledLevel(cv::Size picture, double scale, int overlap, int tileSide = kTileSide) {
    const cv::Size extent = Scaled(picture, scale);
    std::vector<int> xs;
    std::vector<int> ys;
    PlanLevel level;
    level.input = cv::Size(SplitSide(extent.width, overlap, tileSide, xs),
                           SplitSide(extent.height, overlap, tileSide, ys));
    level.overlap = overlap;
    level.narrowestBox = kNarrowestTileBox;
    const double toPicture = static_cast<double>(picture.width) / extent.width;
    const double toPictureY = static_cast<double>(picture.height) / extent.height;
    const int width =
        std::min(picture.width, static_cast<int>(std::lround(level.input.width * toPicture)));
    const int height =
        std::min(picture.height, static_cast<int>(std::lround(level.input.height * toPictureY)));
    for (const int y : ys) {
        for (const int x : xs) {
            const int left =
                std::min(static_cast<int>(std::lround(x * toPicture)), picture.width - width);
            const int top =
                std::min(static_cast<int>(std::lround(y * toPictureY)), picture.height - height);
            level.tiles.emplace_back(left, top, width, height);
        }
    }
    return level;
}

// The band on each side of an input of this extent: at least kBorderBand, and as much
// more as the padding to the small-face network's stride leaves room for.
int StrideBand(int extent) {
    constexpr int kStride = 32;  // the small-face network's coarsest stride
    const int padded = (extent + 2 * kBorderBand + kStride - 1) / kStride * kStride;
    return (padded - extent) / 2;
}

}  // namespace

int DefaultSmallestFace(cv::Size picture) {
    // A portrait phone movie of 1080 x 1920 is a 1080p movie turned.
    const int side = std::min(picture.width, picture.height);
    if (side <= 1080) {
        return 24;
    }
    return static_cast<int>(std::lround(side * 0.025));
}

int ScalePlan::PassesOn(int index) const {
    int passes = 0;
    for (const PlanLevel& level : levels) {
        if (index % level.every == 0) passes += static_cast<int>(level.tiles.size());
    }
    return passes;
}

double ScalePlan::InputPixelsPerFrame() const {
    double pixels = 0;
    for (const PlanLevel& level : levels) {
        pixels += static_cast<double>(level.input.area()) * level.tiles.size() / level.every;
    }
    return pixels;
}

ScalePlan PlanScales(cv::Size picture, int smallestFace) {
    ScalePlan plan;
    if (picture.width <= 0 || picture.height <= 0) {
        return plan;
    }
    if (smallestFace <= 0) {
        smallestFace = DefaultSmallestFace(picture);
    }
    plan.levels.push_back(WholeLevel(picture, kCoarseSide, kCoarseEvery));
    plan.levels.push_back(WholeLevel(picture, kWholeSide, 1));
    for (PlanLevel& level : plan.levels) level.band = cv::Size(kBorderBand, kBorderBand);

    // Finer levels, evenly apart in scale, until the smallest face is kReliableFace wide.
    const double whole = WholeScale(picture, kWholeSide);
    const double finest = static_cast<double>(kReliableFace) / smallestFace;
    if (finest <= whole * 1.01) {
        return plan;
    }
    const int steps =
        static_cast<int>(std::ceil(std::log(finest / whole) / std::log(kLevelRatio) - 1e-9));
    const double ratio = std::pow(finest / whole, 1.0 / steps);
    // A face the coarser level misses is under kReliableFace there, so under
    // kReliableFace * ratio here; its box reaches a little beyond the face.
    const int overlap = static_cast<int>(std::ceil(kReliableFace * ratio * 1.5));
    for (int step = 1; step <= steps; ++step) {
        plan.levels.push_back(TiledLevel(picture, whole * std::pow(ratio, step), overlap));
        plan.levels.back().band = cv::Size(kBorderBand, kBorderBand);
    }
    return plan;
}

ScalePlan PlanSmallFaceScales(cv::Size picture, int smallestFace) {
    ScalePlan plan;
    if (picture.width <= 0 || picture.height <= 0) {
        return plan;
    }
    if (smallestFace <= 0) {
        smallestFace = DefaultSmallestFace(picture);
    }
    // Never coarser than the other network's whole-picture pass (what Large Faces Only
    // asks for), and never enlarged: the picture's own pixels hold no more of a face.
    const double finest =
        std::min(1.0, std::max(static_cast<double>(kReliableSmallFace) / smallestFace,
                               WholeScale(picture, kWholeSide)));
    std::vector<double> scales = {finest};
    const int shorter = std::min(picture.width, picture.height);
    while (shorter * scales.back() > kWidestSmallFace) {
        scales.push_back(scales.back() / kSmallLevelRatio);
    }
    for (auto scale = scales.rbegin(); scale != scales.rend(); ++scale) {
        const cv::Size extent = Scaled(picture, *scale);
        PlanLevel level;
        if (extent.area() > kSmallFaceTilePixels) {
            // Tiles overlap by the widest face they keep, so each such face lies whole
            // in one of them.
            level = TiledLevel(picture, *scale, kWidestSmallFace, kSmallFaceTileSide);
        } else {
            level = PlanLevel{extent, {cv::Rect(cv::Point(), picture)}, 1, 0};
        }
        level.narrowestBox = 0;
        level.widestBox = scale == scales.rbegin() ? 0 : kWidestSmallFace;
        // The network's input is padded to its stride anyway: the band fills it.
        level.band = cv::Size(StrideBand(level.input.width), StrideBand(level.input.height));
        plan.levels.push_back(level);
    }
    return plan;
}

bool CutByTile(const cv::Rect& box, const cv::Rect& tile, cv::Size picture) {
    const bool leftInside = tile.x > 0;
    const bool topInside = tile.y > 0;
    const bool rightInside = tile.x + tile.width < picture.width;
    const bool bottomInside = tile.y + tile.height < picture.height;
    return (leftInside && box.x <= tile.x) || (topInside && box.y <= tile.y) ||
           (rightInside && box.x + box.width >= tile.x + tile.width) ||
           (bottomInside && box.y + box.height >= tile.y + tile.height);
}
