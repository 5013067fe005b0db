#include "bench_support.h"

#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <time.h>

#include <wx/evtloop.h>
#include <wx/msgdlg.h>

#include "App.h"
#include "image_panel.h"
#include "veloram.h"

namespace {
// The toolkit's own assertion box would wait for a person forever; a benchmark that
// trips an assertion is broken, so it stops with the message instead.
void StopOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    std::fprintf(
        stderr, "wx assertion at %s:%d in %s: %s %s\n", static_cast<const char*>(file.utf8_str()),
        line, static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
        static_cast<const char*>(msg.utf8_str()));
    std::abort();
}
}  // namespace

bool StartToolkit(const char* program) {
    // wxApp::OnInit parses the command line and refuses arguments it does not know.
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(program), nullptr};
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start the GUI toolkit (no display?)\n");
        return false;
    }
    wxSetAssertHandler(StopOnAssert);
    AddResourceCatalogPath();
    return true;
}

void StopToolkit() {
    wxTheApp->OnExit();
    wxEntryCleanup();
}

double BoxAnswerer::TimeOf(const char* text) const {
    for (const Box& box : m_seen) {
        if (box.message.Contains(wxString::FromUTF8(text))) {
            return box.at;
        }
    }
    return -1;
}

int BoxAnswerer::Unexpected(const std::vector<const char*>& expected) const {
    int count = 0;
    for (const Box& box : m_seen) {
        bool known = false;
        for (const char* text : expected) {
            known = known || box.message.Contains(wxString::FromUTF8(text));
        }
        if (!known) {
            std::fprintf(stderr, "unexpected box: %s\n",
                         static_cast<const char*>(box.message.utf8_str()));
            ++count;
        }
    }
    return count;
}

int BoxAnswerer::Enter(wxDialog* dialog) {
    const double at = Now();
    wxString message = dialog->GetTitle();
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
        message = box->GetMessage();
    }
    m_seen.push_back({message, at});
    return wxID_OK;
}

namespace {

// Calls step on every idle event until it says stop. It runs first (the newest
// handler bound) and passes the event on, so the window's own idle work still
// happens every time.
class IdleDriver {
public:
    explicit IdleDriver(const std::function<bool()>& step) : m_step(step) {}

    void OnIdle(wxIdleEvent& event) {
        event.Skip();
        if (!m_running) {
            return;
        }
        if (!m_step()) {
            m_running = false;
            m_loop.Exit();
            return;
        }
        event.RequestMore(true);
    }

    wxGUIEventLoop m_loop;

private:
    const std::function<bool()>& m_step;
    bool m_running = true;
};

}  // namespace

void RunIdleLoop(wxWindow* window, const std::function<bool()>& step) {
    IdleDriver driver(step);
    window->Bind(wxEVT_IDLE, &IdleDriver::OnIdle, &driver);
    // The toolkit only sends idle events once something asks for them.
    wxWakeUpIdle();
    driver.m_loop.Run();
    window->Unbind(wxEVT_IDLE, &IdleDriver::OnIdle, &driver);
}

DriveResult DriveAnalysis(MainFrame* frame, int untilFrame,
                          const std::function<void()>& afterStep) {
    // Stands in for MainFrame::OnIdle's analysis step, with clocks around it.
    const int first = frame->GetSession().View().FrameIndex();
    DriveResult result;
    const double start = Now();
    RunIdleLoop(frame, [&] {
        if (frame->GetSession().View().FrameIndex() >= untilFrame ||
            frame->GetSession().View().Complete()) {
            return false;
        }
        const double stepStart = Now();
        const double cpuStart = CpuNow();
        frame->StepAnalysis();
        result.stepSeconds += Now() - stepStart;
        result.stepCpuSeconds += CpuNow() - cpuStart;
        if (afterStep) {
            afterStep();
        }
        return true;
    });
    result.wallSeconds = Now() - start;
    result.frames = frame->GetSession().View().FrameIndex() - first;
    return result;
}

namespace {
long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    const std::size_t length = std::strlen(key);
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, length, key) == 0 && line.size() > length && line[length] == ':') {
            return std::atol(line.c_str() + length + 1);
        }
    }
    return -1;
}
}  // namespace

MemorySample SampleMemory() {
    MemorySample sample;
    const struct mallinfo2 info = mallinfo2();
    sample.heapBytes = info.uordblks + info.hblkhd;
    sample.rssKb = StatusKb("VmRSS");
    sample.hwmKb = StatusKb("VmHWM");
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    sample.maxRssKb = usage.ru_maxrss;
    return sample;
}
