// Showing a picture whole in the room a screen leaves for it, and mapping points
// between the picture and what is shown, so a click chooses the same face at any scale.
#pragma once

#include <opencv2/core.hpp>

// The size the picture is shown at: its own when it fits the room, else scaled down to
// fit, keeping its aspect; never below one pixel a side.
cv::Size FitPicture(cv::Size picture, cv::Size room);

// A point on the shown picture as a point of the picture itself, and back. Points
// outside either stay outside, so a click off the picture hits no face.
cv::Point ShownToPicture(cv::Point shown, cv::Size picture, cv::Size shownSize);
cv::Point PictureToShown(cv::Point point, cv::Size picture, cv::Size shownSize);
// A rectangle of the picture as shown; its corners map as points do.
cv::Rect PictureToShown(const cv::Rect& rect, cv::Size picture, cv::Size shownSize);

// Where a label of the given size goes beside a box on a picture: just above the box,
// below it when there is no room above, and always inside the picture (clamped at its
// edges), so it never starts over the middle of the face unless the box fills the picture.
cv::Rect PlaceLabel(cv::Size label, const cv::Rect& box, cv::Size picture);
