// The main window's menus, built from one table of items and, for the Option menu's
// choices, from the core's table of settings. Also the shortcuts the window answers
// wherever the focus is.
#pragma once

#include <wx/wx.h>

#include "document/project.h"
#include "document/settings_table.h"

enum {
    ID_MENU_FILE_OPEN = 1000,
    ID_MENU_FILE_SAVE = 1001,
    ID_MENU_OPTION_HALT = 1002,
    ID_MENU_OPTION_PREVIEW_SPEED = 1006,
    ID_MENU_VIEW_FACES = 1007,
    // View: the picture with boxes, as it will be saved, or untouched.
    ID_MENU_VIEW_BOXES = 1013,
    ID_MENU_VIEW_RESULT = 1014,
    ID_MENU_VIEW_ORIGINAL = 1015,
    ID_MENU_EDIT_END_TRACK = 1016,
    ID_MENU_FILE_SAVE_PROJECT = 1017,
    ID_MENU_EDIT_STOP_FOLLOWING = 1018,
    ID_MENU_OPTION_REPORT = 1019,
    // View: the frame shown moves to the next or previous track start or end.
    ID_MENU_VIEW_NEXT_START = 1060,
    ID_MENU_VIEW_PREVIOUS_START = 1061,
    ID_MENU_VIEW_NEXT_END = 1062,
    ID_MENU_VIEW_PREVIOUS_END = 1063,
    // View: the check's next and previous finding.
    ID_MENU_VIEW_NEXT_FINDING = 1040,
    ID_MENU_VIEW_PREVIOUS_FINDING = 1041,
    // The settings' choices: each setting of the Option menu has a block of ten IDs,
    // its choices in the table's order (SettingMenuId gives them).
    ID_MENU_SETTING_FIRST = 1100,
    ID_MENU_SETTING_LAST = 1199,
};

// The ID of a setting's choice: ID_MENU_SETTING_FIRST, plus ten for each setting
// with a menu before it, plus the choice's place; wxID_NONE for no such choice.
int SettingMenuId(const Setting& setting, int value);

// The setting and value a choice's ID stands for; null for another ID.
struct MenuChoice {
    const Setting* setting = nullptr;
    int value = 0;
};
MenuChoice ChoiceOfMenuId(int id);

// The menu bar: File, Edit, Option, View, with every default ticked.
wxMenuBar* BuildMenuBar();

// Ticks the value's item of a setting.
void ShowSettingChoice(wxMenuBar& menus, const Setting& setting, int value);
// Ticks the settings a project brings.
void ShowSettings(wxMenuBar& menus, const FaceSettings& settings);

// The menu item whose shortcut the key is, anywhere in the bar, or null.
wxMenuItem* ShortcutItem(const wxMenuBar& menus, const wxKeyEvent& key);
// Runs an item as the menu itself would: a check item turns over, a radio item is
// chosen, and the window gets the item's event. Nothing for a disabled item.
void RunMenuItem(wxWindow& window, wxMenuItem& item);
