// Every choice the user makes about how faces are found and checked, described once:
// its values, its default, its menu labels, its command-line option and help, and its
// project key. The window's Option menu and veloram-batch's options and help are built
// from this table, so a new choice or a new default is written here and nowhere else.
#pragma once

#include <vector>

// Marks a text for the message catalog where it is written; it is translated where it
// is shown (the window with wxGetTranslation, veloram-batch with libintl). Written as
// the toolkit writes it, so either may come first.
#if !defined(N_)
#define N_(s) (s)
#endif

// How much of a saved copy the check reads again.
enum class CheckScope { Off, Sampled, EveryFrame };

// One value a menu offers.
struct SettingChoice {
    int value;          // an enum's value, or pixels wide
    const char* label;  // the menu item's text, priced against the default where it costs
};

struct Setting {
    const char* title;   // the menu's title
    const char* key;     // the project's key under "settings"; empty: not kept there
    const char* option;  // veloram-batch's long option
    const char* help;    // its --help lines, the option first
    int defaultValue;
    std::vector<SettingChoice> choices;  // in menu order; empty: no menu
};

const Setting& MarginChoices();
const Setting& SmallestFaceChoices();
const Setting& DetectorChoices();
const Setting& ThresholdChoices();
const Setting& CheckChoices();

// The settings in the order the Option menu and --help show them.
std::vector<const Setting*> AllSettings();
