// The main window's analysis and export, frame for frame, with only the core calls:
// what a user gets from opening a movie, letting it run to the end and saving it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "analysis.h"
#include "centroid_tracker.h"
#include "detection_pipeline.h"

struct PipelineOptions {
    // Called after the tracker has taken frame's faces, where the user can click.
    std::function<void(int frame, Analysis& analysis)> afterAnalysedFrame;
    // Called with every exported (blurred) frame, in order, as a player shows the saved
    // movie: the export is upright and writes no rotation tag.
    std::function<void(int frame, const cv::Mat& shown)> onExportedFrame;
    // Called with the saved movie, while it is still there, and the tracks it was saved
    // with, as a check of the saved copy reads them.
    std::function<void(const std::string& saved, const CentroidTracker& tracker)> afterSave;
};

struct PipelineRun {
    int frames = 0;
    // Boxes the tracker was given in each frame (after the overlap suppression).
    std::vector<int> boxesPerFrame;
    // The tracks as the export used them (after the correction).
    CentroidTracker tracker;
};

// Analyses the movie with the window's Analysis, a step per frame to its end (the
// tracks then corrected), then saves it with the core's export (the chosen tracks
// blurred with the default margin) into a temporary folder, as the window's File > Save
// does. Throws std::runtime_error when the movie cannot be opened or saved.
PipelineRun RunPipeline(const std::string& moviePath, cv::dnn::Net& net,
                        const PipelineOptions& options);
// The same with the given detections, one worker each (a stand-in detector in tests),
// and OpenCV's thread count while they run.
PipelineRun RunPipeline(const std::string& moviePath, std::vector<FaceDetection> detections,
                        int threadsPerNetwork, const PipelineOptions& options);
