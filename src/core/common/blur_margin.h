// How far the blur reaches beyond a face's box: the setting, its names and its geometry,
// shared by the save, the check, the window's boxes and the settings.
#pragma once

#include <optional>
#include <string>

#include <opencv2/core.hpp>

// How far the blur reaches beyond the detector's box, which is tight (brows to chin).
enum class BlurMargin { None, Normal, Wide };
constexpr BlurMargin kDefaultMargin = BlurMargin::Normal;

// The margin's name where files and the command line write it: none, normal or wide;
// and the margin of such a name, none for another text.
const char* MarginName(BlurMargin margin);
std::optional<BlurMargin> MarginNamed(const std::string& name);

// The box grown about its centre by the margin (1, 1.2 or 1.5 times), clipped to the
// picture.
cv::Rect WithMargin(const cv::Rect& box, BlurMargin margin, cv::Size picture);
