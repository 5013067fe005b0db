/*
 * Puts two face detectors behind FaceNetwork: each class takes its plan from a planning function
 * and hands one level at a time to its detector. Network and buffers stay in the object between
 * calls, so the caller should keep it for a whole movie and number the levels alike on each frame.
 */
#include "detect/face_networks.h"

#include <utility>

#include "detect/face_detector.h"
#include "detect/small_face_detector.h"

namespace {

class Ssd : public FaceNetwork {
public:
    explicit Ssd(cv::dnn::Net net) : m_net(std::move(net)) {}

    ScalePlan Plan(cv::Size picture, int smallestFace) const override {
        return PlanScales(picture, smallestFace);
    }

    void DetectLevel(std::size_t k, const cv::Mat& image, const PlanLevel& level,
                     const cv::Mat& curve, double threshold,
                     std::vector<Detection>& found) override {
        // Grows to the highest level seen: a first call with k = 2 makes three entries, and a
        // later k = 0 finds its own waiting.
        if (m_buffers.size() <= k) m_buffers.resize(k + 1);
        DetectFacesInLevel(m_net, image, level, curve, threshold, found, m_buffers[k]);
    }

private:
    cv::dnn::Net m_net;
    std::vector<LevelBuffers> m_buffers;
};

class SmallFace : public FaceNetwork {
public:
    // The first network now, so that one that cannot be made is told at once.
    explicit SmallFace(std::function<cv::dnn::Net()> load)
        : m_load(std::move(load)), m_nets{m_load()} {}

    ScalePlan Plan(cv::Size picture, int smallestFace) const override {
        return PlanSmallFaceScales(picture, smallestFace);
    }

    void DetectLevel(std::size_t k, const cv::Mat& image, const PlanLevel& level,
                     const cv::Mat& curve, double threshold,
                     std::vector<Detection>& found) override {
        while (m_nets.size() <= k) m_nets.push_back(m_load());
        if (m_buffers.size() <= k) m_buffers.resize(k + 1);
        // Net and buffers share the index k, so each net meets a single input size while the plan
        // stays the same.
        DetectSmallFacesInLevel(m_nets[k], image, level, curve, threshold, found, m_buffers[k]);
    }

private:
    // Must stay declared before m_nets: members are initialised in this order, and m_nets calls
    // m_load.
    std::function<cv::dnn::Net()> m_load;
    std::vector<cv::dnn::Net> m_nets;
    std::vector<LevelBuffers> m_buffers;
};

}  // namespace

std::unique_ptr<FaceNetwork> SsdNetwork(cv::dnn::Net net) {
    return std::make_unique<Ssd>(std::move(net));
}

std::unique_ptr<FaceNetwork> SmallFaceNetwork(std::function<cv::dnn::Net()> load) {
    return std::make_unique<SmallFace>(std::move(load));
}
