// Every choice the user makes about how faces are found and checked, described once:
// its values, its default, its menu labels, its command-line option and help, and its
// project key. The window's Option menu and veloram-batch's options, their parsing and
// help are built from this table, so a new choice or a new default is written here and
// nowhere else.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "detect/scale_plan.h"
#include "save/face_settings.h"

// Marks a text for the message catalog where it is written; it is translated where it
// is shown (the window with wxGetTranslation, veloram-batch with libintl). Written as
// the toolkit writes it, so either may come first.
#if !defined(N_)
#define N_(s) (s)
#endif

// What --smallest-face accepts: from the finest face the plan is worth making for. Its
// message names the two.
constexpr int kSmallestFaceLeast = kFinestFace;
constexpr int kSmallestFaceMost = 10000;
static_assert(kSmallestFaceLeast == 12 && kSmallestFaceMost == 10000);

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
    // Stores the option's value, as the command line writes it, in the settings faces
    // are found with; false when the text is no value of it. None for the check, which
    // is not one of those settings.
    bool (*read)(const std::string& text, FaceSettings& settings);
    // What the command line says of a value that is none, the value given as %s.
    const char* wrongValue;
    // Its value under the project's key, written from the settings, and read back into
    // them; false when the file holds no value of it. None for the check.
    void (*keep)(const FaceSettings& settings, nlohmann::ordered_json& value);
    bool (*takeUp)(const nlohmann::ordered_json& value, FaceSettings& settings);
    // What a project written before the setting existed was made with, as the command
    // line writes it; nullptr when every project has the key.
    const char* before;
};

const Setting& MarginChoices();
const Setting& SmallestFaceChoices();
const Setting& DetectorChoices();
const Setting& ThresholdChoices();
const Setting& CheckChoices();

// The settings in the order the Option menu and --help show them.
std::vector<const Setting*> AllSettings();

// The setting whose command-line option is that long name, or nullptr.
const Setting* SettingOfOption(const std::string& option);
