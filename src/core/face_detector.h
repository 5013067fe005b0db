// The face detector's network and the filtering of its raw detection rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "face_records.h"
#include "scale_plan.h"

// The network input for one picture: resized to inputSize, means 104, 117, 123.
cv::Mat MakeInputBlob(const cv::Mat& image, cv::Size inputSize);

// Whether a box (before clipping) has the shape of a face: its height / width lies in
// [1, 3), or in [0.75, 3) when the network is sure of it (0.65 or more); a sure box
// that reaches the picture's border, which cut it, is not judged.
bool PlausibleFaceShape(std::int64_t left, std::int64_t top, std::int64_t width,
                        std::int64_t height, cv::Size imageSize, float confidence);

// Turns the N x 7 rows of an SSD detection output into detections, appending the
// accepted ones. imageSize scales the relative coordinates; every box
// is clipped to the picture (0, 0, imageSize) before the coverage and area tests.
void FilterDetections(const cv::Mat& rows, cv::Size imageSize, double confidenceThreshold,
                      std::vector<Detection>& found);

// One tile of the picture as a network takes it: cut out, scaled to input and turned to
// the network's light by curve (LightCurve; empty: as it is).
cv::Mat TileInput(const cv::Mat& image, const cv::Rect& tile, cv::Size input, const cv::Mat& curve);

// Runs the network on one picture and appends its accepted detections.
void DetectFacesWith(cv::dnn::Net& net, const cv::Mat& image, cv::Size inputSize,
                     double confidenceThreshold, std::vector<Detection>& found);

// Runs the network on one level of a scale plan: its tiles of the picture, each turned
// to the network's light by curve (LightCurve; empty: as they are), in one batch.
// Appends the accepted detections in picture pixels; boxes cut by a tile's side inside
// the picture are left to the neighbouring tile.
void DetectFacesInLevel(cv::dnn::Net& net, const cv::Mat& image, const PlanLevel& level,
                        const cv::Mat& curve, double confidenceThreshold,
                        std::vector<Detection>& found);

// The detections of frame number index of a movie: every level of the plan whose turn
// it is on this frame, on the frame as LightCurve brings it to the network (overlaps
// are left to the suppression).
void DetectFacesInFrame(cv::dnn::Net& net, const cv::Mat& image, const ScalePlan& plan, int index,
                        double confidenceThreshold, std::vector<Detection>& found);
