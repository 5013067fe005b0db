// The check of a saved movie on the ground-truth movies and a 6-second cut of the
// Megamind clip: each is analysed and saved as the window does (every face blurred, the
// cut movie's astronaut left visible), then the saved copy is checked. Prints, for every
// face the check finds outside the tracks left visible, how much of its box lies under
// the blur, whether a true face is there and how the check judged it; then a table of
// the findings the detail rule alone would give (the rule before UnderAppliedBlur) and
// those given now, and how many of each lie on a face the export blurred. Last, the
// Megamind cut's check against the source itself as if it were the saved copy: a copy
// that failed to blur what its tracks say, whose faces must all still be found.
//
//   [VELORAM_CHECK_THRESHOLD=T] veloram_check_bench [EVERY [MOVIE...]]
//
// EVERY: 0 checks the default sample of frames (DefaultCheckSample, the default), n
// every n-th frame; MOVIE: any of GroundTruthMakers, Megamind or Megamind720p (default:
// all but FourKGroup); T: the check's threshold (default kCheckThreshold).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "analysis_pipeline.h"
#include "bench_common.h"
#include "detect/detection_pipeline.h"
#include "common/blur_margin.h"
#include "face_network.h"
#include "ground_truth.h"
#include "save/save_check.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// The Megamind clip's first 6 seconds as they are (720 x 528), and stretched to 1280 x
// 720, softer, as a camera's upscaled copy would be.
const std::map<std::string, std::string> kMegamindCuts = {{"Megamind", ""},
                                                          {"Megamind720p", "scale=1280:720"}};

// A face the check saw, as either rule judged it.
struct Seen {
    CheckFinding face;
    bool reported = false;  // a finding now
    double cover = 0;       // BlurCover of its box
};

// One line of the table: the faces found outside the visible tracks, as judged before
// (detail alone) and now, and those of them on a face the export blurred.
struct Row {
    std::string movie;
    int frames = 0;
    int before = 0;
    int beforeOnBlur = 0;
    int after = 0;
    int afterOnBlur = 0;
    int byAppliedBlur = 0;  // let pass by UnderAppliedBlur, whatever their detail
};

std::vector<Seen> SeenFaces(const SaveCheck& check, const std::map<int, Centroid>& tracks,
                            cv::Size picture) {
    std::vector<Seen> seen;
    for (const bool reported : {true, false}) {
        for (const CheckFinding& face : reported ? check.findings : check.underBlur) {
            seen.push_back(
                {face, reported, BlurCover(face.box, face.frame, tracks, kDefaultMargin, picture)});
        }
    }
    return seen;
}

Row Tally(const std::string& movie, const SaveCheck& check, const std::vector<Seen>& seen) {
    Row row{movie, check.framesChecked};
    for (const Seen& face : seen) {
        // The detail rule alone let through only what kept little detail.
        const bool before = face.reported || face.face.keptDetail >= kKeptDetail;
        const bool onBlur = face.cover >= kBlurCover;
        row.before += before;
        row.beforeOnBlur += before && onBlur;
        row.after += face.reported;
        row.afterOnBlur += face.reported && onBlur;
        row.byAppliedBlur += face.face.underAppliedBlur;
    }
    return row;
}

void PrintFaces(const std::vector<Seen>& seen, const std::vector<std::vector<TrueFace>>* truth) {
    for (const Seen& face : seen) {
        const CheckFinding& found = face.face;
        const char* where = !truth                                         ? ""
                            : OnTrueFace(found.box, (*truth)[found.frame]) ? "  on a true face"
                                                                           : "  no true face";
        std::printf(
            "    frame %3d  %4d,%4d %4dx%-4d  confidence %.2f  under the blur %3.0f%%  detail "
            "kept %.2f  %s%s\n",
            found.frame, found.box.x, found.box.y, found.box.width, found.box.height,
            found.confidence, 100 * face.cover, found.keptDetail,
            face.reported            ? "reported"
            : found.underAppliedBlur ? "let pass (blur seen)"
                                     : "let pass",
            where);
    }
}

CheckSettings Settings(const DetectorSetting& setting, int every,
                       const std::map<int, Centroid>& tracks, int frames, cv::Size picture) {
    CheckSettings settings;
    settings.networks = ArchiveNetworks();
    settings.detector = setting;
    settings.every = std::max(every, 1);
    // The check's threshold can be lowered, to see what the rules make of the fainter
    // faces the detector finds in a blur.
    if (const char* threshold = std::getenv("VELORAM_CHECK_THRESHOLD")) {
        settings.threshold = std::atof(threshold);
    }
    if (every == 0) settings.sample = DefaultCheckSample(tracks, frames, picture);
    return settings;
}

// A 6-second cut of the Megamind clip, made in folder.
std::string MegamindCut(const fs::path& folder, const std::string& name) {
    const std::string cut = (folder / (name + ".mp4")).string();
    std::vector<std::string> command = {"ffmpeg",
                                        "-nostdin",
                                        "-loglevel",
                                        "error",
                                        "-y",
                                        "-i",
                                        VELORAM_FIXTURES_DIR "/Megamind.avi",
                                        "-t",
                                        "6",
                                        "-an"};
    const std::string& filter = kMegamindCuts.at(name);
    if (!filter.empty()) command.insert(command.end(), {"-vf", filter});
    command.insert(command.end(), {"-c:v", "libx264", "-crf", "18", "-pix_fmt", "yuv420p", cut});
    RunProgram(command);
    return cut;
}

std::vector<Row> Measure(const std::string& name, int every) {
    const TemporaryFolder folder("veloram_check_bench_");
    const bool megamind = kMegamindCuts.count(name) != 0;
    GroundTruthMovie movie;
    if (!megamind) movie = GroundTruthMakers().at(name)(folder.path());
    const std::string path = megamind ? MegamindCut(folder.path(), name) : movie.path.string();
    PipelineOptions options;
    const double start = Now();
    double analysed = start;
    cv::Size picture;
    int frames = 0;
    options.afterAnalysedFrame = [&](int frame, Session& session) {
        analysed = Now();
        picture = session.Picture();
        frames = frame + 1;
        if (name == "Cut" && frame == 3) {
            const FaceQuad& box = movie.faces[3].at(0).box;
            const cv::Point2f centre = (box[0] + box[2]) * 0.5f;
            session.ToggleBlurAt(cv::Point(cvRound(centre.x), cvRound(centre.y)));
        }
    };
    const DetectorSetting setting = ChooseDetectorSetting(std::thread::hardware_concurrency());
    std::vector<Row> rows;
    options.afterSave = [&](const std::string& saved, const CentroidTracker& tracker) {
        const std::map<int, Centroid>& tracks = tracker.Tracks();
        const CheckSettings settings = Settings(setting, every, tracks, frames, picture);
        const std::atomic<bool> go{false};
        const SaveCheck check = CheckSavedMovie(saved, path, tracks, settings, {}, go);
        const double analysis = analysed - start;
        std::printf(
            "%-15s %4zu found in %3d frames, %.2f s a frame; check %.1f s, analysis %.1f s, "
            "ratio %.2f%s%s\n",
            name.c_str(), check.findings.size() + check.underBlur.size(), check.framesChecked,
            check.seconds / std::max(check.framesChecked, 1), check.seconds, analysis,
            check.seconds / analysis,
            check.failure.empty() ? "" : ", failed: ", check.failure.c_str());
        const std::vector<Seen> seen = SeenFaces(check, tracks, picture);
        PrintFaces(seen, megamind ? nullptr : &movie.faces);
        rows.push_back(Tally(name, check, seen));
        if (!megamind) return;
        // The source as the copy: nothing blurred where the tracks say it is.
        const SaveCheck bare = CheckSavedMovie(path, path, tracks, settings, {}, go);
        std::printf("%s, the source checked as its copy:\n", name.c_str());
        const std::vector<Seen> bareSeen = SeenFaces(bare, tracks, picture);
        PrintFaces(bareSeen, nullptr);
        rows.push_back(Tally(name + " not blurred", bare, bareSeen));
        std::fflush(stdout);
    };
    std::vector<FaceDetection> detections;
    for (int n = 0; n < setting.networks; ++n) {
        detections.push_back(ChosenDetection(ArchiveNetworks(), kDefaultDetector,
                                             DefaultThreshold(kDefaultDetector)));
    }
    RunPipeline(path, std::move(detections), setting.threadsPerNetwork, options);
    return rows;
}

void PrintTable(const std::vector<Row>& rows) {
    std::printf(
        "\nfindings (of them on a face the export blurred)\n"
        "movie                  | frames checked | detail rule alone | now | faces let pass "
        "by the applied blur\n");
    for (const Row& row : rows) {
        std::printf("%-22s | %14d | %9d (%d) | %d (%d) | %d\n", row.movie.c_str(), row.frames,
                    row.before, row.beforeOnBlur, row.after, row.afterOnBlur, row.byAppliedBlur);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int every = argc > 1 ? std::max(0, std::atoi(argv[1])) : 0;
    std::vector<std::string> names(argv + std::min(argc, 2), argv + argc);
    if (names.empty()) {
        for (const auto& [name, make] : GroundTruthMakers()) {
            if (name != "FourKGroup") names.push_back(name);
        }
        for (const auto& [name, filter] : kMegamindCuts) names.push_back(name);
    }
    std::vector<Row> rows;
    for (const std::string& name : names) {
        if (kMegamindCuts.count(name) == 0 && GroundTruthMakers().count(name) == 0) {
            std::fprintf(stderr, "no movie %s\n", name.c_str());
            return 2;
        }
        for (Row& row : Measure(name, every)) rows.push_back(std::move(row));
    }
    PrintTable(rows);
    return 0;
}
