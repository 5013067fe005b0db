// The redaction report as a spreadsheet reads it: one table, every row the same
// columns, paths with commas and quotes kept whole, and what each track was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "save/redaction_report.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// An RFC 4180 reader: CRLF ends a row, quotes hold commas, quotes and line ends.
Rows ParseCsv(const std::string& text) {
    // Starts with one row holding one empty field, because characters are added to the last field
    // of the last row. Empty text therefore gives one row with one empty field.
    Rows rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // A doubled quote must be looked for before a closing one: inside quotes, "" stands
            // for one quote character, and only a single one ends the quoted part.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                rows.back().back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                rows.back().back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            // A row is opened only if text follows, so the CRLF after the last row does not add an
            // empty one.
            if (i + 1 < text.size()) rows.emplace_back(1);
        } else {
            // Outside quotes a lone carriage return or line feed is ordinary text; only the pair
            // ends a row.
            rows.back().back() += c;
        }
    }
    return rows;
}

// A comma, a quote, a line feed or a carriage return each force quotes, and quotes inside are
// doubled. Spaces and an empty field need none.
TEST(RedactionReport, FieldsAreQuotedOnlyWhenTheyMustBe) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/me/in/a.mp4", "/home/me/in/a.mp4"},
        {"", ""},
        {"day 2, take 1.mp4", "\"day 2, take 1.mp4\""},
        {"the \"best\" take.mp4", "\"the \"\"best\"\" take.mp4\""},
        {"two\nlines", "\"two\nlines\""},
        {"caret\rreturn", "\"caret\rreturn\""},
    };
    for (const auto& [text, field] : cases) EXPECT_EQ(CsvField(text), field) << text;
}

// Only the last extension goes: the earlier dot in "day 2.take-1" stays, and a name without any
// dot just gets the ending.
TEST(RedactionReport, ItsPathIsBesideTheOutputNamedAfterIt) {
    EXPECT_EQ(ReportPathFor("/out/a-blurred.mp4"), "/out/a-blurred-report.csv");
    EXPECT_EQ(ReportPathFor("day 2.take-1-blurred.mp4"), "day 2.take-1-blurred-report.csv");
    EXPECT_EQ(ReportPathFor("/out/noextension"), "/out/noextension-report.csv");
}

// Both ends are included, so 0 to 49 makes 50 frames, each with the same box.
Centroid Track(int first, int last, bool masked, bool aside, bool drawn) {
    Centroid track;
    for (int frame = first; frame <= last; ++frame) track.SetExist(frame, Face{{1, 2, 30, 40}});
    track.SetMasked(masked);
    track.SetAside(aside);
    if (drawn) track.MarkDrawn();
    return track;
}

// The ids have gaps, so a row must show the track's own id and not its place in the list. The
// check is left unset, which the table reports as not run.
RedactionReport Report() {
    RedactionReport report;
    report.movie = "/in/day 2, \"take\" 1.mp4";
    report.output = "/out/day 2, \"take\" 1-blurred.mp4";
    report.fps = 25;
    report.settings = {0.45, BlurMargin::Wide, 24};
    report.tracks = {{0, Track(0, 49, true, false, false)},
                     {3, Track(10, 12, false, false, false)},
                     {4, Track(20, 21, true, true, false)},
                     {7, Track(30, 30, false, true, true)}};
    return report;
}

TEST(RedactionReport, SettingsThenTracksThenTheCheckInOneTable) {
    // Compared after parsing, so the paths with commas and quotes must come back whole. Times are
    // the frame index over 25 frames a second: index 49 is shown as frame 50 at 49 / 25 = 1.96 s,
    // the start of that frame and not its end.
    const Rows rows = ParseCsv(ReportCsv(Report()));
    const Rows expected = {
        {"record", "value", "id", "first_frame", "first_time", "last_frame", "last_time", "state",
         "origin", "x", "y", "width", "height"},
        {"movie", "/in/day 2, \"take\" 1.mp4", "", "", "", "", "", "", "", "", "", "", ""},
        {"output", "/out/day 2, \"take\" 1-blurred.mp4", "", "", "", "", "", "", "", "", "", "",
         ""},
        {"threshold", "0.45", "", "", "", "", "", "", "", "", "", "", ""},
        {"margin", "wide", "", "", "", "", "", "", "", "", "", "", ""},
        {"smallest_face", "24", "", "", "", "", "", "", "", "", "", "", ""},
        {"detector", "small-face", "", "", "", "", "", "", "", "", "", "", ""},
        // Frames as people count them, from 1, each with its time in the movie.
        {"track", "", "0", "1", "0:00:00.000", "50", "0:00:01.960", "blurred", "found", "", "", "",
         ""},
        {"track", "", "3", "11", "0:00:00.400", "13", "0:00:00.480", "not blurred", "found", "", "",
         "", ""},
        // Set aside wins over the Blur tick, ticked or not.
        {"track", "", "4", "21", "0:00:00.800", "22", "0:00:00.840", "set aside", "found", "", "",
         "", ""},
        {"track", "", "7", "31", "0:00:01.200", "31", "0:00:01.200", "set aside", "drawn", "", "",
         "", ""},
        {"check", "not run", "", "", "", "", "", "", "", "", "", "", ""},
    };
    EXPECT_EQ(rows, expected);
}

TEST(RedactionReport, TheCheckIsOneRowOrOneRowPerFaceFound) {
    // Three outcomes of a check: no findings and no failure means no face was found, a failure
    // text means it did not run, and findings give a row each.
    SaveCheck clean;
    clean.framesChecked = 50;
    SaveCheck failed;
    failed.failure = "the saved movie cannot be read";
    SaveCheck found;
    found.findings = {{12, 0.48, {5, 6, 20, 24}, 0.75f}, {13, 0.52, {6, 6, 20, 24}, 0.5f}};
    struct Case {
        std::optional<SaveCheck> check;
        Rows last;
    };
    const Case cases[] = {
        {std::nullopt, {{"check", "not run", "", "", "", "", "", "", "", "", "", "", ""}}},
        {clean, {{"check", "no face found", "", "", "", "", "", "", "", "", "", "", ""}}},
        {failed,
         {{"check", "not run: the saved movie cannot be read", "", "", "", "", "", "", "", "", "",
           "", ""}}},
        {found,
         {{"face", "0.750", "", "13", "0:00:00.480", "13", "0:00:00.480", "", "", "5", "6", "20",
           "24"},
          {"face", "0.500", "", "14", "0:00:00.520", "14", "0:00:00.520", "", "", "6", "6", "20",
           "24"}}},
    };
    for (const Case& c : cases) {
        RedactionReport report = Report();
        report.check = c.check;
        const Rows rows = ParseCsv(ReportCsv(report));
        // The 11 rows before the check are the header, six for the movie, output and settings, and
        // four tracks. The size is asserted first, since stepping 11 rows into a shorter table
        // would be undefined.
        ASSERT_EQ(rows.size(), 11 + c.last.size());
        EXPECT_EQ(Rows(rows.begin() + 11, rows.end()), c.last);
    }
}

// The user's "not a face" on a finding is in its row's state; the others' stays empty.
TEST(RedactionReport, AFindingMarkedNotAFaceSaysSo) {
    SaveCheck found;
    found.findings = {{12, 0.48, {5, 6, 20, 24}, 0.75f}, {13, 0.52, {6, 6, 20, 24}, 0.5f}};
    // Only the second finding is marked, so the first shows that the mark does not spread to other
    // rows.
    found.findings[1].notAFace = true;
    RedactionReport report = Report();
    report.check = found;
    const Rows rows = ParseCsv(ReportCsv(report));
    ASSERT_EQ(rows.size(), 13u);
    // Counted from 0 in the header: record, value, id, two first columns, two last columns, then
    // state.
    constexpr std::size_t kState = 7;
    EXPECT_EQ(rows[11].at(kState), "");
    EXPECT_EQ(rows[12].at(kState), "not a face");
}

}  // namespace
