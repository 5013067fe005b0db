/*
 * Starts the GUI toolkit once, runs the gtest suite inside it and supplies steps that tests share,
 * such as pumping the window until a state is reached, painting the panel into a matrix and making
 * small movies. Modal boxes go through two hooks tied by a shared count: a live ModalExpectations
 * answers them from its queue in order, and StrayBoxGuard steps in when none is alive. A test
 * therefore queues its expectations before the action that opens the box and keeps the object
 * alive until the box has come.
 */
#include "gui_harness.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/dcmemory.h>
#include <wx/msgdlg.h>
#include <opencv2/imgproc.hpp>

#include "App.h"
#include "image_panel.h"
#include "veloram.h"

namespace {
int g_expecting = 0;  // ModalExpectations alive: they answer every box

// A message box or file dialog met while no test expects one would wait for a person
// until the watchdog ends the whole run: it fails its test at once instead.
class StrayBoxGuard : public wxModalDialogHook {
protected:
    // Returning wxID_NONE lets the dialog open as usual; any other value becomes the result of
    // ShowModal without showing it. Dialogs that are neither message boxes nor file dialogs pass
    // through.
    int Enter(wxDialog* dialog) override {
        if (g_expecting > 0) return wxID_NONE;
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        if (!box && !dynamic_cast<wxFileDialog*>(dialog)) return wxID_NONE;
        const std::string message = box ? std::string(box->GetMessage().utf8_str()) : "";
        ADD_FAILURE() << "unexpected modal box: \"" << dialog->GetTitle().utf8_str()
                      << "\": " << message;
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};
}  // namespace

ModalExpectations::ModalExpectations() {
    ++g_expecting;
    Register();
}
ModalExpectations::~ModalExpectations() {
    Unregister();
    --g_expecting;
    // Whatever is still queued when the object goes out of scope was never answered, so closing
    // the scope is itself the check.
    for (const auto& left : m_expected) {
        ADD_FAILURE() << "expected modal box never appeared: " << left.what;
    }
}

void ModalExpectations::Expect(ExpectedModal expected) {
    m_expected.push_back(std::move(expected));
}

void ModalExpectations::ExpectMessage(const std::string& text, int answer) {
    Expect({"message containing \"" + text + "\"",
            [text](const wxString& message, const wxString&) {
                return message.Contains(wxString::FromUTF8(text));
            },
            answer,
            {}});
}

void ModalExpectations::ExpectFileDialog(const wxString& path,
                                         std::function<void(wxFileDialog*)> check) {
    Expect({"file dialog",
            [](const wxString& message, const wxString& title) { return title == "file dialog"; },
            path.empty() ? wxID_CANCEL : wxID_OK,
            [path, check](wxDialog* dialog) {
                auto* files = dynamic_cast<wxFileDialog*>(dialog);
                ASSERT_NE(files, nullptr);
                if (check) {
                    check(files);
                }
                if (!path.empty()) {
                    files->SetPath(path);
                    // GTK selects the file once it has read the folder, in its own time.
                    const wxLongLong end = wxGetLocalTimeMillis() + 5000;
                    // The hook's answer keeps the dialog from being shown, and code that reads the
                    // path after wxID_OK gets whatever is set by then. Yield lets GTK deliver it
                    // first.
                    while (files->GetPath() != path && wxGetLocalTimeMillis() < end) {
                        wxTheApp->Yield(true);
                        wxMilliSleep(10);
                    }
                    EXPECT_EQ(files->GetPath(), path) << "the file dialog did not take the path";
                }
            }});
}

int ModalExpectations::Enter(wxDialog* dialog) {
    wxString message;
    wxString title = dialog->GetTitle();
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
        message = box->GetMessage();
        title = box->GetTitle();
    } else if (dynamic_cast<wxFileDialog*>(dialog)) {
        // File dialogs get a fixed title here, whatever their caption, and ExpectFileDialog
        // matches on it.
        title = "file dialog";
    }
    m_seen.push_back(message);
    // Only the front entry is tried, so boxes must come in the order they were queued. A mismatch
    // leaves the entry in place, and the destructor reports it too unless a later box matches.
    if (m_expected.empty() || !m_expected.front().matches(message, title)) {
        ADD_FAILURE() << "unexpected modal box: \"" << title.utf8_str()
                      << "\": " << message.utf8_str()
                      << (m_expected.empty() ? "" : " (expected " + m_expected.front().what + ")");
        return wxID_CANCEL;
    }
    // The entry leaves the queue before its callback runs: the callback may yield to the event
    // loop, and a box opened meanwhile must be matched with the next entry.
    ExpectedModal expected = std::move(m_expected.front());
    m_expected.pop_front();
    if (expected.before) {
        expected.before(dialog);
    }
    return expected.answer;
}

std::string FixturePath(const std::string& name) {
    return std::string(VELORAM_FIXTURES_DIR) + "/" + name;
}

std::string ScratchDir() {
    static std::string dir;
    if (dir.empty()) {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
        char pattern[] = "/tmp/veloram-gui-XXXXXX";
        dir = mkdtemp(pattern);
    }
    return dir;
}

void MainWindowTest::AnalyseToItsEnd(const std::string& path) {
    frame->OpenMovie(wxString::FromUTF8(path));
    ModalExpectations modals;
    modals.ExpectMessage("Finish the process");
    PressKey(panel, WXK_SPACE);
    const wxLongLong end = wxGetLocalTimeMillis() + 120000;
    while (frame->IsRunning() && wxGetLocalTimeMillis() < end) Pump(20);
    // The wait also ends when the analysis pauses or time runs out; Complete tells a real end from
    // both.
    ASSERT_TRUE(analysis().Complete());
}

void MainWindowTest::WaitForFollows() {
    const wxLongLong end = wxGetLocalTimeMillis() + 60000;
    while (frame->GetSession().Following() && wxGetLocalTimeMillis() < end) Pump(20);
    ASSERT_FALSE(frame->GetSession().Following()) << "a follow took over a minute";
}

void MainWindowTest::SaveTo(const std::string& path) {
    ModalExpectations modals;
    modals.ExpectMessage("Finish the pre-process and will save movie to HDD");
    frame->SaveMovie(wxString::FromUTF8(path));
}

void MainWindowTest::PressSpace() {
    PressKey(panel, WXK_SPACE);
}

void MainWindowTest::RunLoop(int limitMs) {
    const wxLongLong end = wxGetLocalTimeMillis() + limitMs;
    while (frame->IsRunning() && wxGetLocalTimeMillis() < end) {
        Pump(20);
    }
    ASSERT_FALSE(frame->IsRunning()) << "the analysis did not stop in time";
}

wxString MainWindowTest::Field(int field) const {
    return frame->GetStatusBar()->GetStatusText(field);
}

wxPoint MainWindowTest::OnPanel(cv::Point point) const {
    const cv::Rect shown = panel->PictureToPanel(cv::Rect(point, cv::Size(1, 1)));
    return wxPoint(shown.x, shown.y);
}

cv::Mat MainWindowTest::Paint() {
    wxBitmap bitmap(panel->ShownSize().GetWidth(), panel->ShownSize().GetHeight(), 24);
    {
        // The DC must be gone before the bitmap is read, hence the inner block.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        panel->Draw(dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    // This matrix borrows the image's own bytes; cvtColor then writes into fresh memory, so the
    // returned picture outlives the image.
    const cv::Mat rgb(image.GetHeight(), image.GetWidth(), CV_8UC3, image.GetData());
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

std::string DataHome() {
    return ScratchDir() + "/data";
}

void RunShell(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

namespace {
// Each GUI test gets a hard time limit: a hang ends the process instead of CI.
class Watchdog : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        // An alarm left to fire kills the process with SIGALRM; OnTestEnd cancels it, so each test
        // has 240 seconds of its own.
        alarm(240);
        // Every test starts with no work kept: a movie another test opened must not
        // offer to go on with that test's work.
        std::error_code ignored;
        std::filesystem::remove_all(DataHome(), ignored);
    }
    void OnTestEnd(const ::testing::TestInfo&) override { alarm(0); }
};

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    ADD_FAILURE() << "wx assertion at " << file.utf8_str() << ":" << line << " in "
                  << func.utf8_str() << ": " << cond.utf8_str() << " " << msg.utf8_str();
}
}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
    setenv("XDG_DATA_HOME", DataHome().c_str(), 1);  // the window's projects go there
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start the GUI toolkit (no display?)\n");
        return 1;
    }
    wxSetAssertHandler(FailOnAssert);
    StrayBoxGuard strayBoxes;
    // wxWidgets asks the hook registered last first, so a test's ModalExpectations is asked ahead
    // of this guard.
    strayBoxes.Register();
    AddResourceCatalogPath();
    const int result = RUN_ALL_TESTS();
    strayBoxes.Unregister();
    std::error_code ignored;
    std::filesystem::remove_all(ScratchDir(), ignored);  // the movies the tests made
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}

std::string TwoFacesMovie(const std::string& name) {
    const std::string path = ScratchDir() + "/" + name;
    // The file test skips ffmpeg when the movie is already there. The first face slides right at
    // 40 pixels a second, from x = 20 to about 98 in the last of the 50 frames, so its 180-pixel
    // square ends near 278, clear of the second one at 420. The still picture loops without end,
    // and -t 2 cuts the movie.
    RunShell(
        "test -f '" + path +
        "' || ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=25 -loop 1 -i '" +
        FixturePath("astronaut.png") +
        "' -filter_complex \"[1]scale=180:180,split[f1][f2];[0][f1]overlay=x='20+t*40':y=60[b];"
        "[b][f2]overlay=x=420:y=120[v]\" -map '[v]' -t 2 -c:v libx264 -pix_fmt yuv420p '" +
        path + "'");
    return path;
}
