/*
 * Reads the command line into BatchOptions, or into one error text, and writes the help.
 * ParseCommandLine walks the arguments once, handing values to Apply and switches to ApplySwitch,
 * and notes which face setting and which save option it met, because the filled options no longer
 * show what was typed. Rules about combinations wait for the end of the walk, in CheckProject and
 * CheckSplit, so the order of the options does not matter to them. An empty error text means
 * success, and the first error found is the one kept.
 */
#include "batch_options.h"

#include <charconv>
#include <limits>
#include <optional>

#include "batch_text.h"
#include "document/settings_table.h"

namespace {

// Accepts the text only when the whole of it is a decimal number from least to most, both
// included. from_chars skips no blanks and takes no plus sign, so " 5" and "+5" fail; "12x" fails
// because parsing stops before the end, an empty text because there is no digit, and a number too
// large for int by its error code.
std::optional<int> ParseWholeNumber(const std::string& text, int least, int most) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value < least || value > most) return std::nullopt;
    return value;
}

// The option's setting when it sets how faces are found and blurred, which a project
// brings itself: the settings a project keeps. Otherwise nullptr.
const Setting* FaceSetting(const std::string& name) {
    // A table entry may have no read function; filtering it out here lets callers use read without
    // testing it.
    const Setting* setting = SettingOfOption(name);
    return setting && setting->read ? setting : nullptr;
}

// Must agree with Apply: an option named only here would have its value consumed and dropped
// without an error, since Apply falls through to its empty text.
bool TakesValue(const std::string& name) {
    return FaceSetting(name) || name == "--output" || name == "--tracks" || name == "--jobs" ||
           name == "--project" || name == "--project-out" || name == "--frames" ||
           name == "--plan-segments";
}

// The long name of an option given short, or as it was.
std::string LongName(const std::string& name) {
    if (name == "-o") return "--output";
    if (name == "-j") return "--jobs";
    if (name == "-q") return "--quiet";
    if (name == "-f") return "--force";
    if (name == "-h") return "--help";
    return name;
}

// Stores one option's value; the error text when the value is not one.
std::string Apply(const std::string& name, const std::string& value, BatchOptions& options) {
    if (name == "--output") {
        if (value.empty()) return Format(_("%s needs a folder"), name.c_str());
        options.outputFolder = value;
    } else if (const Setting* setting = FaceSetting(name)) {
        if (!setting->read(value, options.settings)) {
            return Format(_(setting->wrongValue), value.c_str());
        }
    } else if (name == "--tracks" || name == "--project" || name == "--project-out") {
        if (value.empty()) return Format(_("%s needs a file name"), name.c_str());
        (name == "--tracks"    ? options.tracksFile
         : name == "--project" ? options.project
                               : options.projectOut) = value;
    } else if (name == "--frames") {
        options.frames = ParseStretch(value);
        if (!options.frames)
            return Format(_("--frames takes FIRST:LAST, frames counted from 1 (LAST may be "
                            "'end'), not '%s'"),
                          value.c_str());
    } else if (name == "--plan-segments") {
        const std::optional<int> count = ParseWholeNumber(value, 1, kMostSegments);
        if (!count)
            return Format(_("--plan-segments takes a whole number from 1 to %d, not '%s'"),
                          kMostSegments, value.c_str());
        options.planSegments = *count;
    } else if (name == "--jobs") {
        const std::optional<int> jobs = ParseWholeNumber(value, 1, 256);
        if (!jobs)
            return Format(_("--jobs takes a whole number from 1 to 256, not '%s'"), value.c_str());
        options.jobs = *jobs;
    }
    return {};
}

// A switch (an option without value); false when there is no such switch.
bool ApplySwitch(const std::string& name, BatchOptions& options) {
    if (name == "--force")
        options.force = true;
    else if (name == "--quiet")
        options.quiet = true;
    else if (name == "--report")
        options.report = true;
    else if (name == "--join")
        options.join = true;
    else if (name == "--help")
        options.help = true;
    else if (name == "--version")
        options.version = true;
    else
        return false;
    return true;
}

// --check looks at a sample of the frames, --check=all at every one.
bool ApplyCheck(const std::string& argument, BatchOptions& options) {
    if (argument != "--check" && argument != "--check=all") return false;
    options.check = true;
    // Assigned, not only set, so the last one given wins: --check after --check=all goes back to
    // the sample.
    options.checkAll = argument == "--check=all";
    return true;
}

// A project is one movie's review, saved with the settings it was analysed with: a
// setting given beside it would not be the one the choices were made under.
std::string CheckProject(const BatchOptions& options, const std::string& settingGiven) {
    // settingGiven is the last face setting typed, empty when there was none. It is passed in
    // because options.settings holds defaults and typed values alike.
    if (options.project.empty()) return {};
    if (!settingGiven.empty()) {
        return Format(_("%s cannot be given with --project: the project's own setting is used"),
                      settingGiven.c_str());
    }
    if (options.movies.size() > 1) return _("--project takes exactly one movie");
    return {};
}

// The three steps of a split analysis each do one thing: a segment or a join writes a
// project and saves no movie, a plan only prints.
std::string CheckSplit(const BatchOptions& options, const std::string& settingGiven,
                       const std::string& saveOptionGiven) {
    // Counts the modes asked for. Past the next line at most one is set, and the tests below rely
    // on that to tell them apart, as when a mode that is not --join is named --frames.
    const int modes = (options.frames ? 1 : 0) + (options.join ? 1 : 0) +
                      (options.planSegments > 0 ? 1 : 0) + (options.project.empty() ? 0 : 1);
    if (modes > 1) return _("--frames, --join, --plan-segments and --project go one at a time");
    // An ordinary run or a project's: both save movies, so save options are fine and only
    // --project-out is out of place.
    if (modes == 0 || !options.project.empty()) {
        if (!options.projectOut.empty()) return _("--project-out goes with --frames or --join");
        return {};
    }
    if (!saveOptionGiven.empty()) {
        return Format(_("%s cannot be given here: no movie is saved"), saveOptionGiven.c_str());
    }
    if (options.planSegments > 0 && !options.projectOut.empty()) {
        return _("--project-out goes with --frames or --join");
    }
    // With the plan ruled out, only --frames or --join is left, and either needs a file to write
    // to.
    if (options.planSegments == 0 && options.projectOut.empty()) {
        return Format(_("%s needs --project-out FILE"), options.join ? "--join" : "--frames");
    }
    if (options.join && !settingGiven.empty()) {
        return Format(_("%s cannot be given with --join: the segments' own setting is used"),
                      settingGiven.c_str());
    }
    // A join is the one split step that takes several, its movies being the segment projects.
    if (!options.join && options.movies.size() > 1) {
        return Format(_("%s takes exactly one movie"),
                      options.frames ? "--frames" : "--plan-segments");
    }
    return {};
}

// The options that only a saved movie uses.
bool IsSaveOption(const std::string& name) {
    return name == "--output" || name == "--force" || name == "--tracks" || name == "--report" ||
           name == "--check" || name == "--jobs";
}

}  // namespace

// The loop ends at the first error, so a later one cannot replace it. Each turn settles one
// argument, or two when a value follows its option: "-j 4 a.mp4" becomes --jobs, takes "4" as its
// value and steps over it, then adds a.mp4 as a movie.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine parsed;
    BatchOptions& options = parsed.options;
    bool optionsEnded = false;
    std::string settingGiven;
    std::string saveOptionGiven;
    bool thresholdGiven = false;
    for (size_t i = 0; i < arguments.size() && parsed.error.empty(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" or an empty argument is too short to be an option and counts as a movie, as
        // does everything after "--".
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            options.movies.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Only the first equals sign splits, so "--output=a=b" names the folder "a=b". Without
        // one, find gives npos and substr keeps the whole argument as the name.
        const size_t equals = argument.find('=');
        const std::string name = LongName(argument.substr(0, equals));
        // Has to come before ApplyCheck, whose success skips the rest of the turn; otherwise
        // --check beside --frames would go unnoticed by CheckSplit.
        if (IsSaveOption(name)) saveOptionGiven = name;
        if (ApplyCheck(argument, options)) continue;
        if (TakesValue(name)) {
            if (FaceSetting(name)) settingGiven = name;
            if (name == ThresholdChoices().option) thresholdGiven = true;
            if (equals != std::string::npos) {
                parsed.error = Apply(name, argument.substr(equals + 1), options);
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken whatever it looks like: "--output --force" names a
                // folder "--force".
                parsed.error = Apply(name, arguments[++i], options);
            } else {
                parsed.error = Format(_("%s needs a value"), name.c_str());
            }
        } else if (equals != std::string::npos || !ApplySwitch(name, options)) {
            parsed.error = Format(_("unknown option '%s'"), argument.c_str());
        }
    }
    // Waits for the end of the loop because --detector may come after other options or not at all,
    // and the default threshold depends on the detector finally chosen.
    if (!thresholdGiven) options.settings.threshold = DefaultThreshold(options.settings.detector);
    if (parsed.error.empty() && options.movies.empty() && !options.help && !options.version) {
        parsed.error = _("no movie given");
    }
    if (parsed.error.empty()) parsed.error = CheckProject(options, settingGiven);
    if (parsed.error.empty()) parsed.error = CheckSplit(options, settingGiven, saveOptionGiven);
    return parsed;
}

// Turns the typed form, counted from 1 with both ends included, into indices from 0: "11:20" gives
// 10 and 19, "5:end" gives 4 and -1. Passing FIRST as the least value of LAST refuses "20:11" but
// allows the single frame "7:7".
std::optional<Stretch> ParseStretch(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::optional<int> first =
        ParseWholeNumber(text.substr(0, colon), 1, std::numeric_limits<int>::max());
    const std::string lastText = text.substr(colon + 1);
    if (!first) return std::nullopt;
    if (lastText == "end") return Stretch{*first - 1, -1};
    const std::optional<int> last =
        ParseWholeNumber(lastText, *first, std::numeric_limits<int>::max());
    if (!last) return std::nullopt;
    return Stretch{*first - 1, *last - 1};
}

// The inverse of ParseStretch: 10 and 19 give "11:20", and a negative last index is printed as
// "end".
std::string StretchText(const Stretch& stretch) {
    return std::to_string(stretch.firstIndex + 1) + ":" +
           (stretch.lastIndex < 0 ? std::string("end") : std::to_string(stretch.lastIndex + 1));
}

// The text is joined from separately translated pieces, so that the settings' lines can stand
// between --force and --tracks. An option outside the settings table has to be written in here by
// hand.
std::string HelpText() {
    std::string text =
        _("Usage: veloram-batch [OPTION]... MOVIE...\n"
          "  or:  veloram-batch [OPTION]... --project FILE MOVIE\n"
          "Blurs every face in each movie and saves the copy, with the source's sound, as\n"
          "<name>-blurred.mp4 beside it. The source is never changed.\n"
          "\n"
          "  -o, --output DIR     save the copies in DIR instead of beside their sources\n"
          "  -f, --force          replace copies that already exist (otherwise skipped)\n");
    // The settings as the window's Option menu offers them, from the same table.
    for (const Setting* setting : AllSettings()) text += _(setting->help);
    return text +
           _("      --tracks FILE    write every movie's tracks (frames, boxes, confidences)\n"
             "                       to FILE as JSON\n"
             "      --report         write a redaction report beside each copy,\n"
             "                       <name>-blurred-report.csv: the settings, every track\n"
             "                       blurred or not, and the check's outcome\n"
             "      --project FILE   save the one MOVIE with the analysis, choices and\n"
             "                       settings of a project saved by the window (File > Save\n"
             "                       Project As...); --threshold, --margin, --detector and\n"
             "                       --smallest-face cannot be given with it\n"
             "  -j, --jobs N         movies blurred at once (default: from the cores; one\n"
             "                       movie alone already uses every core)\n"
             "  -q, --quiet          no progress and no summary, only failures\n"
             "  -h, --help           show this help and exit\n"
             "      --version        show the version and exit\n"
             "\n"
             "Exit status: 0 when every movie was blurred or skipped, 1 when some movie\n"
             "failed, its report could not be written, or --check found a face in a copy\n"
             "(or could not check it), 2 for a wrong command line, 130 when interrupted.\n") +
           _("\n"
             "One long movie split over many machines, in three steps:\n"
             "  veloram-batch --plan-segments N MOVIE\n"
             "      prints the movie's frames in N stretches, one FIRST:LAST a line\n"
             "  veloram-batch [OPTION]... --frames FIRST:LAST --project-out FILE MOVIE\n"
             "      analyses only those frames (counted from 1; LAST may be 'end') and\n"
             "      writes them as a segment project, one on each machine\n"
             "  veloram-batch --join --project-out FILE SEGMENT...\n"
             "      joins the segment projects of one movie into one project, which\n"
             "      --project FILE MOVIE then saves; segments that are not one movie's,\n"
             "      other settings, a gap between stretches or a damaged file: exit 2\n");
}
