// A box the user drew over something to hide (a face the detector missed, a plate, a
// badge), made into a track that follows its content both ways.
#pragma once

#include <map>

#include <opencv2/core.hpp>

#include "common/face_records.h"

// The drawn track of box on frame start alone, before any follow: blurred, and closed
// to the face tracker.
Centroid DrawnStart(int start, const cv::Rect& box);

// The drawn track with its box on frame moved to box: its frames before stay, those
// after go until the follow from there brings them again.
Centroid MovedStart(const Centroid& track, int frame, const cv::Rect& box);

// Adds the boxes a follow found to the track, which then spans all its boxes.
void AddFollowed(Centroid& track, const std::map<int, cv::Rect>& boxes);
