// How far the check's findings can be trusted, and how many false faces there are where
// nobody is. Two parts:
//
// - faceless: 1080p movies with no person in them (Debian's wallpapers and photographs
//   panned over where their packages are there, FFmpeg's generated sources, the
//   astronaut's suit),
//   analysed and saved at the defaults and checked as the save checks: the tracks made
//   (all false), those found in several frames, and the check's places, likely faces
//   among them, per minute.
// - bare: each ground-truth movie checked as if it were its own saved copy with nothing
//   blurred, so that every face in it is one the save left bare: how many of the places
//   lie on a true face, and how many of those and of the others are said likely faces.
//
//   veloram_findings_bench [faceless [DETECTOR] [THRESHOLD] [NAME]|bare]
//
// DETECTOR: the analysis's (small-face, ssd or both; default: the default one);
// THRESHOLD: the analysis's (default: the detector's); the check keeps its own. NAME:
// only the faceless movies whose name holds it.
//
// Movies are made in a temporary folder, removed at the end.
#include <algorithm>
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
#include "detect/detector_choice.h"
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
    // Photographs: leaves, grass, flowers, wood, water, a forest, boats, a painted herd.
    const fs::path mate = "/usr/share/backgrounds/mate";
    const fs::path plasma = "/usr/share/wallpapers";
    std::vector<fs::path> photographs;
    for (const char* name :
         {"Aqua", "Blinds", "Dune", "FreshFlower", "Garden", "GreenMeadow", "LadyBird", "RainDrops",
          "Storm", "TwoWings", "Wood", "YellowFlower"}) {
        photographs.push_back(mate / "nature" / (std::string(name) + ".jpg"));
    }
    photographs.push_back(mate / "abstract/Elephants.jpg");
    for (const char* name : {"BytheWater", "ColdRipple", "DarkestHour", "EveningGlow", "FallenLeaf",
                             "Grey", "Kite", "OneStandsOut", "PastelHills", "Path", "summer_1am"}) {
        photographs.push_back(plasma / name / "contents/images/1920x1080.jpg");
    }
    for (const fs::path& photograph : photographs) {
        if (!fs::exists(photograph)) continue;
        const std::string name =
            photograph.parent_path().filename() == "images"
                ? photograph.parent_path().parent_path().parent_path().filename()
                : photograph.stem();
        movies.push_back({name + " photograph",
                          {"-loop", "1", "-i", photograph.string()},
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

// A false track: where it starts, how long it is held, how often and how surely the
// network saw it, the longest run of frames it was seen in, its first box.
void PrintTrack(const std::string& movie, int id, const Centroid& track) {
    float clearest = 0.0f;
    int detected = 0, run = 0, longest = 0, previous = -2;
    for (const auto& [frame, face] : track.Faces()) {
        if (face.added) continue;
        clearest = std::max(clearest, face.confidence);
        ++detected;
        run = frame == previous + 1 ? run + 1 : 1;
        previous = frame;
        longest = std::max(longest, run);
    }
    const Face& first = track.Faces().begin()->second;
    std::printf(
        "    %s: track %d from frame %d, %zu frames (%d detected, %d running), clearest %.2f, "
        "%d x %d\n",
        movie.c_str(), id, track.Faces().begin()->first, track.Faces().size(), detected, longest,
        clearest, first.rect.width, first.rect.height);
}

void PrintPlace(const std::string& movie, const SaveCheck& check, const FindingPlace& place) {
    const CheckFinding& first = check.findings[static_cast<std::size_t>(place.findings[0])];
    std::printf("    %s: place at frame %d, %zu frames, clearest %.2f, %d x %d, %s\n",
                movie.c_str(), first.frame, place.findings.size(), place.clearest, first.box.width,
                first.box.height, place.likely ? "likely" : "unlikely");
}

void MeasureFaceless(Detector detector, double threshold, const std::string& only) {
    std::printf("the analysis's detector %s, threshold %.2f\n", DetectorName(detector), threshold);
    std::printf(
        "movie | tracks | of them found in 3 frames or more | check findings | places | "
        "likely faces\n");
    const DetectorSetting setting = ChooseDetectorSetting(std::thread::hardware_concurrency());
    int tracks = 0, lasting = 0, findings = 0, places = 0, likely = 0, movies = 0;
    for (const Faceless& faceless : FacelessMovies()) {
        if (faceless.name.find(only) == std::string::npos) continue;
        const TemporaryFolder folder("veloram_findings_bench_");
        const std::string path = MakeFaceless(faceless, folder.path());
        PipelineOptions options;
        options.afterSave = [&](const std::string& saved, const CentroidTracker& tracker) {
            int found = 0, several = 0;
            for (const auto& [id, track] : tracker.Tracks()) {
                ++found;
                several += track.Faces().size() >= 3 ? 1 : 0;
                PrintTrack(faceless.name, id, track);
            }
            const std::atomic<bool> go{false};
            const SaveCheck check =
                CheckSavedMovie(saved, path, tracker.Tracks(),
                                SampledCheck(tracker.Tracks(), kFrames, {1920, 1080}), {}, go);
            const std::vector<FindingPlace> where = FindingPlaces(check.findings);
            for (const FindingPlace& place : where) PrintPlace(faceless.name, check, place);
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
            detections.push_back(ChosenDetection(ArchiveNetworks(), detector, threshold));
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
    Detector detector = kDefaultDetector;
    double threshold = 0;
    std::string only;
    for (int i = 2; i < argc; ++i) {
        if (const auto named = DetectorNamed(argv[i])) {
            detector = *named;
        } else if (std::atof(argv[i]) > 0) {
            threshold = std::atof(argv[i]);
        } else {
            only = argv[i];
        }
    }
    if (threshold <= 0) threshold = DefaultThreshold(detector);
    if (part.empty() || part == "faceless") MeasureFaceless(detector, threshold, only);
    if (part.empty() || part == "bare") MeasureBare();
    return 0;
}
