// File > Save on a movie analysed in the real window: its time against the movie's
// duration with the preview at the movie's speed and with it off, the encoder's
// settings, the saved picture's quality away from faces and its bitrate, and the whole
// program's peak memory. Prints figures; it is no test.
//
//   veloram_export_bench MOVIE
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "common/blur_margin.h"
#include "image_panel.h"
#include "common/memory_use.h"
#include "movie_reader.h"
#include "picture_timing.h"
#include "picture_writer.h"
#include "test_files.h"
#include "veloram.h"

namespace {

const char* const kPreviewDone = "Finish the pre-process and will save movie to HDD";

// A figure of /proc/self/status, such as "VmHWM:" (the peak resident size), in MiB.
long StatusMiB(const char* field) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kib = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0) kib = std::atol(line + length);
    }
    std::fclose(status);
    return kib < 0 ? -1 : kib / 1024;
}

// The saved picture's bitrate in Mbit/s, as ffprobe reads it.
double PictureMbits(const std::string& movie) {
    const std::string command =
        "ffprobe -v error -select_streams v:0 -show_entries stream=bit_rate "
        "-of csv=p=0 '" +
        movie + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    return read ? std::atof(line) / 1e6 : -1;
}

// Every track's box in the frame grown by the wide margin: all the blur may touch.
FacesInFrame TrackedFaces(const std::map<int, Centroid>& tracks) {
    return [&tracks](int frame, cv::Size picture) {
        std::vector<cv::Rect> boxes;
        for (const auto& [id, track] : tracks) {
            const auto entry = track.Faces().find(frame);
            if (entry != track.Faces().end())
                boxes.push_back(WithMargin(entry->second.rect, BlurMargin::Wide, picture));
        }
        return boxes;
    };
}

}  // namespace

int main(int argc, char** argv) {
    ReturnBigBuffersToTheSystem();  // as the window does
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MOVIE\n", argv[0]);
        return 2;
    }
    const std::string movie = argv[1];
    // A private temporary folder for the outputs, the save's scratch files too.
    const TemporaryFolder temporary("veloram-export-bench-");
    const std::string folder = temporary.path().string();
    setenv("TMPDIR", folder.c_str(), 1);
    if (!StartToolkit(argv[0])) {
        return 1;
    }
    int failures = 0;
    {
        BoxAnswerer boxes;
        MainFrame* frame = MakeMainFrame();
        ImagePanel* panel = frame->Picture();
        std::printf("movie: %s\nload average at start: %.2f\n", movie.c_str(), LoadAverage());

        frame->OpenMovie(wxString::FromUTF8(movie));  // as File > Open does
        const DriveResult analysis = DriveAnalysis(frame, 1 << 30);
        if (!frame->GetSession().View().Complete()) {
            std::fprintf(stderr, "the analysis did not finish\n");
            return 1;
        }
        const int frames = frame->GetSession().View().FrameIndex();
        const PictureTiming timing = ReadPictureTiming(movie);
        const FrameTime last = timing.Frame(frames - 1);
        const double duration =
            static_cast<double>(last.pts + last.duration - timing.Frame(0).pts) *
            timing.timeBaseNum / timing.timeBaseDen;
        std::printf("analysed %d frames of %dx%d (%zu tracks) in %.0f s\n", frames,
                    frame->EditSession().Edit().Frame().cols,
                    frame->EditSession().Edit().Frame().rows,
                    frame->EditSession().Edit().Tracks().size(), analysis.wallSeconds);
        std::printf("memory after the analysis: %ld MiB resident, peak %ld MiB\n",
                    StatusMiB("VmRSS:"), StatusMiB("VmHWM:"));
        const cv::Size picture =
            frame->EditSession().Edit().Frame().size();  // the panel may show it scaled
        const EncoderSettings encoder = ChooseEncoderSettings(picture.width, picture.height);
        std::printf(
            "encoder: x264 preset %s, CRF %d, %d threads%s, look-ahead %d, B-frames %s\n",
            encoder.preset.c_str(), encoder.crf, encoder.threads,
            encoder.slicedThreads ? " (sliced)" : "", encoder.lookahead,
            encoder.bframes < 0 ? "as the preset" : std::to_string(encoder.bframes).c_str());
        std::printf("movie: %d frames = %.2f s\n", frames, duration);

        for (const bool paced : {true, false}) {
            frame->GetMenuBar()->Check(ID_MENU_OPTION_PREVIEW_SPEED, paced);
            const std::string output = folder + (paced ? "/paced.mp4" : "/unpaced.mp4");
            const double start = Now();
            const double cpuStart = CpuNow();
            frame->SaveMovie(wxString::FromUTF8(output));
            const double save = Now() - start;
            const double cpu = CpuNow() - cpuStart;
            struct stat written {};
            if (!frame->GetStatusBar()->GetStatusText().StartsWith("Saved to") ||
                stat(output.c_str(), &written) != 0 || written.st_size == 0) {
                std::fprintf(stderr, "the save wrote no movie\n");
                return 1;
            }
            const char* how = paced ? "preview at movie speed" : "preview as fast as it goes";
            if (paced) {
                // The first save's peak is the program's: the second one only reuses its pages.
                std::printf("memory after File > Save: peak %ld MiB\n", StatusMiB("VmHWM:"));
                Summary("peak memory of the whole program after File > Save", StatusMiB("VmHWM:"),
                        "MiB", "%.0f");
            }
            std::printf("File > Save, %s: %.2f s = %.3f x the movie's duration (CPU %.2f s)\n", how,
                        save, save / duration, cpu);
            Summary(std::string("Save / movie duration, ") + how, save / duration, "", "%.3f");
            if (paced) {
                const double psnr = PsnrAwayFromFaces(
                    movie, output, TrackedFaces(frame->EditSession().Edit().Tracks()));
                const double mbits = PictureMbits(output);
                std::printf("saved picture: PSNR away from faces %.2f dB, %.2f Mbit/s\n", psnr,
                            mbits);
                Summary("PSNR of the saved picture away from faces", psnr, "dB");
                Summary("bitrate of the saved picture", mbits, "Mbit/s");
            }
        }
        std::printf("load average at end: %.2f\n", LoadAverage());
        failures += boxes.Unexpected({"Finish the process", kPreviewDone});
        frame->Destroy();
        Pump(50);
    }
    StopToolkit();
    return failures == 0 ? 0 : 1;
}
