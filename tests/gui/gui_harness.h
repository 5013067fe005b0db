// Runs the real Veloram windows in the test process (under Xvfb) and answers the modal
// boxes a test expects; any other box fails the test at once instead of hanging it.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <wx/modalhook.h>
#include <wx/wx.h>

#include "veloram.h"
#include "window_driver.h"

class ImagePanel;

// One expected modal box: a check on its text, and the button it is answered with.
struct ExpectedModal {
    std::string what;  // for failure messages
    std::function<bool(const wxString& message, const wxString& title)> matches;
    int answer = wxID_OK;
    std::function<void(wxDialog*)> before;  // e.g. set a file dialog's path
};

class ModalExpectations : public wxModalDialogHook {
public:
    ModalExpectations();
    ~ModalExpectations() override;

    void Expect(ExpectedModal expected);
    // A box whose message contains text, answered with answer.
    void ExpectMessage(const std::string& text, int answer = wxID_OK);
    // A file dialog answered with a path, or cancelled when path is empty.
    void ExpectFileDialog(const wxString& path, std::function<void(wxFileDialog*)> check = {});
    bool AllMet() const { return m_expected.empty(); }
    const std::vector<wxString>& Seen() const { return m_seen; }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    std::deque<ExpectedModal> m_expected;
    std::vector<wxString> m_seen;
};

// Folder of the test fixtures and of freshly made media.
std::string FixturePath(const std::string& name);
std::string ScratchDir();
// Two astronaut faces, one moving over a detailed background, two seconds, made once
// under this name in ScratchDir().
std::string TwoFacesMovie(const std::string& name);
// The user's data folder while the tests run, in ScratchDir(), emptied before each test.
std::string DataHome();
// Runs a shell command, failing the test when it fails.
void RunShell(const std::string& command);

// A test on a fresh main window, which is destroyed after it.
struct MainWindowTest : ::testing::Test {
    void SetUp() override { NewFrame(); }
    // A main window as the program starts it, but with the check of saved movies off:
    // it looks at every frame at the finest plan, and only its own tests need it.
    void NewFrame() {
        frame = MakeMainFrame();
        ChooseMenuItem(*frame, ItemOf(CheckChoices(), CheckScope::Off));
        panel = frame->Picture();
    }
    void TearDown() override {
        frame->SetRunning(false);
        frame->Destroy();
        Pump(50);
    }
    bool SaveEnabled() const { return frame->GetMenuBar()->IsEnabled(ID_MENU_FILE_SAVE); }
    // Opens the movie and runs its analysis to the end with Space, its closing message
    // answered.
    void AnalyseToItsEnd(const std::string& path);
    // Waits for the follows of drawn boxes to end, as the window brings in what they
    // found.
    void WaitForFollows();
    // Saves the blurred movie to path, its closing message answered.
    void SaveTo(const std::string& path);
    // Space on the picture: starts or pauses the analysis.
    void PressSpace();
    // Lets the idle loop run until the analysis ends or the loop pauses.
    void RunLoop(int limitMs = 120000);
    // The text of one of the status bar's fields.
    wxString Field(int field) const;
    // Where a point of the movie's picture is on the panel.
    wxPoint OnPanel(cv::Point point) const;
    // The panel painted into a bitmap, as a BGR picture.
    cv::Mat Paint();
    // The window's analysis as its views see it, and for tests that set tracks up.
    const Analysis& analysis() const { return frame->GetSession().View(); }
    CentroidTracker& tracker() { return frame->EditSession().Edit().Tracker(); }
    MainFrame* frame = nullptr;
    ImagePanel* panel = nullptr;
};
