// Frames in flight: the movie is decoded ahead and the face detector runs on several
// frames at once, one network per worker thread, while the results are handed back
// strictly in frame order.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "common/face_records.h"
#include "detect/detector_choice.h"

// Reads the next frame of the movie into the matrix; false (or an empty matrix) at
// the end. Called from the workers, one call at a time and never again after the end.
using FrameSource = std::function<bool(cv::Mat& frame)>;

// Finds the faces on frame number index (0 for the movie's first) and appends them;
// may throw. Each worker owns one, so it may keep state (its own network) without a lock.
using FaceDetection =
    std::function<void(const cv::Mat& image, int index, std::vector<Detection>& found)>;

// Every network's plan for the picture, each level on the frames whose turn it is, all
// boxes appended (the analysis suppresses them as one). Each worker owns its own.
// Without borderBand the levels get no band around the picture (PlanLevel::band).
class FaceNetwork;
FaceDetection PlannedDetection(std::vector<std::shared_ptr<FaceNetwork>> networks,
                               double confidenceThreshold, int smallestFace = 0,
                               bool borderBand = true);

// The analysis's detector over one network: DetectFacesInFrame with the scale plan for
// the picture's size that finds faces down to smallestFace pixels wide (0: the
// default for the size). The network must not be used elsewhere while the detection
// lives.
FaceDetection NetworkDetection(cv::dnn::Net net, double confidenceThreshold, int smallestFace = 0);

// The same over the small-face network and its own plan (PlanSmallFaceScales), with a
// network of its own, made by load, for each level: OpenCV lays a network out again
// whenever its input changes size, which cost more than the coarse levels themselves.
FaceDetection SmallFaceDetection(const std::function<cv::dnn::Net()>& load,
                                 double confidenceThreshold, int smallestFace = 0);

// The detection the choice asks for, its networks made by loaders; Both runs the two
// through PlannedDetection, their boxes suppressed as one by the analysis. Throws what a loader
// threw, or std::invalid_argument when the loader it needs is missing.
FaceDetection ChosenDetection(const NetworkLoaders& loaders, Detector detector,
                              double confidenceThreshold, int smallestFace = 0,
                              bool borderBand = true);

// One frame of the movie as the analysis receives it.
struct DetectedFrame {
    int index = 0;  // 0 for the movie's first frame
    cv::Mat image;  // as the source gave it
    std::vector<Detection> detections;
    std::string error;  // the detector's message when it failed; detections are then empty
};

// How many networks work at once and OpenCV's thread count while they do.
//
// OpenCV 4.6 has no thread count per network: cv::setNumThreads is process-wide, and
// only one parallel loop runs at a time in the whole process. A network whose layer
// starts while another thread's loop is running runs that layer on its own thread
// alone. So with threadsPerNetwork = t, a network uses t threads only while no other
// is inside a parallel loop, and 1 otherwise.
struct DetectorSetting {
    int networks = 1;
    int threadsPerNetwork = 1;
};

// The setting measured best for a machine with this many cores (0: unknown, as
// std::thread::hardware_concurrency() may say).
DetectorSetting ChooseDetectorSetting(unsigned cores);

class DetectionPipeline {
public:
    // Frames beyond one per network that may be read ahead: one waiting for the caller
    // and one for the worker that finished out of order, so no worker idles on them.
    static constexpr int kSpareFrames = 2;

    // Starts one worker per detection. The source is only read by the workers from now
    // on, until the pipeline is destroyed. threadsPerNetwork is set as OpenCV's thread
    // count until then (see DetectorSetting), so no other OpenCV work should start or
    // end a parallel loop during construction and destruction. The source's first frame
    // gets the number firstIndex, as when an analysis takes up where one stopped.
    // spareFrames may be more where most frames need no detection, so that reading goes
    // on while a few frames are detected.
    DetectionPipeline(FrameSource source, std::vector<FaceDetection> detections,
                      int threadsPerNetwork = 1, int firstIndex = 0,
                      int spareFrames = kSpareFrames);
    // Stops the workers, waiting for at most one read and one detection each.
    ~DetectionPipeline();

    DetectionPipeline(const DetectionPipeline&) = delete;
    DetectionPipeline& operator=(const DetectionPipeline&) = delete;

    // The next frame with its detections, or nothing once the movie has ended. Waits
    // only for that frame: its read and its one detection. Rethrows, once, what the
    // source threw, at the frame where it threw. Call from one thread only.
    std::optional<DetectedFrame> Next();

    // True when Next() would return at once.
    bool NextIsReady() const;

private:
    void Work(FaceDetection& detect);
    // Reads frame nextToRead_ unless the run stops or ends; false then.
    bool ReadAhead(std::unique_lock<std::mutex>& lock, cv::Mat& frame, int& index);
    bool NextIsReadyLocked() const;

    FrameSource m_source;
    std::vector<FaceDetection> m_detections;  // one per worker
    const int m_capacity;                     // frames read and not yet handed out, at most
    const int m_previousThreads;

    mutable std::mutex m_mutex;
    std::condition_variable m_frameDone;      // the caller waits for its frame
    std::condition_variable m_roomForFrame;   // the workers wait to read
    std::map<int, DetectedFrame> m_detected;  // detected, not yet handed out
    int m_nextToRead = 0;
    int m_nextToHand = 0;
    bool m_reading = false;
    bool m_ended = false;  // the source gave its last frame at m_nextToRead - 1
    std::exception_ptr m_sourceFailure;
    bool m_stopping = false;

    std::vector<std::thread> m_workers;  // last: started when everything else is ready
};
