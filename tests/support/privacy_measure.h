// How many true faces an exported movie still shows: a face is visible in a frame when
// the middle of its box keeps most of the source's fine detail.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "analysis_pipeline.h"
#include "ground_truth.h"

// Share of the true box, across and down, whose detail is compared.
constexpr double kCoreShare = 0.7;
// Visible when the export keeps more than this share of the core's Laplacian variance.
constexpr double kVisibleShare = 0.6;

// The middle 70 % of a face box, as a polygon.
FaceQuad FaceCore(const FaceQuad& box);

// Share of a convex polygon's area that lies inside the picture (0, 0, size).
double ShareInside(const FaceQuad& polygon, cv::Size picture);

// Variance of the grey picture's Laplacian under a polygon, clipped to the picture.
double SharpnessInside(const cv::Mat& picture, const FaceQuad& polygon);

// The exported core's sharpness over the source core's, or nothing when less than
// half of the core is in the picture (that face-frame does not count).
std::optional<double> KeptSharpness(const cv::Mat& source, const cv::Mat& exported,
                                    const FaceQuad& box);

struct FaceFrame {
    int frame;
    // Which of the frame's true faces: makers place a movie's faces in the same order in
    // every frame, so this tells two faces of one person apart.
    int face;
    Person person;
    double keptSharpness;
    bool visible;
    // What the export did there (turned it, no blur box, a box over part of it or all
    // of it, an unmasked track), and the share of the face's middle under the best
    // blur box.
    std::string why;
    double blurCover = 0.0;
};

struct PrivacyMeasure {
    std::vector<FaceFrame> faceFrames;  // every face-frame that counts
    std::vector<int> boxesPerFrame;
    int frames = 0;          // analysed
    int exportedFrames = 0;  // exported and compared with a source frame
    // Per frame: degrees clockwise the exported picture is turned from the source as
    // shown, -1 when it has another size.
    std::vector<int> exportTurns;

    // Exported frames not shown the way the source is.
    int TurnedFrames() const;

    int Counted(Person person) const;
    int Visible(Person person) const;
    int Counted() const;
    int Visible() const;
};

// Runs the pipeline on the movie (the caller's options may click) and measures every
// exported frame against the source frame as shown.
PrivacyMeasure MeasurePrivacy(const GroundTruthMovie& movie, cv::dnn::Net& net,
                              PipelineOptions options);
// The same with a detection of the caller's (ChosenDetection), on one worker.
PrivacyMeasure MeasurePrivacy(const GroundTruthMovie& movie, FaceDetection detection,
                              PipelineOptions options);
