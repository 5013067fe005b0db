// The face detector's network and the filtering of its raw detection rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "centroid_tracker.h"

// The network input for one picture: resized to inputSize, means 104, 117, 123.
cv::Mat MakeInputBlob(const cv::Mat& image, cv::Size inputSize);

// Whether a box (before clipping) has the shape of a face: inside the picture its
// height / width lies in [0.67, 3); a box reaching the picture's border is not judged.
bool PlausibleFaceShape(std::int64_t left, std::int64_t top, std::int64_t width,
                        std::int64_t height, cv::Size imageSize);

// Turns the N x 7 rows of an SSD detection output into faces and confidences,
// appending the accepted ones. imageSize scales the relative coordinates; every box
// is clipped to the picture (0, 0, imageSize) before the coverage and area tests.
void FilterDetections(const cv::Mat& rows, cv::Size imageSize, double confidenceThreshold,
                      std::vector<Face>& faces, std::vector<float>& scores);

// Runs the network on one picture and appends its accepted detections.
void DetectFacesWith(cv::dnn::Net& net, const cv::Mat& image, cv::Size inputSize,
                     double confidenceThreshold, std::vector<Face>& faces,
                     std::vector<float>& scores);

// Reads the two network members out of the model archive and imports the network.
// Throws std::runtime_error naming the problem when the archive or a member is
// missing, unreadable or not a network.
cv::dnn::Net LoadFaceNetwork(const char* archivePath, const char* password);
