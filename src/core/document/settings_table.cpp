/*
 * Builds one constant record for each user choice, pairing its texts and default with the
 * functions that move its value in and out of FaceSettings. Command-line text goes through a Read
 * function, which parses and range-checks it before storing it. A project's JSON goes out through
 * a Keep function and back through a TakeUp function, which for the named values hands the string
 * to the same Read function. Each Read and TakeUp function here leaves the settings untouched when
 * it returns false. The records are reached one by one, through the ordered list, or by option
 * name.
 */
#include "document/settings_table.h"

#include <charconv>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "common/blur_margin.h"
#include "detect/detector_choice.h"
#include "detect/scale_plan.h"

namespace {

// The whole text as a number, or none.
template <typename Number>
std::optional<Number> NumberIn(const std::string& text) {
    // from_chars skips no leading space, takes no plus sign and ignores the locale, so " 24" and
    // "+24" give none.
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Both tests are needed: "24px" parses as 24 without an error but stops at the p, while an int
    // too large for its type consumes all its digits and reports only the error.
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

bool ReadMargin(const std::string& text, FaceSettings& settings) {
    const std::optional<BlurMargin> margin = MarginNamed(text);
    if (margin) settings.margin = *margin;
    return margin.has_value();
}

bool ReadSmallestFace(const std::string& text, FaceSettings& settings) {
    const std::optional<int> pixels = NumberIn<int>(text);
    // The limits are 12 and 10000, both accepted. The menu's 0 is therefore refused as an option
    // value, though TakeUpSmallestFace accepts it from a project.
    if (!pixels || *pixels < kSmallestFaceLeast || *pixels > kSmallestFaceMost) return false;
    settings.smallestFace = *pixels;
    return true;
}

bool ReadDetector(const std::string& text, FaceSettings& settings) {
    const std::optional<Detector> detector = DetectorNamed(text);
    if (detector) settings.detector = *detector;
    return detector.has_value();
}

bool ReadThreshold(const std::string& text, FaceSettings& settings) {
    const std::optional<double> threshold = NumberIn<double>(text);
    // Written as a negated range so that "nan", which from_chars can parse, fails too: every
    // comparison with it is false. Both ends are excluded, so "0" and "1" are refused.
    if (!threshold || !(*threshold > 0 && *threshold < 1)) return false;
    settings.threshold = *threshold;
    return true;
}

// As projects hold them: the margin and the detector by name, the threshold as a number
// from 0 to 1, the smallest face as a whole number (0: the picture's default).
using json = nlohmann::ordered_json;

// Kept by name, so renumbering the enum does not change what a saved project means. MarginNamed
// must go on knowing each name written here, or the project's value is refused when read back.
void KeepMargin(const FaceSettings& settings, json& value) {
    value = MarginName(settings.margin);
}

bool TakeUpMargin(const json& value, FaceSettings& settings) {
    // The type is tested first because get<std::string>() throws on a value that is not a string.
    return value.is_string() && ReadMargin(value.get<std::string>(), settings);
}

void KeepSmallestFace(const FaceSettings& settings, json& value) {
    value = settings.smallestFace;
}

bool TakeUpSmallestFace(const json& value, FaceSettings& settings) {
    // The range is tested as long long before the cast narrows it: 3000000000 is refused instead
    // of becoming another int. A number written as 24.0 is a float to the JSON library and is
    // refused as well.
    if (!value.is_number_integer() || value.get<long long>() < std::numeric_limits<int>::min() ||
        value.get<long long>() > std::numeric_limits<int>::max()) {
        return false;
    }
    settings.smallestFace = static_cast<int>(value.get<long long>());
    return true;
}

void KeepDetector(const FaceSettings& settings, json& value) {
    value = DetectorName(settings.detector);
}

bool TakeUpDetector(const json& value, FaceSettings& settings) {
    return value.is_string() && ReadDetector(value.get<std::string>(), settings);
}

void KeepThreshold(const FaceSettings& settings, json& value) {
    value = settings.threshold;
}

bool TakeUpThreshold(const json& value, FaceSettings& settings) {
    // Unlike ReadThreshold this lets in both ends, so a kept 0 can be read back. is_number also
    // accepts a whole 0 or 1.
    if (!value.is_number() || !(value.get<double>() >= 0 && value.get<double>() <= 1)) {
        return false;
    }
    settings.threshold = value.get<double>();
    return true;
}

}  // namespace

// The prices in the labels are measured by bench/plan_bench.cpp (the analysis of a 720p
// movie against the default) and bench/check_bench.cpp.

const Setting& MarginChoices() {
    // Built on the first call and alive until the program ends, so references and pointers to it
    // stay valid.
    static const Setting setting{
        N_("Blur Margin"),
        "margin",
        "--margin",
        N_("      --margin M       how far the blur reaches beyond the face: none, normal\n"
           "                       (1.2 times the box, the default) or wide (1.5 times)\n"),
        static_cast<int>(kDefaultMargin),
        {{static_cast<int>(BlurMargin::None), N_("None")},
         {static_cast<int>(BlurMargin::Normal), N_("Normal")},
         {static_cast<int>(BlurMargin::Wide), N_("Wide")}},
        ReadMargin,
        N_("--margin takes none, normal or wide, not '%s'"),
        KeepMargin,
        TakeUpMargin,
        nullptr};
    return setting;
}

// The choices run by width, with 0 standing where its 24 pixels belong, between 16 and 32. The
// limits in the error message are plain text; the static_assert in the header stops the build if
// the constants move away from them.
const Setting& SmallestFaceChoices() {
    static const Setting setting{
        N_("Smallest Face"),
        "smallest_face",
        "--smallest-face",
        N_("      --smallest-face PX\n"
           "                       the smallest face to find, in pixels wide (default 24,\n"
           "                       2.5 percent of the height above 1080p); smaller is\n"
           "                       slower: 16 takes about twice the default's time\n"),
        0,
        {{16, N_("16 px (about 2 times slower)")},
         {0, N_("24 px, or 2.5 percent of the height above 1080p (default)")},
         {32, N_("32 px (about as fast)")},
         {48, N_("48 px (about as fast)")},
         {kLargeFacesOnly, N_("Large faces only (a little faster, misses small faces)")}},
        ReadSmallestFace,
        N_("--smallest-face takes a width in pixels from 12 to 10000, not '%s'"),
        KeepSmallestFace,
        TakeUpSmallestFace,
        nullptr};
    return setting;
}

const Setting& DetectorChoices() {
    static const Setting setting{
        N_("Detector"),
        "detector",
        "--detector",
        N_("      --detector D     the face network: small-face (the default), ssd (slower,\n"
           "                       misses small faces) or both (slowest)\n"),
        static_cast<int>(kDefaultDetector),
        {{static_cast<int>(Detector::SmallFace), N_("Small-Face Network (default)")},
         {static_cast<int>(Detector::Ssd),
          N_("SSD (over 10 times slower, misses more small faces)")},
         {static_cast<int>(Detector::Both), N_("Both (over 10 times slower)")}},
        ReadDetector,
        N_("--detector takes small-face, ssd or both, not '%s'"),
        KeepDetector,
        TakeUpDetector,
        "ssd"};  // the only network before the choice
    // The default is also spelled out in the help text and in a menu label, so changing the
    // constant means changing both.
    return setting;
}

const Setting& ThresholdChoices() {
    // No menu: the detector's own default is the one the ground-truth movies measured.
    static const Setting setting{
        "",
        "threshold",
        "--threshold",
        N_("      --threshold X    detector confidence a face needs, between 0 and 1 (0.5\n"
           "                       for the small-face network, 0.4 for ssd and both)\n"),
        0,
        {},
        ReadThreshold,
        N_("--threshold takes a number between 0 and 1, not '%s'"),
        KeepThreshold,
        TakeUpThreshold,
        nullptr};
    return setting;
}

// With read, keep and takeUp all null and the key empty, code that walks every setting must test
// these before using them.
const Setting& CheckChoices() {
    static const Setting setting{
        N_("Check Saved Movie"),
        "",
        "--check",
        N_("      --check          read each copy again and look for faces at the finest\n"
           "                       scale on a sample of its frames (about half the\n"
           "                       analysis's time); faces outside the tracks left visible\n"
           "                       are listed\n"
           "      --check=all      the same on every frame (about 4 times the analysis's\n"
           "                       time)\n"),
        static_cast<int>(CheckScope::Sampled),
        {{static_cast<int>(CheckScope::Off), N_("Off")},
         {static_cast<int>(CheckScope::Sampled),
          N_("Sampled Frames (about half the analysis's time)")},
         {static_cast<int>(CheckScope::EveryFrame),
          N_("Every Frame (about 4 times the analysis's time)")}},
        nullptr,
        "",
        nullptr,
        nullptr,
        nullptr};
    return setting;
}

std::vector<const Setting*> AllSettings() {
    return {&MarginChoices(), &SmallestFaceChoices(), &DetectorChoices(), &ThresholdChoices(),
            &CheckChoices()};
}

const Setting* SettingOfOption(const std::string& option) {
    for (const Setting* setting : AllSettings()) {
        // The whole text is compared, dashes included: "--margin" matches, while "margin" and
        // "--check=all" do not.
        if (option == setting->option) return setting;
    }
    return nullptr;
}
