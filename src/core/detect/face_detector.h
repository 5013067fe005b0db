// The face detector's network and the filtering of its raw detection rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "detect/face_box.h"
#include "common/face_records.h"
#include "detect/scale_plan.h"

// The network input for one picture: resized to inputSize, means 104, 117, 123.
cv::Mat MakeInputBlob(const cv::Mat& image, cv::Size inputSize);

// A box a network found, accepted (AcceptFaceBox), with the width it had whole in the
// network's pixels, by which a level keeps the faces it is meant for.
struct FoundBox {
    Detection detection;
    double networkWidth = 0.0;
};

// Turns the N x 7 rows of an SSD detection output for an input of this size placed so
// in a picture of this size into accepted boxes, appended in the rows' order.
void FilterDetections(const cv::Mat& rows, cv::Size input, const InputPlace& place,
                      cv::Size picture, double confidenceThreshold, std::vector<FoundBox>& found);
// The same for an input that is the whole picture of imageSize.
void FilterDetections(const cv::Mat& rows, cv::Size imageSize, double confidenceThreshold,
                      std::vector<Detection>& found);

// One tile of the picture as a network takes it: cut out with band more network pixels
// on each side (the picture's own where it goes on, mirrored where it ends, so a face
// cut by the border looks whole), scaled to input plus the bands and turned to the
// network's light by curve (LightCurve; empty: as it is).
struct NetworkInput {
    cv::Mat pixels;
    InputPlace place;
};
NetworkInput BandedInput(const cv::Mat& image, const cv::Rect& tile, cv::Size input, cv::Size band,
                         const cv::Mat& curve);
// Buffers the input is made in on its way: the tile with its band mirrored at the
// picture's scale (above 1440p the part inside at the network's scale, before its band
// is mirrored), and the halvings of a large shrink.
struct InputScratch {
    cv::Mat mirrored;
    cv::Mat halved[2];
};
// The same into made, in the buffers it and scratch held from the last call of the
// same size.
void BandedInput(const cv::Mat& image, const cv::Rect& tile, cv::Size input, cv::Size band,
                 const cv::Mat& curve, NetworkInput& made, InputScratch& scratch);

// Shrinks picture to size (smaller on both sides) by averaging, into out: halved as
// long as half is no smaller than size (OpenCV's fast path for whole factors), then
// averaged over what is left. One average straight from a 1080p frame to the coarse
// level, a factor of 7, took a quarter of the analysis's time besides the networks.
void ShrinkByAveraging(const cv::Mat& picture, cv::Mat& out, cv::Size size, InputScratch& scratch);

// Buffers one level's network input is made in, kept from frame to frame by the network
// that runs the level. Made anew for every frame and level, the frame-sized buffers cost
// the kernel's fresh pages as much time as the networks took at 1080p.
struct LevelBuffers {
    InputScratch scratch;
    std::vector<NetworkInput> inputs;  // one for each tile of a batch
    std::vector<cv::Mat> planes;
    cv::Mat blob;
};

// Fills image n of blob (N x 3 x H x W floats, made when it has not this shape) with
// pixels (B, G, R bytes, at most W x H) less mean; the rest of its planes is 0.
void FillBlob(const cv::Mat& pixels, int n, const int shape[4], cv::Scalar mean, cv::Mat& blob,
              std::vector<cv::Mat>& planes);
// Whether a level keeps a box found in the input that covers region of the picture: as
// wide as the level's band of widths, and whole in the input unless the level is one
// tile or the input's side is the picture's border.
bool KeptByLevel(const FoundBox& box, const PlanLevel& level, const cv::Rect2d& region,
                 cv::Size picture);

// Runs the network on one picture and appends its accepted detections.
void DetectFacesWith(cv::dnn::Net& net, const cv::Mat& image, cv::Size inputSize,
                     double confidenceThreshold, std::vector<Detection>& found);

// Runs the network on one level of a scale plan: its tiles of the picture, each turned
// to the network's light by curve (LightCurve; empty: as they are), in one batch.
// Appends the accepted detections in picture pixels; boxes cut by a tile's side inside
// the picture are left to the neighbouring tile. Each tile gets the level's band.
void DetectFacesInLevel(cv::dnn::Net& net, const cv::Mat& image, const PlanLevel& level,
                        const cv::Mat& curve, double confidenceThreshold,
                        std::vector<Detection>& found);
void DetectFacesInLevel(cv::dnn::Net& net, const cv::Mat& image, const PlanLevel& level,
                        const cv::Mat& curve, double confidenceThreshold,
                        std::vector<Detection>& found, LevelBuffers& buffers);

// The detections of frame number index of a movie: every level of the plan whose turn
// it is on this frame, on the frame as LightCurve brings it to the network (overlaps
// are left to the suppression).
void DetectFacesInFrame(cv::dnn::Net& net, const cv::Mat& image, const ScalePlan& plan, int index,
                        double confidenceThreshold, std::vector<Detection>& found);
