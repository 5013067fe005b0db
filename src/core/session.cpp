/*
 * Drives one movie from analysis to export, loading the face networks as late as possible. The
 * setters only mark the detector stale; RefreshDetector, which Open calls first, rebuilds it
 * through the factory. Save writes out the path given to the last Open with the analysis's tracks.
 */
#include "session.h"

#include <malloc.h>

#include <algorithm>
#include <utility>

DetectorFactory NetworkDetectors(std::function<cv::dnn::Net()> loadNetwork, DetectorSetting setting,
                                 double threshold) {
    return [load = std::move(loadNetwork), setting, threshold](int smallestFace) {
        std::vector<FaceDetection> detections;
        // A setting of 0 or less still gives one detector; each gets a network from its own load()
        // call.
        for (int n = 0; n < std::max(setting.networks, 1); ++n) {
            detections.push_back(NetworkDetection(load(), threshold, smallestFace));
        }
        return detections;
    };
}

Session::Session(DetectorFactory detectors, int threadsPerNetwork)
    : m_detectors(std::move(detectors)), m_threadsPerNetwork(threadsPerNetwork) {}

void Session::LoadDetector() {
    // Cleared before the factory runs: if that throws, later refreshes do not retry until
    // something marks the detector stale again.
    m_detectorStale = false;
    // Emptied first, so a factory that throws leaves no detections made for the old settings.
    m_analysis.SetDetections({});
    if (m_detectors) {
        m_analysis.SetDetections(m_detectors(m_smallestFace), m_threadsPerNetwork);
    }
}

void Session::SetDetectorFactory(DetectorFactory detectors) {
    m_detectors = std::move(detectors);
    m_detectorStale = true;
}

void Session::SetSmallestFace(int pixels) {
    if (pixels != m_smallestFace) {
        m_smallestFace = pixels;
        m_detectorStale = true;
    }
}

void Session::RefreshDetector() {
    if (m_detectorStale) {
        LoadDetector();
    }
}

bool Session::Open(const std::string& path) {
    try {
        RefreshDetector();
    } catch (...) {
        // Nothing is analysed without a detector (every face would be shown): the
        // first step says there is none.
    }
    m_path = path;
    return m_analysis.Open(path);
}

ExportOutcome Session::Save(const std::string& output, ExportObserver& observer) {
    // One set of networks with their layer buffers per worker: hundreds of megabytes.
    m_analysis.SetDetections({});
    // Makes the next RefreshDetector load the networks again.
    m_detectorStale = true;
    // glibc keeps freed memory for reuse; this hands it back to the system before the export
    // starts.
    malloc_trim(0);
    return ExportMovie(m_path, output, m_analysis.Tracks(), m_margin, m_analysis.FrameIndex(),
                       observer);
}
