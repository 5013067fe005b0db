/*
 * Limits the picture to what the rest of the frame leaves of its display's work area, and shifts a
 * frame that reaches past that area.
 */
#include "window_placement.h"

#include <algorithm>

#include <wx/display.h>

#include "image_panel.h"

namespace {
wxRect WorkArea(const wxWindow& window) {
    const int display = wxDisplay::GetFromWindow(&window);
    return wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
}
}  // namespace

void GiveThePictureItsRoom(const wxFrame& frame, ImagePanel& picture) {
    // Measured, not assumed: whatever the window holds beside the picture counts.
    const wxSize rest = frame.GetSize() - picture.GetClientSize();
    picture.SetRoom(WorkArea(frame).GetSize() - rest);
}

void KeepOnScreen(wxFrame& frame) {
    const wxRect area = WorkArea(frame);
    const wxRect window = frame.GetRect();
    if (area.Contains(window)) return;
    // GetRight() is the last column inside, hence the + 1. A window wider than the area keeps its
    // left edge visible, because the outer max wins.
    const int x = std::max(area.GetLeft(), std::min(window.x, area.GetRight() + 1 - window.width));
    const int y = std::max(area.GetTop(), std::min(window.y, area.GetBottom() + 1 - window.height));
    frame.Move(x, y);
}
