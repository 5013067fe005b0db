#include "detect/detection_pipeline.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#include <opencv2/core/utility.hpp>

#include "detect/face_networks.h"
#include "detect/frame_light.h"

FaceDetection PlannedDetection(std::vector<std::shared_ptr<FaceNetwork>> networks,
                               double confidenceThreshold, int smallestFace, bool borderBand) {
    // A plan depends on the picture's size only, which a movie keeps.
    cv::Size planned;
    std::vector<ScalePlan> plans;
    return [networks, confidenceThreshold, smallestFace, borderBand, planned, plans](
               const cv::Mat& image, int index, std::vector<Detection>& found) mutable {
        if (image.empty()) return;
        if (image.size() != planned) {
            planned = image.size();
            plans.clear();
            for (const auto& network : networks) {
                plans.push_back(network->Plan(planned, smallestFace));
                if (!borderBand) {
                    for (PlanLevel& level : plans.back().levels) level.band = cv::Size();
                }
            }
        }
        const cv::Mat curve = LightCurve(image);
        for (std::size_t n = 0; n < networks.size(); ++n) {
            const ScalePlan& plan = plans[n];
            for (std::size_t k = 0; k < plan.levels.size(); ++k) {
                if (index % plan.levels[k].every == 0) {
                    networks[n]->DetectLevel(k, image, plan.levels[k], curve, confidenceThreshold,
                                             found);
                }
            }
        }
    };
}

FaceDetection NetworkDetection(cv::dnn::Net net, double confidenceThreshold, int smallestFace) {
    return PlannedDetection({SsdNetwork(std::move(net))}, confidenceThreshold, smallestFace);
}

FaceDetection SmallFaceDetection(const std::function<cv::dnn::Net()>& load,
                                 double confidenceThreshold, int smallestFace) {
    return PlannedDetection({SmallFaceNetwork(load)}, confidenceThreshold, smallestFace);
}

namespace {

cv::dnn::Net Load(const std::function<cv::dnn::Net()>& loader, const char* which) {
    if (!loader) throw std::invalid_argument(std::string("no way to load the ") + which);
    return loader();
}

}  // namespace

FaceDetection ChosenDetection(const NetworkLoaders& loaders, Detector detector,
                              double confidenceThreshold, int smallestFace, bool borderBand) {
    std::vector<std::shared_ptr<FaceNetwork>> networks;
    if (UsesSmallFace(detector)) {
        if (!loaders.smallFace) {
            throw std::invalid_argument("no way to load the small-face network");
        }
        networks.push_back(SmallFaceNetwork(loaders.smallFace));
    }
    if (UsesSsd(detector)) networks.push_back(SsdNetwork(Load(loaders.ssd, "SSD face network")));
    return PlannedDetection(std::move(networks), confidenceThreshold, smallestFace, borderBand);
}

DetectorSetting ChooseDetectorSetting(unsigned cores) {
    // Measured on 2 cores (bench/pipeline_bench.cpp): single-threaded networks, one per
    // frame, beat one network using both cores by 1.4-1.7x, since a network's layers
    // leave cores idle between their parallel loops. Three such networks are as fast
    // as two on an idle machine and faster on a shared one, where each thread gets its
    // share; one beyond the cores also covers the decoding. Past four networks the
    // memory grows (about 32 MB each) for little, so further cores go to OpenCV's
    // threads, which the network inside a parallel loop uses.
    const int usable = static_cast<int>(std::max(cores, 1u));
    DetectorSetting setting;
    setting.networks = std::min(usable + 1, 4);
    setting.threadsPerNetwork = std::max(usable - setting.networks + 1, 1);
    return setting;
}

DetectionPipeline::DetectionPipeline(FrameSource source, std::vector<FaceDetection> detections,
                                     int threadsPerNetwork, int firstIndex, int spareFrames)
    : m_source(std::move(source)),
      m_detections(std::move(detections)),
      m_capacity(static_cast<int>(m_detections.size()) + std::max(spareFrames, 1)),
      m_previousThreads(cv::getNumThreads()),
      m_nextToRead(firstIndex),
      m_nextToHand(firstIndex) {
    if (m_detections.empty()) {
        throw std::invalid_argument("DetectionPipeline: no face detection to run");
    }
    if (!m_source) {
        throw std::invalid_argument("DetectionPipeline: no frame source");
    }
    cv::setNumThreads(std::max(threadsPerNetwork, 1));
    m_workers.reserve(m_detections.size());
    try {
        for (FaceDetection& detect : m_detections) {
            m_workers.emplace_back([this, &detect] { Work(detect); });
        }
    } catch (...) {
        // A thread that could not start leaves the others to be stopped here, as the
        // destructor does not run for a constructor that throws.
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_roomForFrame.notify_all();
        for (std::thread& worker : m_workers) worker.join();
        cv::setNumThreads(m_previousThreads);
        throw;
    }
}

DetectionPipeline::~DetectionPipeline() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_roomForFrame.notify_all();
    for (std::thread& worker : m_workers) worker.join();
    cv::setNumThreads(m_previousThreads);
}

std::optional<DetectedFrame> DetectionPipeline::Next() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_frameDone.wait(lock, [this] { return NextIsReadyLocked(); });
    const auto found = m_detected.find(m_nextToHand);
    if (found == m_detected.end()) {
        // The end: the source's failure is told once, then the movie just stays ended.
        const std::exception_ptr failure = std::exchange(m_sourceFailure, nullptr);
        if (failure) std::rethrow_exception(failure);
        return std::nullopt;
    }
    DetectedFrame frame = std::move(found->second);
    m_detected.erase(found);
    ++m_nextToHand;
    lock.unlock();
    m_roomForFrame.notify_all();
    return frame;
}

bool DetectionPipeline::NextIsReady() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return NextIsReadyLocked();
}

bool DetectionPipeline::NextIsReadyLocked() const {
    return m_detected.count(m_nextToHand) != 0 || (m_ended && m_nextToHand == m_nextToRead);
}

bool DetectionPipeline::ReadAhead(std::unique_lock<std::mutex>& lock, cv::Mat& frame, int& index) {
    m_roomForFrame.wait(lock, [this] {
        return m_stopping || m_ended || (!m_reading && m_nextToRead - m_nextToHand < m_capacity);
    });
    if (m_stopping || m_ended) return false;

    // Reads are taken in turn, so frame numbers follow the movie's order; the lock is
    // let go meanwhile, so the caller is not held up by the decoder.
    m_reading = true;
    index = m_nextToRead;
    lock.unlock();
    bool read = false;
    std::exception_ptr failure;
    try {
        read = m_source(frame) && !frame.empty();
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    m_reading = false;
    if (!read) {
        m_ended = true;
        m_sourceFailure = failure;
        m_frameDone.notify_all();
    } else {
        ++m_nextToRead;
    }
    m_roomForFrame.notify_all();
    return read && !m_stopping;
}

void DetectionPipeline::Work(FaceDetection& detect) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        DetectedFrame frame;
        if (!ReadAhead(lock, frame.image, frame.index)) return;
        lock.unlock();
        try {
            detect(frame.image, frame.index, frame.detections);
        } catch (const std::exception& error) {
            frame.error = *error.what() ? error.what() : "unknown error";
        } catch (...) {
            frame.error = "unknown error";
        }
        if (!frame.error.empty()) {
            // The frame still counts, as one where no face was found.
            frame.detections.clear();
        }
        lock.lock();
        if (m_stopping) return;
        m_detected.emplace(frame.index, std::move(frame));
        m_frameDone.notify_all();
    }
}
