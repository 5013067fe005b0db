// Where the main window sits and how much room its picture gets: measured on the
// display it is on, so a 4K movie never pushes the window past the screen.
#pragma once

#include <wx/wx.h>

class ImagePanel;

// Tells the panel how large the picture may be shown: the display's work area less
// the rest of the window (menus, status bar, border, side panels).
void GiveThePictureItsRoom(const wxFrame& frame, ImagePanel& picture);
// Moves the window back inside the work area of its display where it reaches past it.
void KeepOnScreen(wxFrame& frame);
