// A box the user drew over something to hide (a face the detector missed, a plate, a
// badge), made into a track that follows its content both ways.
#pragma once

#include <opencv2/core.hpp>

#include "box_follower.h"
#include "face_records.h"

// The drawn track of box on frame start, followed back toward the first frame and on
// up to lastFrame: blurred, and closed to the face tracker.
// keepFollowing may stop the follow either way (see FollowBox).
Centroid DrawnTrack(const FrameAt& frameAt, int start, cv::Rect box, int lastFrame,
                    const KeepFollowing& keepFollowing = {});

// The drawn track with its box on frame moved to box: its frames before stay, and from
// there the new box is followed on.
Centroid MovedDrawnTrack(const Centroid& track, const FrameAt& frameAt, int frame, cv::Rect box,
                         int lastFrame, const KeepFollowing& keepFollowing = {});
