// How far the check's findings can be trusted, and how many false faces there are where
// nobody is. Two parts:
//
// - faceless: 1080p movies with no person in them (Debian's wallpapers panned over where
//   the desktop-base package is there, FFmpeg's generated sources, the astronaut's suit),
//   analysed and saved at the defaults and checked as the save checks: the tracks made
//   (all false), those found in several frames, and the check's places, likely faces
//   among them, per minute.
// - bare: each ground-truth movie checked as if it were its own saved copy with nothing
//   blurred, so that every face in it is one the save left bare: how many of the places
//   lie on a true face, and how many of those and of the others are said likely faces.
//
//   veloram_findings_bench [faceless [THRESHOLD]|bare]
//
// THRESHOLD: the analysis's (default: the default detector's); the check keeps its own.
//
// Movies are made in a temporary folder, removed at the end.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "analysis_pipeline.h"
#include "bench_common.h"
#include "detect/detection_pipeline.h"
#include "ground_truth.h"
#include "review/finding_places.h"
#include "save/save_check.h"
#include "shell_command.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 150;  // 6 s at 25 frames a second

struct Faceless {
    std::string name;
    std::vector<std::string> input;  // ffmpeg's input arguments
    std::string filter;              // to 1920 x 1080, moving
};

std::vector<Faceless> FacelessMovies() {
    std::vector<Faceless> movies;
    const fs::path wallpapers = "/usr/share/desktop-base";
    for (const char* theme : {"emerald", "homeworld", "futureprototype", "joy", "joy-inksplat",
                              "lines", "softwaves", "spacefun"}) {
        const fs::path svg = wallpapers / (std::string(theme) + "-theme") /
                             "wallpaper/contents/images/1920x1080.svg";
        if (!fs::exists(svg)) continue;
        movies.push_back({std::string(theme) + " wallpaper",
                          {"-loop", "1", "-i", svg.string()},
                          "scale=2600:1462,crop=1920:1080:x='t*100':y='t*50'"});
    }
    movies.push_back({"mandelbrot", {"-f", "lavfi", "-i", "mandelbrot=s=1920x1080:r=25"}, ""});
    movies.push_back({"life",
                      {"-f", "lavfi", "-i", "life=s=480x270:r=25:mold=10"},
                      "scale=1920:1080:flags=neighbor"});
    movies.push_back({"test pattern", {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25"}, ""});
    // The suit below the helmet, never the face.
    movies.push_back({"astronaut's suit",
                      {"-loop", "1", "-i", VELORAM_FIXTURES_DIR "/astronaut.png"},
                      "crop=512:232:0:280,scale=2600:1178,crop=1920:1080:x='t*100':y='t*15'"});
    return movies;
}

std::string MakeFaceless(const Faceless& movie, const fs::path& folder) {
    const std::string path = (folder / (movie.name + ".mp4")).string();
    std::vector<std::string> command = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    command.insert(command.end(), movie.input.begin(), movie.input.end());
    if (!movie.filter.empty()) command.insert(command.end(), {"-vf", movie.filter});
    command.insert(command.end(), {"-r", "25", "-frames:v", std::to_string(kFrames), "-c:v",
                                   "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", path});
    RunProgram(command);
    return path;
}

CheckSettings SampledCheck(const std::map<int, Centroid>& tracks, int frames, cv::Size picture) {
    CheckSettings settings;
    settings.networks = ArchiveNetworks();
    settings.detector = ChooseDetectorSetting(std::thread::hardware_concurrency());
    settings.sample = DefaultCheckSample(tracks, frames, picture);
    return settings;
}

void MeasureFaceless(double threshold) {
    std::printf("the analysis's threshold %.2f\n", threshold);
    std::printf(
        "movie | tracks | of them found in 3 frames or more | check findings | places | "
        "likely faces\n");
    const DetectorSetting setting = ChooseDetectorSetting(std::thread::hardware_concurrency());
    int tracks = 0, lasting = 0, findings = 0, places = 0, likely = 0, movies = 0;
    for (const Faceless& faceless : FacelessMovies()) {
        const TemporaryFolder folder("veloram_findings_bench_");
        const std::string path = MakeFaceless(faceless, folder.path());
        PipelineOptions options;
        options.afterSave = [&](const std::string& saved, const CentroidTracker& tracker) {
            int found = 0, several = 0;
            for (const auto& [id, track] : tracker.Tracks()) {
                ++found;
                several += track.Faces().size() >= 3 ? 1 : 0;
            }
            const std::atomic<bool> go{false};
            const SaveCheck check =
                CheckSavedMovie(saved, path, tracker.Tracks(),
                                SampledCheck(tracker.Tracks(), kFrames, {1920, 1080}), {}, go);
            const std::vector<FindingPlace> where = FindingPlaces(check.findings);
            std::printf("%s | %d | %d | %zu | %zu | %d\n", faceless.name.c_str(), found, several,
                        check.findings.size(), where.size(), LikelyFaces(where));
            std::fflush(stdout);
            tracks += found;
            lasting += several;
            findings += static_cast<int>(check.findings.size());
            places += static_cast<int>(where.size());
            likely += LikelyFaces(where);
        };
        std::vector<FaceDetection> detections;
        for (int n = 0; n < setting.networks; ++n) {
            detections.push_back(ChosenDetection(ArchiveNetworks(), kDefaultDetector, threshold));
        }
        RunPipeline(path, std::move(detections), setting.threadsPerNetwork, options);
        ++movies;
    }
    const double minutes = movies * kFrames / 25.0 / 60.0;
    Summary("faceless minutes", minutes, "min");
    Summary("false tracks per minute", tracks / minutes, "");
    Summary("false tracks found in 3 frames or more per minute", lasting / minutes, "");
    Summary("check findings per minute", findings / minutes, "");
    Summary("check places per minute", places / minutes, "");
    Summary("likely faces per minute", likely / minutes, "");
}

void MeasureBare() {
    std::printf(
        "movie | places | on a true face | likely faces | of them on a true face | true faces "
        "not said likely\n");
    int places = 0, real = 0, likely = 0, likelyReal = 0;
    for (const auto& [name, make] : GroundTruthMakers()) {
        const TemporaryFolder folder("veloram_findings_bench_");
        const GroundTruthMovie movie = make(folder.path());
        const int frames = static_cast<int>(movie.faces.size());
        const std::atomic<bool> go{false};
        const std::string path = movie.path.string();
        const SaveCheck check =
            CheckSavedMovie(path, path, {}, SampledCheck({}, frames, movie.displaySize), {}, go);
        int onFace = 0, said = 0, saidOnFace = 0;
        const std::vector<FindingPlace> where = FindingPlaces(check.findings);
        for (const FindingPlace& place : where) {
            const CheckFinding& first = check.findings[static_cast<std::size_t>(place.findings[0])];
            const bool isFace =
                first.frame < frames &&
                OnTrueFace(first.box, movie.faces[static_cast<std::size_t>(first.frame)]);
            onFace += isFace ? 1 : 0;
            said += place.likely ? 1 : 0;
            saidOnFace += place.likely && isFace ? 1 : 0;
            std::printf("    %s: frame %d, %zu frames, clearest %.2f, %s, %s\n", name.c_str(),
                        first.frame, place.findings.size(), place.clearest,
                        isFace ? "a true face" : "no face", place.likely ? "likely" : "unlikely");
        }
        std::printf("%s | %zu | %d | %d | %d | %d\n", name.c_str(), where.size(), onFace, said,
                    saidOnFace, onFace - saidOnFace);
        std::fflush(stdout);
        places += static_cast<int>(where.size());
        real += onFace;
        likely += said;
        likelyReal += saidOnFace;
    }
    Summary("bare places", places, "");
    Summary("bare places on a true face", real, "");
    Summary("bare likely faces", likely, "");
    Summary("bare likely faces on a true face", likelyReal, "");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string part = argc > 1 ? argv[1] : "";
    const double threshold = argc > 2 ? std::atof(argv[2]) : DefaultThreshold(kDefaultDetector);
    if (part.empty() || part == "faceless") MeasureFaceless(threshold);
    if (part.empty() || part == "bare") MeasureBare();
    return 0;
}
