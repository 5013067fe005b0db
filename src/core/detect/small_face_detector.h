// The small-face network (YuNet): an anchor-free detector made for faces from about
// ten pixels wide to a few hundred, run on the whole picture at each scale of its plan.
#pragma once

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "detect/face_detector.h"
#include "common/face_records.h"
#include "detect/scale_plan.h"

// The network's input sides are multiples of this (its coarsest stride); the picture is
// padded on the right and bottom to reach them.
constexpr int kSmallFaceStride = 32;

// The network input for a picture already at the level's scale: padded with black to
// multiples of kSmallFaceStride, pixel values as they are, B, G, R.
cv::Mat MakeSmallFaceBlob(const cv::Mat& scaled);
// A size padded up to multiples of kSmallFaceStride.
cv::Size StridePadded(cv::Size size);

// The names of the outputs the decoding reads, in the order DecodeSmallFaces takes
// them: scores, objectness and boxes, each for the strides 8, 16 and 32.
const std::vector<cv::String>& SmallFaceOutputNames();

// Turns the network's outputs for one input of this (padded) size into detections
// whose score, sqrt(class x objectness), is above threshold. Boxes are scaled by
// toPicture and moved by offset into the picture and accepted by the rule every
// network's boxes pass (AcceptFaceBox). The boxes of one face at neighbouring cells
// are suppressed to one.
void DecodeSmallFaces(const std::vector<cv::Mat>& outputs, cv::Size input, double toPicture,
                      cv::Point2d offset, cv::Size picture, double threshold,
                      std::vector<FoundBox>& found);
void DecodeSmallFaces(const std::vector<cv::Mat>& outputs, cv::Size input, double toPicture,
                      cv::Point2d offset, cv::Size picture, double threshold,
                      std::vector<Detection>& found);

// Runs the network on each tile of one level of a small-face plan, with the level's
// band around it (BandedInput), brought to the network's light by curve (LightCurve; empty: as it
// is), and appends what it found in picture pixels, dropping boxes outside the level's band of
// widths.
void DetectSmallFacesInLevel(cv::dnn::Net& net, const cv::Mat& image, const PlanLevel& level,
                             const cv::Mat& curve, double threshold, std::vector<Detection>& found);
void DetectSmallFacesInLevel(cv::dnn::Net& net, const cv::Mat& image, const PlanLevel& level,
                             const cv::Mat& curve, double threshold, std::vector<Detection>& found,
                             LevelBuffers& buffers);

// Every level of the plan whose turn it is on frame index.
void DetectSmallFacesInFrame(cv::dnn::Net& net, const cv::Mat& image, const ScalePlan& plan,
                             int index, double threshold, std::vector<Detection>& found);
