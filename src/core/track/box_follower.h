// Following a box the user drew on one frame through the frames before or after it,
// for what the face detector cannot find: a missed face, a licence plate, a badge.
#pragma once

#include <functional>
#include <map>

#include <opencv2/core.hpp>

// Gives frame `index` of the movie, upright BGR; false when there is no such frame.
using FrameAt = std::function<bool(int index, cv::Mat& frame)>;
// Asked before each new frame is visited, with its index: false stops the follow there.
// Serves as the caller's progress report too.
using KeepFollowing = std::function<bool(int index)>;
// Told each box as the follow finds it, the start's first, for a caller that shows the
// follow while it goes.
using BoxFound = std::function<void(int index, const cv::Rect& box)>;

enum class FollowDirection { Forward, Backward };

// Which of OpenCV's trackers follows the content.
enum class FollowTracker { Csrt, Kcf };

// The box's larger side at the working scale: the follow looks at frames scaled down so
// the box is about this big, and its cost no longer grows with the movie's picture.
constexpr int kFollowSide = 80;

// How a follow looks at the frames; the defaults are what the window uses.
struct FollowLook {
    FollowTracker tracker = FollowTracker::Csrt;
    // The box's larger side the frames are scaled down to; 0 keeps the movie's scale.
    // Frames are never scaled up: a box smaller than this is followed as it is.
    int workingSide = kFollowSide;
};

// Boxes of the followed content by frame index, starting with {start, box} itself,
// going one frame at a time in the direction given until the tracker loses it, a cut
// separates two frames, the box has wholly left the picture, FrameAt says false,
// keepFollowing says false, or `limit` (inclusive frame index) is reached. Boxes are
// clipped to the picture; a box partly outside is kept. Empty when frame `start` cannot
// be had or the box lies wholly outside it.
//
// The tracker (CSRT) has lost the content when its best match is weak, or when its box
// changes area more than twofold or moves its centre farther than its own larger side in
// one frame: nothing a movie shows does that between two frames, a tracker gone astray
// does. Once the content is half out of the picture the tracker no longer sees it, so
// the box goes on at the speed it had until it has left; content that stops half out is
// thus given up a little early.
std::map<int, cv::Rect> FollowBox(const FrameAt& frameAt, int start, cv::Rect box,
                                  FollowDirection direction, int limit,
                                  const KeepFollowing& keepFollowing = {},
                                  const BoxFound& found = {}, const FollowLook& look = {});
