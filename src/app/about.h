// The About screen: the credits rise over the logo until a key is pressed.
#pragma once

#include <opencv2/core.hpp>
#include <wx/wx.h>

// Shows it over the logo picture; a missing picture is told in a box instead.
void ShowAboutScreen(const cv::Mat& logo);
