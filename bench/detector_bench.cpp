// Which face network to run, measured on the ground-truth movies: for the small-face
// network at several thresholds, the SSD's tiled plan and both together, the face-frames
// each leaves visible in the saved movie, the boxes it draws on movies without a face,
// and its time.
//
//   veloram_detector_bench [MOVIE-ID...]
//
// Movies are made in a temporary folder, removed at the end.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_common.h"
#include "detect/detection_pipeline.h"
#include "ground_truth.h"
#include "privacy_measure.h"
#include "shell_command.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

struct MovieCase {
    const char* id;
    std::function<GroundTruthMovie(const fs::path&)> make;
};

// A picture with no person in it from one of FFmpeg's generated sources, 1080p, 2 s.
GroundTruthMovie Personless(const fs::path& folder, const std::string& name,
                            const std::string& source) {
    const fs::path path = folder / (name + ".mp4");
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i " + Quote(source) +
                                " -frames:v 50 -c:v libx264 -preset veryfast -pix_fmt yuv420p " +
                                Quote(path.string());
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("ffmpeg could not make " + name);
    GroundTruthMovie movie{name, path, 0, {1920, 1080}, {}, {}};
    movie.faces.assign(50, {});
    movie.notes.assign(50, "");
    return movie;
}

// The personless movies, after the ground-truth ones.
const MovieCase kPersonless[] = {
    {"Tiles",
     [](const fs::path& f) {
         // A tiled floor: squares with grout, slowly panned and lit unevenly.
         return Personless(f, "tiled floor",
                           "color=c=0xb8a890:s=1920x1080:r=25,"
                           "drawgrid=w=96:h=96:t=6:c=0x605850,"
                           "noise=alls=12:allf=t,vignette,scroll=h=0.002");
     }},
    {"Mandelbrot",
     [](const fs::path& f) {
         return Personless(f, "mandelbrot zoom", "mandelbrot=s=1920x1080:r=25");
     }},
    {"TestPattern",
     [](const fs::path& f) { return Personless(f, "test pattern", "testsrc2=s=1920x1080:r=25"); }},
};

struct Choice {
    Detector detector;
    double threshold;
};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> only(argv + 1, argv + argc);
    const Choice choices[] = {{Detector::SmallFace, 0.3}, {Detector::SmallFace, 0.4},
                              {Detector::SmallFace, 0.5}, {Detector::SmallFace, 0.6},
                              {Detector::SmallFace, 0.7}, {Detector::Ssd, 0.4},
                              {Detector::Both, 0.4}};
    std::printf(
        "movie | detector | threshold | visible / face-frames | boxes on faceless "
        "frames | tracks | seconds\n");
    std::vector<MovieCase> movies;
    for (const auto& [id, make] : GroundTruthMakers()) movies.push_back({id.c_str(), make});
    movies.insert(movies.end(), std::begin(kPersonless), std::end(kPersonless));
    for (const MovieCase& movieCase : movies) {
        if (!only.empty() && std::find(only.begin(), only.end(), movieCase.id) == only.end())
            continue;
        const TemporaryFolder folder("veloram_detector_bench_");
        const GroundTruthMovie movie = movieCase.make(folder.path());
        for (const Choice& choice : choices) {
            const double start = Now();
            int tracks = 0;
            PipelineOptions options;
            options.afterSave = [&](const std::string&, const CentroidTracker& tracker) {
                tracks = static_cast<int>(tracker.Tracks().size());
            };
            const PrivacyMeasure measure = MeasurePrivacy(
                movie, ChosenDetection(ArchiveNetworks(), choice.detector, choice.threshold),
                options);
            int faceless = 0;
            for (std::size_t i = 0; i < movie.faces.size() && i < measure.boxesPerFrame.size(); ++i)
                if (movie.faces[i].empty()) faceless += measure.boxesPerFrame[i];
            std::printf("%s | %s | %.1f | %d / %d | %d | %d | %.0f\n", movie.name.c_str(),
                        DetectorName(choice.detector), choice.threshold, measure.Visible(),
                        measure.Counted(), faceless, tracks, Now() - start);
            std::fflush(stdout);
        }
    }
    return 0;
}
