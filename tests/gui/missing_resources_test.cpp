// Resources missing from inside a running window: the face detector and the logo. The
// user is told, and nothing is analysed without a detector.
#include <gtest/gtest.h>

#include "image_panel.h"
#include "robustness_fixture.h"
#include "veloram.h"

namespace {

// The box that says what is missing, with its title.
ExpectedModal Box(const char* what, const wxString& message, const wxString& title) {
    return {what,
            [message, title](const wxString& shown, const wxString& shownTitle) {
                return shown == message && shownTitle == title;
            },
            wxID_OK,
            {}};
}

}  // namespace

TEST_F(RobustnessTest, WithoutDetectorOrLogoTheUserIsTold) {
    frame->EditSession().Edit().SetDetections({});
    OpenThroughMenu(BarsMovie(5), [](ModalExpectations& modals) {
        modals.Expect(Box("no detector box",
                          "Veloram cannot analyse movies without its face detector.", "Error"));
    });
    EXPECT_EQ(analysis().FrameIndex(), 0);
    EXPECT_FALSE(SaveEnabled());

    panel->SetLogo(cv::Mat());
    ModalExpectations modals;
    modals.Expect(
        Box("missing logo warning", "The logo picture veloram_logo.png is missing", "Warning"));
    Menu(wxID_ABOUT);
}
