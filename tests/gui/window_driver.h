// Builds and runs the real main window in-process, for the GUI tests and the benchmarks.
#pragma once

#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/window.h>

#include "main_menus.h"

class MainFrame;

// Builds the main window as the application does; the About screen it shows is
// ended by a key press, as a person would.
MainFrame* MakeMainFrame();

// Chooses a menu item of the frame as a person would: a check item turns over, a radio
// item is ticked, and the frame gets the item's event.
void ChooseMenuItem(MainFrame& frame, int id);
// The menu item of a setting's value.
template <typename Value>
int ItemOf(const Setting& setting, Value value) {
    return SettingMenuId(setting, static_cast<int>(value));
}

// Lets the toolkit handle pending events for a while.
void Pump(int milliseconds = 50);

// A click of button (wxEVT_LEFT_UP, wxEVT_RIGHT_UP) released at a point of the window.
void ClickAt(wxWindow* window, const wxPoint& at, wxEventType button);

// A key pressed while window has the focus, as the toolkit first hands it to the
// window's frame (wxEVT_CHAR_HOOK). modifiers: wxMOD_CONTROL and the like.
void PressKey(wxWindow* window, int keyCode, int modifiers = wxMOD_NONE);

// A left drag on window from one point to another, through a few points between, as
// the toolkit reports a person's press, moves and release.
void DragOn(wxWindow* window, const wxPoint& from, const wxPoint& to);
