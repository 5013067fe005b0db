// The About screen: the credits rise over the logo until a key is pressed.
#include <opencv2/highgui.hpp>

#include "about.h"

#include "about_credits.h"
#include "bundle.h"
#include "common/utilities.h"

namespace {
const char* const kAboutWindow = "Veloram 1.0.0";
}

void ShowAboutScreen(const cv::Mat& background) {
    const char* creditsPath = GetBundleFilePath("copyrights", "png");
    if (!creditsPath) {
        wxMessageBox("The credits picture copyrights.png is missing", "Warning", wxOK);
        return;
    }
    cv::Mat colour;
    cv::Mat alpha;
    try {
        ReadAlphaPNG(creditsPath, colour, alpha);
    } catch (const std::exception& error) {
        // Without its pictures the screen has nothing to show; say so instead of
        // animating empty matrices.
        wxMessageBox(wxString::FromUTF8(error.what()), "Warning", wxOK);
        return;
    }
    if (background.empty()) {
        wxMessageBox("The logo picture veloram_logo.png is missing", "Warning", wxOK);
        return;
    }

    // A plain window of the picture's size, without the zoom toolbar and status bar.
    cv::namedWindow(kAboutWindow, cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL);
    cv::imshow(kAboutWindow, background);
    cv::moveWindow(kAboutWindow, 300, 300);

    int y = kCreditsStartRow;
    int key = -1;
    do {
        if (y < -colour.rows) {
            y = kCreditsStartRow;
        }
        const cv::Mat copy = background.clone();
        cv::Mat output;
        BlendWithAlpha(colour, copy, alpha, output, kCreditsColumn, y);
        cv::imshow(kAboutWindow, output);
        key = cv::waitKey(30);
        --y;
    } while ((key & 0xff) == 0xff);
    cv::destroyAllWindows();
    cv::waitKey(1);  // lets the image windows' own event loop take them off screen
}
