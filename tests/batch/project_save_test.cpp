// veloram-batch --project saves what the window reviewed: a track unticked there is
// left sharp and reported "not blurred", and the check does not take it for a face
// left bare; an analysis stopped halfway is finished first; a project of another
// movie is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bundled_networks.h"
#include "face_network.h"
#include "document/project.h"
#include "document/session.h"
#include "moving_object.h"
#include "shell_command.h"
#include "test_files.h"

namespace {

// The report's rows by record, each row's fields (no field here holds a comma).
std::multimap<std::string, std::vector<std::string>> ReadReport(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::multimap<std::string, std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line, '\n');) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, ',');) fields.push_back(field);
        if (!fields.empty()) rows.emplace(fields[0], fields);
    }
    return rows;
}

// The exit status of veloram-batch with these arguments, its error stream into errors.
int RunBatch(const std::vector<std::string>& arguments, std::string& errors,
             const std::filesystem::path& folder) {
    std::string command = Quote(VELORAM_BATCH) + " --quiet";
    for (const std::string& argument : arguments) command += " " + Quote(argument);
    const std::string log = (folder / "errors.txt").string();
    const int status = std::stoi(Capture(command + " 2>" + Quote(log) + "; echo $?"));
    std::ifstream in(log);
    errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return status;
}

TEST(ProjectSave, TheCopyHasTheReviewsChoices) {
    const TemporaryFolder folder("veloram_project_save_");
    const std::string movie = MakeAstronautMovie(folder.path() / "astronaut.mp4");
    for (const bool finished : {true, false}) {
        SCOPED_TRACE(finished ? "analysis finished" : "analysis stopped at frame 10");
        Session session(NetworkDetectors(BuiltNetworks(), DetectorSetting{}));
        session.LoadDetector();
        ASSERT_TRUE(session.Open(movie));
        while ((finished || session.View().FrameIndex() < 10) && !session.Step().Ends()) {}
        ASSERT_FALSE(session.View().Tracks().empty());
        for (const auto& [id, track] : session.View().Tracks()) session.ToggleBlur(id);
        const std::string project = (folder.path() / "review.veloram").string();
        WriteProject(project, session.ToProject());

        const std::string out = (folder.path() / (finished ? "done" : "half")).string();
        std::filesystem::create_directory(out);
        std::string errors;
        EXPECT_EQ(RunBatch({"--project", project, "--report", "--check", "-o", out, movie}, errors,
                           folder.path()),
                  0)
            << errors;
        const auto rows = ReadReport(out + "/astronaut-blurred-report.csv");
        const auto tracks = rows.equal_range("track");
        ASSERT_NE(tracks.first, tracks.second) << "no track in the report";
        int lastFrame = 0;
        for (auto row = tracks.first; row != tracks.second; ++row) {
            // The tracks the stopped analysis opened were unticked; any found later on
            // are blurred.
            // The report counts frames from 1: first_frame, first_time, last_frame, ...
            const std::vector<std::string>& fields = row->second;
            if (std::stoi(fields[3]) <= 10) {
                EXPECT_EQ(fields[7], "not blurred") << fields[2];
            }
            lastFrame = std::max(lastFrame, std::stoi(fields[5]));
        }
        EXPECT_EQ(lastFrame, 20) << "the analysis was not finished";
        ASSERT_EQ(rows.count("check"), 1u);
        EXPECT_EQ(rows.find("check")->second.at(1), "no face found");
    }
}

// The window saves through its session; veloram-batch, given the project that session
// wrote, must save the very same movie: a face left visible, a box drawn, the margin.
TEST(ProjectSave, TheBatchSavesWhatTheWindowSaves) {
    const TemporaryFolder folder("veloram_project_same_");
    const std::string movie = MakeAstronautMovie(folder.path() / "astronaut.mp4");
    Session session(NetworkDetectors(BuiltNetworks(), DetectorSetting{}));
    session.LoadDetector();
    ASSERT_TRUE(session.Open(movie));
    while (!session.Step().Ends()) {}
    ASSERT_FALSE(session.View().Tracks().empty());
    session.ToggleBlur(session.View().Tracks().begin()->first);
    ASSERT_TRUE(session.Seek(10));
    ASSERT_GE(session.DrawBox(cv::Rect(250, 180, 40, 40)), 0);
    session.FinishFollowing();
    session.SetBlurMargin(BlurMargin::Wide);
    const std::string project = (folder.path() / "review.veloram").string();
    WriteProject(project, session.ToProject());
    const std::string windows = (folder.path() / "window.mp4").string();
    NoObserver observer;
    session.Save(windows, observer);

    const std::string out = (folder.path() / "batch").string();
    std::filesystem::create_directory(out);
    std::string errors;
    ASSERT_EQ(RunBatch({"--project", project, "-o", out, movie}, errors, folder.path()), 0)
        << errors;
    const std::vector<cv::Mat> window = ReadAllFrames(windows);
    const std::vector<cv::Mat> batch = ReadAllFrames(out + "/astronaut-blurred.mp4");
    ASSERT_EQ(batch.size(), window.size());
    ASSERT_EQ(window.size(), 20u);
    for (std::size_t i = 0; i < window.size(); ++i) {
        EXPECT_EQ(cv::norm(window[i], batch[i], cv::NORM_INF), 0.0) << "frame " << i;
    }
}

TEST(ProjectSave, AProjectOfAnotherMovieIsRefused) {
    const TemporaryFolder folder("veloram_project_save_");
    const std::string movie = MakeAstronautMovie(folder.path() / "astronaut.mp4");
    const std::string other = MakeAstronautMovie(folder.path() / "other.mp4");
    Session session(NetworkDetectors(BuiltNetworks(), DetectorSetting{}));
    session.LoadDetector();
    ASSERT_TRUE(session.Open(movie));
    while (!session.Step().Ends()) {}
    const std::string project = (folder.path() / "review.veloram").string();
    WriteProject(project, session.ToProject());
    std::ofstream(other, std::ios::app) << "changed";
    std::string errors;
    EXPECT_EQ(RunBatch({"--project", project, other}, errors, folder.path()), 1);
    EXPECT_NE(errors.find("other.mp4: not blurred: "), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "other-blurred.mp4"));
}

}  // namespace
