// veloram-batch's command line: the report, the check, the detector, a project and the
// steps of a split analysis, alone and with the options they cannot go with.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "batch_options.h"

namespace {

// The tests below are tables: a row holds a command line split into arguments and what
// ParseCommandLine must make of it, and one loop parses the rows and compares. A row for a refused
// command line stops after its error text, since nothing else is compared then. An accepted row
// lists only the fields that differ from the defaults here, so the defaults also state what the
// parser must leave when an option is absent. Fields are filled by position, so a new one belongs
// at the end.
struct Case {
    // Printed with a failed expectation. The rows share the same EXPECT lines, so this text is
    // what tells them apart.
    const char* what;
    std::vector<std::string> arguments;
    std::string error;  // empty: parsed
    bool report = false;
    bool check = false;
    // The path just as typed, spaces included: --project=a b.veloram as one argument gives "a
    // b.veloram".
    std::string project;
    // Set by --check=all, which must turn check on as well; a plain --check leaves this false.
    bool checkAll = false;
    Detector detector = kDefaultDetector;
};

TEST(BatchOptions, ReportCheckAndProject) {
    // Error texts are compared in full, so rewording a message in the parser means changing its
    // row here. The files named are never created by this test, so parsing must succeed without
    // them existing.
    const Case cases[] = {
        {"neither", {"a.mp4"}, ""},
        {"report", {"--report", "a.mp4"}, "", true},
        {"check", {"a.mp4", "--check"}, "", false, true},
        {"both, with several movies", {"--check", "--report", "a.mp4", "b.mp4"}, "", true, true},
        {"project", {"--project", "a.veloram", "a.mp4"}, "", false, false, "a.veloram"},
        {"project after =",
         {"--project=a b.veloram", "--check", "a.mp4"},
         "",
         false,
         true,
         "a b.veloram"},
        {"project with other options",
         {"-o", "out", "--force", "--project", "p", "a.mp4"},
         "",
         false,
         false,
         "p"},
        {"project, two movies",
         {"--project", "a.veloram", "a.mp4", "b.mp4"},
         "--project takes exactly one movie"},
        {"project, no movie", {"--project", "a.veloram"}, "no movie given"},
        {"project without its file", {"a.mp4", "--project"}, "--project needs a value"},
        {"project with an empty name", {"--project=", "a.mp4"}, "--project needs a file name"},
        {"project and a margin",
         {"--margin", "wide", "--project", "p", "a.mp4"},
         "--margin cannot be given with --project: the project's own setting is used"},
        {"project and a threshold",
         {"--project", "p", "--threshold=0.5", "a.mp4"},
         "--threshold cannot be given with --project: the project's own setting is used"},
        {"project and a smallest face",
         {"--project", "p", "--smallest-face", "16", "a.mp4"},
         "--smallest-face cannot be given with --project: the project's own setting is used"},
        {"report takes no value", {"--report=yes", "a.mp4"}, "unknown option '--report=yes'"},
        {"every frame checked", {"--check=all", "a.mp4"}, "", false, true, "", true},
        {"check with another value", {"--check=some", "a.mp4"}, "unknown option '--check=some'"},
        {"the SSD", {"--detector", "ssd", "a.mp4"}, "", false, false, "", false, Detector::Ssd},
        {"both", {"--detector=both", "a.mp4"}, "", false, false, "", false, Detector::Both},
        {"no such detector",
         {"--detector", "yolo", "a.mp4"},
         "--detector takes small-face, ssd or both, not 'yolo'"},
        {"project and a detector",
         {"--project", "p", "--detector", "ssd", "a.mp4"},
         "--detector cannot be given with --project: the project's own setting is used"},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
        // EXPECT, not ASSERT, so one wrong row does not hide the results of the rows after it.
        EXPECT_EQ(parsed.error, c.error) << c.what;
        // After a refusal the options carry no promise; the row's remaining fields are just
        // defaults and must not be compared.
        if (!c.error.empty()) continue;
        EXPECT_EQ(parsed.options.report, c.report) << c.what;
        EXPECT_EQ(parsed.options.check, c.check) << c.what;
        EXPECT_EQ(parsed.options.project, c.project) << c.what;
        EXPECT_EQ(parsed.options.checkAll, c.checkAll) << c.what;
        EXPECT_EQ(parsed.options.settings.detector, c.detector) << c.what;
    }
}

// The settings faces are found with, read through the settings table; without
// --threshold the chosen detector's own threshold is used, whatever the order.
TEST(BatchOptions, FaceSettings) {
    // Has no error field because each row must parse; values that must be refused are in the loop
    // at the end of the test.
    struct SettingsCase {
        const char* what;
        std::vector<std::string> arguments;
        FaceSettings settings;
    };
    // Takes the four settings in the order FaceSettings holds them, so a row must spell out all of
    // them, including those its arguments leave alone.
    const auto with = [](double threshold, BlurMargin margin, int smallestFace, Detector detector) {
        return FaceSettings{threshold, margin, smallestFace, detector};
    };
    // The first row ties the parser to the struct: with no options given, the result must equal a
    // default FaceSettings. In the third row 0.65 comes before --detector both and must survive
    // it, so the detector's own threshold may only fill in when none was typed.
    const SettingsCase cases[] = {
        {"none given", {"a.mp4"}, FaceSettings{}},
        {"the SSD takes its own threshold",
         {"--detector", "ssd", "a.mp4"},
         with(DefaultThreshold(Detector::Ssd), kDefaultMargin, 0, Detector::Ssd)},
        {"a threshold given before the detector stays",
         {"--threshold=0.65", "--detector", "both", "a.mp4"},
         with(0.65, kDefaultMargin, 0, Detector::Both)},
        {"margin and smallest face",
         {"--margin", "wide", "--smallest-face=16", "a.mp4"},
         with(DefaultThreshold(kDefaultDetector), BlurMargin::Wide, 16, kDefaultDetector)},
    };
    for (const SettingsCase& c : cases) {
        const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
        // Settings from a refused command line mean nothing, so the test stops here instead of
        // comparing them.
        ASSERT_EQ(parsed.error, "") << c.what;
        EXPECT_TRUE(parsed.options.settings == c.settings) << c.what;
    }
    // Both ends of the threshold's range, 0 and 1, are refused, as is a number with text after it.
    // A smallest face of 11 is refused where 16 passes above. Only the presence of an error is
    // checked, not its wording.
    for (const char* wrong : {"--threshold=1", "--threshold=0", "--threshold=0.5x",
                              "--smallest-face=11", "--margin=huge"}) {
        EXPECT_NE(ParseCommandLine({wrong, "a.mp4"}).error, "") << wrong;
    }
}

// The three steps of a split analysis each take their own options and nothing that
// saves a movie.
TEST(BatchOptions, SplitAnalysis) {
    // As in the first table, a refused row ends at its error, and the defaults stand for a step
    // that was not asked for.
    struct SplitCase {
        const char* what;
        std::vector<std::string> arguments;
        std::string error;
        // Frames counted from 0 with both ends included, one less than typed: 101:200 becomes
        // {100, 199} and 7:7 becomes {6, 6}. A last frame of -1 stands for "end".
        std::optional<Stretch> frames = std::nullopt;
        bool join = false;
        // 0 means no plan was asked for. It cannot be confused with a request, because
        // --plan-segments accepts 1 to 10000.
        int planSegments = 0;
    };
    // In a join the free arguments are project files, so several are fine, while --frames and
    // --plan-segments take one movie. Face settings may go with --frames, as --margin does in the
    // second row, but not with --join, where the segments already carry theirs. An option typed in
    // its short form is reported by its long name: -o gives "--output cannot be given here".
    const std::vector<SplitCase> cases = {
        {"a stretch",
         {"--frames", "101:200", "--project-out", "s.veloram", "a.mp4"},
         "",
         Stretch{100, 199}},
        {"to the end",
         {"--frames=2501:end", "--project-out=s", "--margin", "wide", "a.mp4"},
         "",
         Stretch{2500, -1}},
        {"one frame", {"--frames", "7:7", "--project-out", "s", "a.mp4"}, "", Stretch{6, 6}},
        {"a join",
         {"--join", "1.veloram", "2.veloram", "--project-out", "all.veloram"},
         "",
         std::nullopt,
         true},
        {"a plan", {"--plan-segments", "16", "a.mp4"}, "", std::nullopt, false, 16},
        {"frames from 0",
         {"--frames", "0:10", "--project-out", "s", "a.mp4"},
         "--frames takes FIRST:LAST, frames counted from 1 (LAST may be 'end'), not '0:10'"},
        {"frames backwards",
         {"--frames", "10:9", "--project-out", "s", "a.mp4"},
         "--frames takes FIRST:LAST, frames counted from 1 (LAST may be 'end'), not '10:9'"},
        {"frames without a colon",
         {"--frames", "10", "--project-out", "s", "a.mp4"},
         "--frames takes FIRST:LAST, frames counted from 1 (LAST may be 'end'), not '10'"},
        {"frames without a project",
         {"--frames", "1:10", "a.mp4"},
         "--frames needs --project-out FILE"},
        {"a join without a project", {"--join", "1.veloram"}, "--join needs --project-out FILE"},
        {"a project out alone",
         {"--project-out", "s", "a.mp4"},
         "--project-out goes with --frames or --join"},
        {"a stretch of two movies",
         {"--frames", "1:9", "--project-out", "s", "a.mp4", "b.mp4"},
         "--frames takes exactly one movie"},
        {"a plan of two movies",
         {"--plan-segments", "2", "a.mp4", "b.mp4"},
         "--plan-segments takes exactly one movie"},
        {"no segments",
         {"--plan-segments", "0", "a.mp4"},
         "--plan-segments takes a whole number from 1 to 10000, not '0'"},
        {"a stretch saved",
         {"--frames", "1:9", "--project-out", "s", "--check", "a.mp4"},
         "--check cannot be given here: no movie is saved"},
        {"a join with an output folder",
         {"--join", "-o", "out", "--project-out", "s", "1"},
         "--output cannot be given here: no movie is saved"},
        {"a join with a margin",
         {"--join", "--margin", "wide", "--project-out", "s", "1"},
         "--margin cannot be given with --join: the segments' own setting is used"},
        {"a join and a stretch",
         {"--join", "--frames", "1:2", "--project-out", "s", "1"},
         "--frames, --join, --plan-segments and --project go one at a time"},
        {"a project and a stretch",
         {"--project", "p", "--frames", "1:2", "--project-out", "s", "a"},
         "--frames, --join, --plan-segments and --project go one at a time"},
    };
    for (const SplitCase& c : cases) {
        const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
        EXPECT_EQ(parsed.error, c.error) << c.what;
        if (!c.error.empty()) continue;
        // Compares presence as well as value, so a join or a plan that left a stretch behind would
        // fail here.
        EXPECT_EQ(parsed.options.frames, c.frames) << c.what;
        EXPECT_EQ(parsed.options.join, c.join) << c.what;
        EXPECT_EQ(parsed.options.planSegments, c.planSegments) << c.what;
    }
    // The way back from a stretch to the option's text: 1 is added to both ends, giving 101 and
    // 200.
    EXPECT_EQ(StretchText({100, 199}), "101:200");
    // The -1 must be written as "end" and not have 1 added to it, which would give 2501:0, a
    // stretch running backwards.
    EXPECT_EQ(StretchText({2500, -1}), "2501:end");
}

}  // namespace
