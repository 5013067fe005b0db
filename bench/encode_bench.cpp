// The export's picture encoding: for each x264 preset at the export's constant quality,
// the quality away from faces (PSNR against the decoded source), the bitrate and the
// time; then the peak memory of whole exports (read, blur, encode, remux) with the
// chosen settings and with x264's defaults. Prints figures; it is no test.
//
//   veloram_encode_bench [--presets p1,p2,...] [--memory MOVIE] MOVIE...
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "bench_common.h"
#include "save/blur_mask.h"
#include "movie_reader.h"
#include "multiplex.h"
#include "picture_timing.h"
#include "picture_writer.h"
#include "scratch_file.h"

namespace {

// Where the bench pretends faces are: two boxes, blurred like the export's.
std::vector<cv::Rect> Faces(cv::Size size) {
    // The fractions keep both boxes inside the picture and apart from each other at usual movie
    // sizes. At 1920x1080 they are 320x360 at (240, 270) and 240x270 at (1200, 360). PresetTable
    // leaves these same boxes out of its PSNR, so blurring and measuring must go on sharing this
    // function.
    return {cv::Rect(size.width / 8, size.height / 4, size.width / 6, size.height / 3),
            cv::Rect(size.width * 5 / 8, size.height / 3, size.width / 8, size.height / 4)};
}

// Changes the frame in place. The target is a view of the frame's own pixels, so the blur reads
// from a clone; without it, source and target would be the same memory.
void BlurFaces(cv::Mat& frame) {
    for (const cv::Rect& face : Faces(frame.size())) {
        cv::Mat source = frame(face).clone();
        cv::Mat target = frame(face);
        DoBlur(source, target);
    }
}

// What one encode cost and produced; PresetTable turns these totals into per-frame and per-second
// figures.
struct Encoded {
    double seconds = 0;  // in PictureWriter::Write and Finish only
    double cpuSeconds = 0;
    double fileBytes = 0;
    int frames = 0;
    double movieSeconds = 0;
};

// Encodes the blurred source picture with settings into picture (a scratch file).
Encoded Encode(const std::string& movie, const std::string& picture,
               const EncoderSettings& settings) {
    const PictureTiming timing = ReadPictureTiming(movie);
    // Read upright as the export and the comparison read it.
    MovieReader capture;
    capture.Open(movie);
    PictureWriter writer(picture, timing, settings);
    Encoded result;
    cv::Mat frame;
    // The counter is both the index of the frame's time and, once the loop ends, the number of
    // frames written. It grows only after a write, so the last frame is at frames - 1.
    for (; capture.Read(frame); ++result.frames) {
        BlurFaces(frame);
        // The clocks start after the read and the blur, so neither counts as encoding.
        const double start = Now(), cpuStart = CpuNow();
        writer.Write(frame, timing.Frame(result.frames));
        result.seconds += Now() - start;
        result.cpuSeconds += CpuNow() - cpuStart;
    }
    // Finishing is timed as well: an encoder with look-ahead holds frames back, and their cost
    // would otherwise be missing from the total.
    const double start = Now(), cpuStart = CpuNow();
    writer.Finish();
    result.seconds += Now() - start;
    result.cpuSeconds += CpuNow() - cpuStart;
    // The size is taken only after Finish, when the picture file is complete.
    struct stat info {};
    stat(picture.c_str(), &info);
    result.fileBytes = static_cast<double>(info.st_size);
    const FrameTime last = timing.Frame(result.frames - 1);
    // From the first frame's start to the last one's end, in time-base units, then seconds. With a
    // time base of 1/25 and 50 frames of duration 1 from pts 0: (49 + 1 - 0) * 1 / 25 = 2 s. The
    // cast keeps the division from dropping the fraction.
    result.movieSeconds = (last.pts + last.duration - timing.Frame(0).pts) *
                          static_cast<double>(timing.timeBaseNum) / timing.timeBaseDen;
    return result;
}

void PresetTable(const std::string& movie, const std::vector<std::string>& presets) {
    cv::VideoCapture probe(movie, cv::CAP_FFMPEG);
    const int width = static_cast<int>(probe.get(cv::CAP_PROP_FRAME_WIDTH));
    const int height = static_cast<int>(probe.get(cv::CAP_PROP_FRAME_HEIGHT));
    probe.release();
    struct stat info {};
    stat(movie.c_str(), &info);
    std::printf("\n%s: %dx%d, source file %.1f MB\n", movie.c_str(), width, height,
                info.st_size / 1e6);
    std::printf("  %-10s %4s %10s %8s %12s %12s %11s\n", "preset", "crf", "PSNR (dB)", "Mbit/s",
                "wall ms/f", "CPU ms/f", "x realtime");
    // Each preset as it comes, then the export's own settings.
    std::vector<std::pair<std::string, EncoderSettings>> rows;
    for (const std::string& preset : presets) {
        // Everything but the preset and the tuning stays as chosen for this size, so the rows
        // differ by preset alone.
        EncoderSettings settings = ChooseEncoderSettings(width, height);
        settings.preset = preset;
        settings.tuning.clear();
        rows.emplace_back(preset, settings);
    }
    rows.emplace_back("chosen", ChooseEncoderSettings(width, height));
    for (const auto& [name, settings] : rows) {
        // One scratch file per row, in scope until the PSNR has been read from it.
        const ScratchFile picture;
        const Encoded result = Encode(movie, picture.Path(), settings);
        const double psnr = PsnrAwayFromFaces(movie, picture.Path(),
                                              [](int, cv::Size size) { return Faces(size); });
        // A 5,000,000-byte file lasting 10 s gives 4 Mbit/s. Fifty frames encoded in 0.5 s, for 2
        // s of movie, give 10 ms a frame and 4 times realtime.
        std::printf("  %-10s %4d %10.2f %8.2f %12.1f %12.1f %11.2f\n", name.c_str(), settings.crf,
                    psnr, result.fileBytes * 8 / result.movieSeconds / 1e6,
                    1000 * result.seconds / result.frames, 1000 * result.cpuSeconds / result.frames,
                    result.movieSeconds / result.seconds);
    }
}

// A whole export in a child process, for its own peak memory (ru_maxrss).
double ExportPeakMiB(const std::string& movie, const EncoderSettings& settings) {
    // The peak is a high-water mark that never falls within a process, so each export needs a
    // process of its own.
    const pid_t child = fork();
    if (child == 0) {
        const PictureTiming timing = ReadPictureTiming(movie);
        cv::VideoCapture capture(movie, cv::CAP_FFMPEG);
        const ScratchFile picture;
        {
            // The inner block ends the writer and its frame before the remux opens the finished
            // picture.
            PictureWriter writer(picture.Path(), timing, settings);
            cv::Mat frame;
            for (int i = 0; capture.read(frame); ++i) {
                BlurFaces(frame);
                writer.Write(frame, timing.Frame(i));
            }
            writer.Finish();
        }
        {
            const ScratchFile output;
            AVMultiplex(movie.c_str(), picture.Path().c_str(), output.Path().c_str());
        }
        // Leaves without flushing the stdio buffers copied from the parent, which could print its
        // text twice.
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    // A failed fork, a failed wait, a crash or a non-zero exit all give -1, which the caller
    // prints as the figure.
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    // Linux reports ru_maxrss in KiB: 204800 becomes 200 MiB.
    return usage.ru_maxrss / 1024.0;
}

// Empty items are dropped: "fast,,medium," gives two presets. An empty list gives none, which
// leaves just the "chosen" row in the table.
std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> items;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) items.push_back(item);
    return items;
}

}  // namespace

int main(int argc, char** argv) {
    // Line buffering sends each finished line out at once, even into a pipe, so none is pending
    // when ExportPeakMiB forks.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<std::string> presets = {"ultrafast", "superfast", "veryfast",
                                        "faster",    "fast",      "medium"};
    std::vector<std::string> movies, memoryMovies;
    // A later --presets replaces the list, while each --memory adds a movie.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--presets") && i + 1 < argc)
            presets = Split(argv[++i]);
        else if (!std::strcmp(argv[i], "--memory") && i + 1 < argc)
            memoryMovies.push_back(argv[++i]);
        else
            movies.push_back(argv[i]);
    }
    if (movies.empty() && memoryMovies.empty()) {
        std::fprintf(stderr, "usage: %s [--presets p1,p2,...] [--memory MOVIE] MOVIE...\n",
                     argv[0]);
        return 2;
    }
    const EncoderSettings chosen;
    std::printf("constant quality crf %d; the export's preset: %s, with %s\n", chosen.crf,
                chosen.preset.c_str(), chosen.tuning.c_str());
    for (const std::string& movie : movies) PresetTable(movie, presets);

    for (const std::string& movie : memoryMovies) {
        cv::VideoCapture probe(movie, cv::CAP_FFMPEG);
        const int width = static_cast<int>(probe.get(cv::CAP_PROP_FRAME_WIDTH));
        const int height = static_cast<int>(probe.get(cv::CAP_PROP_FRAME_HEIGHT));
        probe.release();
        const EncoderSettings settings = ChooseEncoderSettings(width, height);
        // A copy, so the two exports differ only in look-ahead and threads.
        EncoderSettings defaults = settings;
        defaults.lookahead = 40;
        defaults.threads = 0;  // x264's own choice: 1.5 threads a core
        std::printf("\n%s: %dx%d, peak memory of a whole export (read, blur, encode, remux)\n",
                    movie.c_str(), width, height);
        // The export runs while the arguments are evaluated, so the line appears once it has
        // ended.
        std::printf("  chosen (%s, %d threads, look-ahead %d): %.0f MiB\n", settings.preset.c_str(),
                    settings.threads, settings.lookahead, ExportPeakMiB(movie, settings));
        std::printf("  x264's defaults (%s, auto threads, look-ahead 40): %.0f MiB\n",
                    defaults.preset.c_str(), ExportPeakMiB(movie, defaults));
    }
    return 0;
}
