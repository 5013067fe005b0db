// What the benchmark programs share: the toolkit started in-process, the real main
// window, answered modal boxes, the idle-driven analysis loop and memory figures.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <wx/modalhook.h>
#include <wx/wx.h>

#include "bench_common.h"
#include "window_driver.h"

// Starts wxWidgets without handing it the benchmark's own arguments.
bool StartToolkit(const char* program);
void StopToolkit();

// Answers every modal box with OK, so a run never waits for a person, and keeps what
// each said and when.
class BoxAnswerer : public wxModalDialogHook {
public:
    struct Box {
        wxString message;
        double at;
    };

    BoxAnswerer() { Register(); }
    ~BoxAnswerer() override { Unregister(); }

    const std::vector<Box>& Seen() const { return m_seen; }
    // Time the first box containing text appeared, or a negative number.
    double TimeOf(const char* text) const;
    // Prints and counts the boxes whose message contains none of the expected texts.
    int Unexpected(const std::vector<const char*>& expected) const;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    std::vector<Box> m_seen;
};

// Runs the toolkit's event loop, calling step on each idle event of window (paints
// and other events in between) until step returns false.
void RunIdleLoop(wxWindow* window, const std::function<bool()>& step);

struct DriveResult {
    int frames = 0;
    double stepSeconds = 0;  // inside MainFrame::StepAnalysis alone
    double stepCpuSeconds = 0;
    double wallSeconds = 0;  // with the event loop, repaints and the title readout
};

// Runs the analysis the way the application does, one StepAnalysis per idle event with
// repaints in between, until the panel has analysed untilFrame frames or the movie
// ends. afterStep runs after each step, outside the timed part.
DriveResult DriveAnalysis(MainFrame* frame, int untilFrame,
                          const std::function<void()>& afterStep = {});

// Memory figures of this process.
struct MemorySample {
    std::size_t heapBytes = 0;  // allocated through malloc, all arenas and mappings
    long rssKb = 0;             // VmRSS
    long hwmKb = 0;             // VmHWM
    long maxRssKb = 0;          // getrusage ru_maxrss
};
MemorySample SampleMemory();
