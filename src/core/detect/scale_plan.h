// The scales at which the face network looks at a picture, so that every face from the
// smallest wanted size up to the picture's height reaches the network at a size it
// finds: the whole picture once, and the picture cut into overlapping tiles at each
// finer scale it needs.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

// Face width, in network-input pixels, from which the network finds faces reliably
// (bench/recall_bench.cpp: every place of both fixtures' faces from 20 px on, with
// confidence 0.83 and 0.94; at 18 px one place in nine is missed, at 16 px five). The
// network's cost grows with its input's pixels, so this sets the plan's price.
constexpr int kReliableFace = 20;
// The network finds faces from kReliableFace up to about ten times that; successive
// levels are at most this factor apart, so their bands overlap well.
constexpr double kLevelRatio = 4.0;
// The whole-picture pass: the picture's longer side is this many network pixels, its
// aspect kept. Squeezed into a square, a 16:9 face loses half its width; and a 4:3
// picture at the square's area gave 17 false boxes on the faceless movie, at this
// side none.
constexpr int kWholeSide = 500;
// The coarse pass for close-ups (faces over half the picture's height), on every
// fourth frame.
constexpr int kCoarseSide = 300;
constexpr int kCoarseEvery = 4;
// A tiled level drops boxes narrower than this in network pixels: faces that small
// are the finer level's, or below the smallest face asked for, and the network finds
// fewer than half of them (recall_bench), while its false boxes at a fine scale are
// that small: a shoulder 16 px wide at 0.41 beside a 1080 x 1920 portrait's face.
constexpr int kNarrowestTileBox = 16;
// Tiles of a finer level are at most this wide and high in network pixels.
constexpr int kTileSide = 640;

// Face width, in network-input pixels, from which the small-face network finds faces
// reliably (bench/recall_bench.cpp: every place of both fixtures' faces from 10 px on,
// at 0.77 and more; at 8 px eight places in eighteen are missed, at 6 px all), with a
// margin for the grain and blur of real footage.
constexpr int kReliableSmallFace = 12;
// The small-face network's boxes loosen above about 300 px and it takes parts of a face
// (an eye) for faces: a level that has a coarser one drops boxes wider than this, as
// the coarser level sees such a face at a size the network knows.
constexpr int kWidestSmallFace = 240;
// Successive small-face levels are this factor apart: their bands overlap well.
constexpr double kSmallLevelRatio = 3.5;
// Network-input pixels of one pass at most; above them a level is tiled, as the
// network's working memory grows with them.
constexpr int kSmallFaceTilePixels = 1920 * 1088;

// Network pixels of picture around each tile, mirrored where the picture ends, so that
// a face cut by the border looks whole to the network (bench/border_bench.cpp): with
// it the small-face network found 7 to 8 of 15 faces a third inside the left and right
// borders, none without; 16 found fewer, 32 no more.
constexpr int kBorderBand = 24;

// A smallest face no picture needs a finer level for: the whole picture only.
constexpr int kLargeFacesOnly = 10000;
// The finest smallest face worth asking for: below it the plan would run the network
// on a picture enlarged more than 1.6 times (kReliableFace / 12), where it finds
// nothing more.
constexpr int kFinestFace = 12;

// The smallest face found when the user chose none: 24 px wide up to 1080p, 2.5 % of the
// picture's height above it (54 px in 4K); the shorter side counts as the height, so a
// portrait movie gets what the same movie held sideways gets.
int DefaultSmallestFace(cv::Size picture);

// One scale of the plan: tiles of the picture, each given to the network at the same
// input size, so a level is one batch.
struct PlanLevel {
    cv::Size input;               // network input of each tile
    std::vector<cv::Rect> tiles;  // picture regions, each scaled to input
    int every = 1;                // runs on the frames whose index is a multiple of it
    // Network pixels by which neighbouring tiles overlap; a box that reaches a tile's
    // side inside the picture is cut by the tile and left to the neighbour, which holds
    // every face this level is meant for whole.
    int overlap = 0;
    // Boxes narrower than this many network pixels are dropped (0: none are).
    int narrowestBox = 0;
    // Boxes wider than this many network pixels are dropped (0: none are).
    int widestBox = 0;
    // Network pixels given around each tile, across and down: the picture's own where
    // it goes on, mirrored where it ends, so that a face cut by the border looks whole.
    cv::Size band;
};

struct ScalePlan {
    std::vector<PlanLevel> levels;  // coarsest first

    // Network passes (tiles) the plan runs on the frame of this index.
    int PassesOn(int index) const;
    // Network-input pixels per frame, averaged over kCoarseEvery frames.
    double InputPixelsPerFrame() const;
};

// The plan for a picture of this size that finds faces down to smallestFace pixels
// wide (0: DefaultSmallestFace). A smallestFace the whole-picture pass already reaches
// gives the whole picture and the coarse pass only.
ScalePlan PlanScales(cv::Size picture, int smallestFace);

// The small-face network's plan (small_face_detector.h): the whole picture at the scale
// where smallestFace (0: DefaultSmallestFace) is kReliableSmallFace wide (never coarser
// than the whole-picture pass's kWholeSide, nor enlarged), then coarser
// scales about kSmallLevelRatio apart until the picture's shorter side fits the
// network's band. A level is cut into tiles only where it would be more than
// kSmallFaceTilePixels, as the finest plans of 4K pictures are.
ScalePlan PlanSmallFaceScales(cv::Size picture, int smallestFace);

// Whether a box found in a tile (both in picture pixels) was cut by one of the
// tile's sides that lie inside the picture.
bool CutByTile(const cv::Rect& box, const cv::Rect& tile, cv::Size picture);
