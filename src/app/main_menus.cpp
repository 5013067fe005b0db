/*
 * Builds the menu bar and ties the Option menu's item IDs to settings and their values. Each ID is
 * worked out from a place in the list MenuSettings returns, so SettingMenuId and ChoiceOfMenuId
 * undo each other as long as both walk that same list. BuildMenuBar makes the menus with their
 * starting state, and ShowSettings later moves the ticks to other values. For keys, ShortcutItem
 * finds the item and RunMenuItem changes its tick and sends the window its event.
 */
#include "main_menus.h"

#include "document/save_job.h"

#include <memory>

namespace {

// One item of the table: its ID, its label with the shortcut, and its kind.
struct MenuItemSpec {
    int id;
    // Marked with N_ and kept untranslated here: MenuOf looks it up when the menu is built, so the
    // language must be set before then.
    const char* label;  // empty: a separator
    wxItemKind kind = wxITEM_NORMAL;
    bool onAtStart = true;  // enabled, or ticked for a check item
};

// Settings without choices get no menu and take up no block of IDs. The order here decides the
// IDs, so a change of filter or order moves them all.
std::vector<const Setting*> MenuSettings() {
    std::vector<const Setting*> settings;
    for (const Setting* setting : AllSettings()) {
        if (!setting->choices.empty()) settings.push_back(setting);
    }
    return settings;
}

wxMenu* MenuOf(const std::vector<MenuItemSpec>& items) {
    auto* menu = new wxMenu();
    for (const MenuItemSpec& item : items) {
        // The spec's ID is not read for a separator.
        if (*item.label == '\0') {
            menu->AppendSeparator();
            continue;
        }
        menu->Append(item.id, wxGetTranslation(item.label), wxEmptyString, item.kind);
        // For a check item onAtStart is the tick; for a normal or radio item false greys it out
        // instead.
        if (item.kind == wxITEM_CHECK) {
            menu->Check(item.id, item.onAtStart);
        } else if (!item.onAtStart) {
            menu->Enable(item.id, false);
        }
    }
    return menu;
}

// Radio items appended in a row form one group, so each setting has a submenu of its own and its
// ticks don't disturb another's.
wxMenu* SettingMenu(const Setting& setting) {
    auto* menu = new wxMenu();
    for (const SettingChoice& choice : setting.choices) {
        menu->AppendRadioItem(SettingMenuId(setting, choice.value), wxGetTranslation(choice.label));
    }
    // A radio group starts with its first item ticked, which need not be the default. The default
    // must be one of the choices, or the ID would be wxID_NONE, which no item here has.
    menu->Check(SettingMenuId(setting, setting.defaultValue), true);
    return menu;
}

wxMenu* OptionMenu() {
    wxMenu* menu =
        MenuOf({{ID_MENU_OPTION_HALT, N_("Stop At New Detect\tCtrl+T"), wxITEM_CHECK, false}});
    const std::vector<const Setting*> settings = MenuSettings();
    for (const Setting* setting : settings) {
        // Compared by address, so CheckChoices() has to be the very object in the table, not an
        // equal copy. The speed item then lands just above that setting's submenu.
        if (setting == &CheckChoices()) {
            // Off, the save runs as fast as the machine allows.
            menu->AppendCheckItem(ID_MENU_OPTION_PREVIEW_SPEED, _("Preview At Movie Speed"));
            menu->Check(ID_MENU_OPTION_PREVIEW_SPEED, true);
        }
        menu->AppendSubMenu(SettingMenu(*setting), wxGetTranslation(setting->title));
    }
    menu->AppendCheckItem(ID_MENU_OPTION_REPORT, _("Write Redaction Report"));
    // Read from freshly made settings, so the tick follows the default declared there.
    menu->Check(ID_MENU_OPTION_REPORT, SaveJobSettings().report);
    menu->Append(wxID_ABOUT, _("About Veloram\tF1"));
    return menu;
}

}  // namespace

// The setting is matched by address. For the third setting with a menu (s = 2) and its second
// choice (c = 1) the ID is 1100 + 2 * 10 + 1 = 1121.
int SettingMenuId(const Setting& setting, int value) {
    const std::vector<const Setting*> settings = MenuSettings();
    for (std::size_t s = 0; s < settings.size(); ++s) {
        if (settings[s] != &setting) continue;
        for (std::size_t c = 0; c < setting.choices.size(); ++c) {
            if (setting.choices[c].value == value) {
                // Ten IDs a setting means at most ten choices each, or the IDs run into the next
                // block; up to ID_MENU_SETTING_LAST there is room for ten settings.
                return ID_MENU_SETTING_FIRST + static_cast<int>(s * 10 + c);
            }
        }
    }
    return wxID_NONE;
}

// Takes SettingMenuId's sum apart: 1121 gives offset 21, so setting 2 and choice 1.
MenuChoice ChoiceOfMenuId(int id) {
    const std::vector<const Setting*> settings = MenuSettings();
    const int offset = id - ID_MENU_SETTING_FIRST;
    // The sign is tested first because division rounds toward zero: an offset of -5 would pass as
    // setting 0.
    if (offset < 0 || offset / 10 >= static_cast<int>(settings.size())) return {};
    const Setting* setting = settings[static_cast<std::size_t>(offset / 10)];
    const std::size_t choice = static_cast<std::size_t>(offset % 10);
    // A block is seldom full: with three choices, its places 3 to 9 stand for nothing.
    if (choice >= setting->choices.size()) return {};
    return {setting, setting->choices[choice].value};
}

// After an edit the Edit menu shows wxCommandProcessor's own labels ("&Undo " and the
// edit's name). wxWidgets looks them up in every catalog loaded, so ours carries them:
// a desktop without wxWidgets' own catalog for the language still shows them translated.
[[maybe_unused]] constexpr const char* kCommandProcessorLabels[] = {
    N_("&Undo "), N_("&Redo "), N_("&Undo"), N_("&Redo"), N_("Can't &Undo ")};

// Each menu belongs to the bar once appended. Items given false start greyed out until something
// enables them.
wxMenuBar* BuildMenuBar() {
    auto* bar = new wxMenuBar();
    bar->Append(MenuOf({{ID_MENU_FILE_OPEN, N_("&Open File\tCtrl+O")},
                        {ID_MENU_FILE_SAVE, N_("&Save File\tCtrl+S"), wxITEM_NORMAL, false},
                        {ID_MENU_FILE_SAVE_PROJECT, N_("Save Project As...\tCtrl+Shift+S"),
                         wxITEM_NORMAL, false},
                        {wxID_EXIT, N_("&Quit\tCtrl+Q")}}),
                _("File"));
    bar->Append(MenuOf({{wxID_UNDO, N_("&Undo\tCtrl+Z")},
                        {wxID_REDO, N_("&Redo\tCtrl+Shift+Z")},
                        {wxID_SEPARATOR, ""},
                        {ID_MENU_EDIT_END_TRACK, N_("End Drawn Track Here\tCtrl+E")},
                        {ID_MENU_EDIT_STOP_FOLLOWING, N_("Stop Following the Box\tEsc"),
                         wxITEM_NORMAL, false}}),
                _("Edit"));
    bar->Append(OptionMenu(), _("Option"));
    // The separators around Boxes, Result and Original bound their radio group, in which Boxes,
    // the first, starts ticked. Faces starts ticked through onAtStart's default.
    bar->Append(MenuOf({{ID_MENU_VIEW_FACES, N_("Faces"), wxITEM_CHECK},
                        {wxID_SEPARATOR, ""},
                        {ID_MENU_VIEW_BOXES, N_("Boxes\tB"), wxITEM_RADIO},
                        {ID_MENU_VIEW_RESULT, N_("Result\tR"), wxITEM_RADIO},
                        {ID_MENU_VIEW_ORIGINAL, N_("Original\tO"), wxITEM_RADIO},
                        {wxID_SEPARATOR, ""},
                        {ID_MENU_VIEW_NEXT_START, N_("Next Track Start\tCtrl+Right")},
                        {ID_MENU_VIEW_PREVIOUS_START, N_("Previous Track Start\tCtrl+Left")},
                        {ID_MENU_VIEW_NEXT_END, N_("Next Track End\tCtrl+Shift+Right")},
                        {ID_MENU_VIEW_PREVIOUS_END, N_("Previous Track End\tCtrl+Shift+Left")},
                        {wxID_SEPARATOR, ""},
                        {ID_MENU_VIEW_NEXT_FINDING, N_("Next Finding\tF3"), wxITEM_NORMAL, false},
                        {ID_MENU_VIEW_PREVIOUS_FINDING, N_("Previous Finding\tShift+F3"),
                         wxITEM_NORMAL, false}}),
                _("View"));
    return bar;
}

void ShowSettingChoice(wxMenuBar& menus, const Setting& setting, int value) {
    const int id = SettingMenuId(setting, value);
    // A value that has no item, such as one between two choices, leaves the ticks as they were.
    if (id != wxID_NONE) menus.Check(id, true);
}

// Ticks for the margin, the smallest face and the detector; the rest of the Option menu keeps its
// state.
void ShowSettings(wxMenuBar& menus, const FaceSettings& settings) {
    ShowSettingChoice(menus, MarginChoices(), static_cast<int>(settings.margin));
    ShowSettingChoice(menus, SmallestFaceChoices(), settings.smallestFace);
    ShowSettingChoice(menus, DetectorChoices(), static_cast<int>(settings.detector));
}

namespace {
// Searches depth first and returns the first match. An item that opens a submenu is never a match
// itself.
wxMenuItem* ShortcutIn(const wxMenu& menu, const wxKeyEvent& key) {
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSubMenu()) {
            if (wxMenuItem* found = ShortcutIn(*item->GetSubMenu(), key)) return found;
            continue;
        }
        // GetAccel hands over a new object, or null for an item without a shortcut, so it is owned
        // here.
        const std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        // The modifiers must be equal, not merely included: Ctrl+Shift+S does not find the item
        // for Ctrl+S. wxWidgets gives Alt, Ctrl and Shift the same values in both sets of flags.
        if (accel && accel->GetKeyCode() == key.GetKeyCode() &&
            accel->GetFlags() == key.GetModifiers()) {
            return item;
        }
    }
    return nullptr;
}
}  // namespace

// Disabled items are found too; RunMenuItem is what ignores them.
wxMenuItem* ShortcutItem(const wxMenuBar& menus, const wxKeyEvent& key) {
    for (std::size_t m = 0; m < menus.GetMenuCount(); ++m) {
        if (wxMenuItem* item = ShortcutIn(*menus.GetMenu(m), key)) return item;
    }
    return nullptr;
}

void RunMenuItem(wxWindow& window, wxMenuItem& item) {
    if (!item.IsEnabled()) return;
    if (item.IsCheck()) {
        // The tick changes before the event goes out, so a handler that reads the item or the
        // event sees the new state.
        item.Check(!item.IsChecked());
    } else if (item.IsRadio()) {
        item.Check(true);
    }
    wxCommandEvent command(wxEVT_MENU, item.GetId());
    command.SetEventObject(&window);
    // Carries the new tick: 1 for a ticked check or radio item, 0 for one just unticked and for a
    // normal item.
    command.SetInt(item.IsCheckable() && item.IsChecked() ? 1 : 0);
    // Handlers run within this call, so their work is done when it returns.
    window.ProcessWindowEvent(command);
}
