// What a list of the tracks shows of each one, kept up to date as the analysis steps.
// Frames are not kept, so the picture of a face is copied while its frame is current.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "track/box_follower.h"
#include "track/centroid_tracker.h"

// Rows of a track's thumbnail: small, since every track keeps one for the whole run.
constexpr int kThumbnailHeight = 64;

struct TrackSummary {
    // The frames the track spans, first to last, as far as it is known.
    int firstFrame = 0;
    int lastFrame = 0;
    // The clearest detection so far (the network's highest confidence; the earliest of
    // equals) and its face: an own BGR copy, kThumbnailHeight rows. Empty until a face
    // of the track was seen inside the picture.
    float clearest = -1.0f;
    cv::Mat thumbnail;
    // Goes up whenever the thumbnail is replaced, so a view converts only new ones.
    int thumbnailVersion = 0;
};

// The face in box, scaled to kThumbnailHeight rows and at most twice as wide; empty when
// the box holds no pixel of the picture.
cv::Mat FaceThumbnail(const cv::Mat& picture, const cv::Rect& box);

// Brings the summaries up to date once the tracker has taken frame `frame`: one for
// every track, its span from its faces, and a new thumbnail from picture for a track
// whose face detected in this frame is its clearest yet. With an empty picture only the
// spans change (after the correction has added faces at the tracks' ends).
void UpdateSummaries(std::map<int, TrackSummary>& summaries, const CentroidTracker& tracker,
                     int frame, const cv::Mat& picture);

// The thumbnails of tracks taken up from a project, whose frames are no longer current:
// by frame, the tracks whose clearest detected face (a drawn track's first) is there,
// with its confidence.
using ThumbnailsDue = std::map<int, std::vector<std::pair<int, float>>>;
ThumbnailsDue DueThumbnails(const CentroidTracker& tracker);

// Makes the thumbnails due in the first `frames` frames of due (all: a negative number),
// read again through read in frame order, so a movie is decoded forward once, and takes
// them out of due. A thumbnail found clearer since is kept; a track gone, or without its
// face there any more, gets none.
void RestoreThumbnails(std::map<int, TrackSummary>& summaries, const CentroidTracker& tracker,
                       ThumbnailsDue& due, const FrameAt& read, int frames = -1);
