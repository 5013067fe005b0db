/*
 * Decides movie by movie, in command line order, between Blur, Skip and Fail. The checks form a
 * chain in which the first problem found becomes the reason, and an existing copy is looked at
 * only when there is no problem. The set of claimed outputs carries over from one movie to the
 * next, so of two movies with the same output the earlier can win.
 */
#include "batch_plan.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "batch_text.h"

namespace fs = std::filesystem;

namespace {

// Why the source cannot be blurred at all, or nothing.
std::string SourceProblem(const std::string& source) {
    std::error_code error;
    const fs::file_status status = fs::status(source, error);
    if (!fs::exists(status)) return _("no such file");
    if (fs::is_directory(status)) return _("it is a folder, not a movie");
    std::ifstream readable(source, std::ios::binary);
    if (!readable) return Format(_("it cannot be opened: %s"), std::strerror(errno));
    return {};
}

std::string OutputProblem(const std::string& output) {
    // A bare name such as "clip.mp4" has an empty parent, meaning the current folder, and needs no
    // test.
    const fs::path folder = fs::path(output).parent_path();
    std::error_code error;
    if (!folder.empty() && !fs::is_directory(folder, error)) {
        return Format(_("the output folder %s does not exist"), folder.c_str());
    }
    return {};
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    // Compares the files behind the paths, so a link to the source is caught too. A copy that does
    // not exist yet gives an error and false.
    return fs::equivalent(a, b, error);
}

}  // namespace

std::vector<PlannedMovie> PlanMovies(const std::vector<std::string>& movies,
                                     const std::string& outputFolder, bool force) {
    std::vector<PlannedMovie> plan;
    std::set<std::string> outputs;  // of the movies blurred, made absolute
    for (const std::string& source : movies) {
        PlannedMovie movie;
        movie.source = source;
        movie.output = OutputPathFor(source, outputFolder);
        std::error_code error;
        // Resolves dots and links, so that "out/../a.mp4" and "a.mp4" count as one output when out
        // is a plain folder.
        const std::string absolute =
            fs::weakly_canonical(fs::absolute(movie.output), error).string();
        std::string problem = SourceProblem(source);
        if (problem.empty()) problem = OutputProblem(movie.output);
        if (problem.empty() && SameFile(source, movie.output)) {
            problem = _("its copy would replace the source itself");
        }
        if (problem.empty() && outputs.count(absolute)) {
            problem = Format(_("another movie of this run is saved as %s"), movie.output.c_str());
        }
        if (!problem.empty()) {
            movie.action = PlannedMovie::Action::Fail;
            movie.reason = problem;
        } else if (!force && fs::exists(fs::symlink_status(movie.output, error))) {
            // The link itself is looked at, not its target, so a link leading nowhere also counts
            // as an existing copy.
            movie.action = PlannedMovie::Action::Skip;
            movie.reason =
                Format(_("%s exists already (--force replaces it)"), movie.output.c_str());
        } else {
            // Claimed only here: a skipped or failed movie writes nothing and must not bar a later
            // one.
            outputs.insert(absolute);
        }
        plan.push_back(std::move(movie));
    }
    return plan;
}
