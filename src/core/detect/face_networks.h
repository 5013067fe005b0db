// The face networks behind one interface: each plans the scales at which it looks at a
// picture and finds the faces on one level of that plan. What they share is not theirs
// to choose: the rule a box passes (AcceptFaceBox), the band around the picture
// (BandedInput), the suppression (NonMaximaSuppress) and the loaders (NetworkLoaders).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "common/face_records.h"
#include "detect/scale_plan.h"

class FaceNetwork {
public:
    virtual ~FaceNetwork() = default;

    // The levels this network looks at a picture of this size at, to find faces down
    // to smallestFace pixels wide (0: the default for the size).
    virtual ScalePlan Plan(cv::Size picture, int smallestFace) const = 0;
    // Appends the faces found on level number k of that plan, in picture pixels, with
    // the picture brought to the network's light by curve (LightCurve; empty: as it is).
    virtual void DetectLevel(std::size_t k, const cv::Mat& image, const PlanLevel& level,
                             const cv::Mat& curve, double threshold,
                             std::vector<Detection>& found) = 0;
};

// The SSD with its tiled plan (PlanScales), one network for every level.
std::unique_ptr<FaceNetwork> SsdNetwork(cv::dnn::Net net);
// The small-face network with its plan (PlanSmallFaceScales), a network of its own,
// made by load, for each level: OpenCV lays a network out again whenever its input
// changes size, which cost more than the coarse levels themselves.
std::unique_ptr<FaceNetwork> SmallFaceNetwork(std::function<cv::dnn::Net()> load);
