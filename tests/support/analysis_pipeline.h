// The main window's analysis and export, frame for frame, with only the core calls:
// what a user gets from opening a movie, letting it run to the end and saving it, all
// through a Session as the window holds one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "track/centroid_tracker.h"
#include "detect/detection_pipeline.h"
#include "document/session.h"

struct PipelineOptions {
    // Called after the tracker has taken frame's faces, with that frame shown, where
    // the user can click.
    std::function<void(int frame, Session& session)> afterAnalysedFrame;
    // Called with every exported (blurred) frame, in order, as a player shows the saved
    // movie: the export is upright and writes no rotation tag.
    std::function<void(int frame, const cv::Mat& shown)> onExportedFrame;
    // Called with the saved movie, while it is still there, and the tracks it was saved
    // with, as a check of the saved copy reads them.
    std::function<void(const std::string& saved, const CentroidTracker& tracker)> afterSave;
    // Where the second and later stretches of a split analysis begin (0-based frames):
    // each stretch is analysed in a session of its own, as on its own machine, the
    // segments are joined and the joined project is saved. afterAnalysedFrame is then not
    // called. Empty: one analysis of the whole movie.
    std::vector<int> segmentStarts;
};

struct PipelineRun {
    int frames = 0;
    // The joined project of a split analysis.
    Project joined;
    // Boxes the tracker was given in each frame (after the overlap suppression).
    std::vector<int> boxesPerFrame;
    // The tracks as the export used them (after the correction).
    CentroidTracker tracker;
};

// Analyses the movie with the window's Session, a step per frame to its end (the
// tracks then corrected), then saves it as the window's File > Save does (the chosen
// tracks blurred with the default margin) into a temporary folder. Throws std::runtime_error when
// the movie cannot be opened or saved.
PipelineRun RunPipeline(const std::string& moviePath, cv::dnn::Net& net,
                        const PipelineOptions& options);
// The same with the given detections, one worker each (a stand-in detector in tests),
// and OpenCV's thread count while they run.
PipelineRun RunPipeline(const std::string& moviePath, std::vector<FaceDetection> detections,
                        int threadsPerNetwork, const PipelineOptions& options);
