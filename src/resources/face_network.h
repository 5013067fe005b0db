// The face-detection networks, imported from the model archive.
#pragma once

#include <opencv2/dnn.hpp>

// Reads the two network members out of the model archive and imports the network.
// Throws std::runtime_error naming the problem when the archive or a member is
// missing, unreadable or not a network.
cv::dnn::Net LoadFaceNetwork(const char* archivePath, const char* password);

// Reads the small-face network (an ONNX member) out of the model archive; throws as
// LoadFaceNetwork does.
cv::dnn::Net LoadSmallFaceNetwork(const char* archivePath, const char* password);
