// The main window's analysis and export, frame for frame, with only the core calls:
// what a user gets from opening a movie, letting it run to the end and saving it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "centroid_tracker.h"

struct PipelineOptions {
    // Called after the tracker has taken frame's faces, where the user can click.
    std::function<void(int frame, CentroidTracker& tracker)> afterAnalysedFrame;
    // Called with every exported (blurred) frame, in order, as a player shows the saved
    // movie: the export is upright and writes no rotation tag.
    std::function<void(int frame, const cv::Mat& shown)> onExportedFrame;
};

struct PipelineRun {
    int frames = 0;
    // Boxes the tracker was given in each frame (after the overlap suppression).
    std::vector<int> boxesPerFrame;
    // The tracks as the export used them (after the correction).
    CentroidTracker tracker;
};

// Opens the movie (upright), detects, follows the faces across cuts, corrects the
// tracks, then saves it with the core's export (the chosen tracks blurred with the
// default margin) into a temporary folder, as ImagePanel's OpenFile / GoAhead /
// FinishRun / SaveFile do. Throws std::runtime_error when the movie cannot be opened
// or saved.
PipelineRun RunPipeline(const std::string& moviePath, cv::dnn::Net& net,
                        const PipelineOptions& options);

// The user's right click on a face: switches the blur of every track, not set aside,
// whose current box holds the point (as ImagePanel::OnUnMask). Returns how many.
int ToggleMaskAt(CentroidTracker& tracker, cv::Point point);
