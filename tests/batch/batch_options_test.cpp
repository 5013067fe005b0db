// veloram-batch's command line: the report, the check, the detector and a project, alone
// and with the options they cannot go with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch_options.h"

namespace {

struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string error;  // empty: parsed
    bool report = false;
    bool check = false;
    std::string project;
    bool checkAll = false;
    Detector detector = kDefaultDetector;
};

TEST(BatchOptions, ReportCheckAndProject) {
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
        EXPECT_EQ(parsed.error, c.error) << c.what;
        if (!c.error.empty()) continue;
        EXPECT_EQ(parsed.options.report, c.report) << c.what;
        EXPECT_EQ(parsed.options.check, c.check) << c.what;
        EXPECT_EQ(parsed.options.project, c.project) << c.what;
        EXPECT_EQ(parsed.options.checkAll, c.checkAll) << c.what;
        EXPECT_EQ(parsed.options.detector, c.detector) << c.what;
    }
}

}  // namespace
