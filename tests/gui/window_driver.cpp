/*
 * Drives the real main window from inside the test process. Mouse and key events are built by hand
 * and handed straight to the window's handlers, which run before the call returns, while the
 * start-up screen alone gets its key presses from outside, through xdotool. Pump is what turns the
 * event loop, so work that a handler posts or leaves for idle time waits for a later Pump.
 */
#include "window_driver.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include <wx/wx.h>

#include "veloram.h"

MainFrame* MakeMainFrame() {
    // Presses a key in every About window on screen until the start-up About screen
    // has ended. Keys go to those windows alone, so a late
    // press can never land in another window.
    std::atomic<bool> done{false};
    // Started before ShowAbout, which keeps this thread busy until the screen ends; the presser
    // runs shell commands and touches no wx object.
    std::thread presser([&done] {
        while (!done) {
            std::system(
                "for w in $(xdotool search --onlyvisible --name '^Veloram 1.0.0$'); do "
                "xdotool key --window $w space; done >/dev/null 2>&1");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    auto* frame = new MainFrame(nullptr, wxID_ANY, "Veloram", wxPoint(40, 40), wxSize(480, 480),
                                wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxCLIP_CHILDREN);
    frame->ShowAbout();
    // Must come before join, or the presser would loop for ever; the join in turn keeps its
    // reference to done valid.
    done = true;
    presser.join();
    frame->Show();
    Pump(100);
    return frame;
}

void Pump(int milliseconds) {
    const wxLongLong end = wxGetLocalTimeMillis() + milliseconds;
    do {
        wxTheApp->ProcessPendingEvents();
        // Dispatch waits when the queue is empty, so Pending is asked first. The deadline is
        // checked only between rounds: zero milliseconds still gives one round, and a slow handler
        // can overrun.
        while (wxTheApp->Pending()) {
            wxTheApp->Dispatch();
        }
        wxTheApp->ProcessIdle();
        wxMilliSleep(5);
    } while (wxGetLocalTimeMillis() < end);
}

void ClickAt(wxWindow* window, const wxPoint& at, wxEventType button) {
    wxMouseEvent click(button);
    click.m_x = at.x;
    click.m_y = at.y;
    click.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(click);
}

void PressKey(wxWindow* window, int keyCode, int modifiers) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = keyCode;
    key.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
    key.m_altDown = (modifiers & wxMOD_ALT) != 0;
    key.m_shiftDown = (modifiers & wxMOD_SHIFT) != 0;
    key.SetEventObject(window);
    window->ProcessWindowEvent(key);  // goes up to the frame, as the toolkit sends it
}

void DragOn(wxWindow* window, const wxPoint& from, const wxPoint& to) {
    const auto send = [window](wxEventType type, const wxPoint& at, bool down) {
        wxMouseEvent mouse(type);
        mouse.m_x = at.x;
        mouse.m_y = at.y;
        mouse.m_leftDown = down;
        mouse.SetEventObject(window);
        window->GetEventHandler()->ProcessEvent(mouse);
    };
    send(wxEVT_LEFT_DOWN, from, true);
    constexpr int kSteps = 5;
    for (int step = 1; step <= kSteps; ++step) {
        // Multiplying before the integer division makes the last step land exactly on the end
        // point: a distance of 12 gives 2, 4, 7, 9, 12, where dividing first would stop at 10.
        send(wxEVT_MOTION, from + (to - from) * step / kSteps, true);
    }
    send(wxEVT_LEFT_UP, to, false);
}

void ChooseMenuItem(MainFrame& frame, int id) {
    wxMenuItem* item = frame.GetMenuBar()->FindItem(id);
    // FindItem gives null for an id that is in no menu of the bar.
    if (!item) throw std::invalid_argument("no menu item " + std::to_string(id));
    RunMenuItem(frame, *item);
}
