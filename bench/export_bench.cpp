// How long File > Save takes against the movie's own duration (its preview is paced at
// the movie's rate), where an exported frame's time goes, and the remux's share.
//
//   veloram_export_bench MOVIE
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "bench_support.h"
#include "export_pass.h"
#include "image_panel.h"
#include "multiplex.h"
#include "picture_timing.h"
#include "picture_writer.h"
#include "scratch_file.h"
#include "veloram.h"

namespace {

const char* const kPreviewDone = "Finish the pre-process and will save movie to HDD";

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    return names;
}

// Where an exported frame's time goes: Preview's steps again, each with its own clock,
// writing to a throwaway picture; then the remux of that picture with the whole sound.
// Returns the remux's seconds.
// A figure of /proc/self/status, such as "VmHWM:" (the peak resident size), in MiB.
long StatusMiB(const char* field)
{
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

double Breakdown(ImagePanel* panel, const std::string& movie, const std::string& output, int frames)
{
    cv::VideoCapture capture(movie, cv::CAP_FFMPEG);
    const PictureTiming timing = ReadPictureTiming(movie);
    const ScratchFile picture;
    PictureWriter writer(picture.Path(), timing);
    const cv::Size previewSize = PreviewSize(panel->m_width, panel->m_height);
    const int waitMs = PreviewWaitMs(panel->m_fps);
    double read = 0, blur = 0, write = 0, shrink = 0, show = 0, wait = 0;
    cv::Mat frame;
    int done = 0;
    for (; done < frames && done < panel->FramesAnalysed(); ++done) {
        const double t0 = Now();
        capture.read(frame);
        if (frame.empty()) {
            break;
        }
        const double t1 = Now();
        BlurTracksInFrame(frame, done, panel->m_analysis.Tracker().m_objects, panel->m_blurMargin);
        const double t2 = Now();
        writer.Write(frame, timing.Frame(done));
        const double t3 = Now();
        cv::resize(frame, frame, previewSize, 0, 0, cv::INTER_LINEAR);
        const double t4 = Now();
        cv::imshow("Preview", frame);
        const double t5 = Now();
        cv::waitKey(waitMs);
        const double t6 = Now();
        read += t1 - t0;
        blur += t2 - t1;
        write += t3 - t2;
        shrink += t4 - t3;
        show += t5 - t4;
        wait += t6 - t5;
    }
    const double flushStart = Now();
    cv::destroyAllWindows();
    cv::waitKey(1);
    writer.Finish();
    const double flush = Now() - flushStart;
    if (done == 0) {
        return -1;
    }
    const double remuxStart = Now();
    AVMultiplex(movie.c_str(), picture.Path().c_str(), output.c_str());
    const double remux = Now() - remuxStart;
    const auto row = [&](const char* what, double seconds) {
        std::printf("  %-36s %8.2f ms\n", what, 1000 * seconds / done);
    };
    std::printf("Where an exported frame's time goes (%d frames, ms per frame):\n", done);
    row("read", read);
    row("blur the masked faces", blur);
    row("encode (PictureWriter::Write)", write);
    row("shrink for the preview", shrink);
    row("imshow", show);
    std::printf("  %-36s %8.2f ms (asked for %d ms)\n", "waitKey", 1000 * wait / done, waitMs);
    std::printf("  then closing the windows and flushing the encoder: %.2f s\n", flush);
    std::printf("  remux of that picture with the whole sound: %.2f s\n", remux);
    return remux;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MOVIE\n", argv[0]);
        return 2;
    }
    const std::string movie = argv[1];
    // A private temporary folder, emptied at the end, for the outputs.
    char pattern[] = "/tmp/veloram-export-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = made;
    setenv("TMPDIR", folder.c_str(), 1);
    if (!StartToolkit(argv[0])) {
        return 1;
    }
    int failures = 0;
    {
        BoxAnswerer boxes;
        MainFrame* frame = MakeMainFrame();
        ImagePanel* panel = frame->m_imagePanel;
        std::printf("movie: %s\nload average at start: %.2f\n", movie.c_str(), LoadAverage());

        panel->OpenFile(wxString::FromUTF8(movie));
        const DriveResult analysis = DriveAnalysis(frame, 1 << 30);
        if (!panel->AnalysisComplete()) {
            std::fprintf(stderr, "the analysis did not finish\n");
            return 1;
        }
        const int frames = panel->FramesAnalysed();
        const double fps = ExportFrameRate(panel->m_fps);
        const double duration = frames / fps;
        std::printf("analysed %d frames (%zu tracks) in %.0f s\n", frames,
                    panel->m_analysis.Tracker().m_objects.size(), analysis.wallSeconds);
        std::printf("memory after the analysis: %ld MiB resident, peak %ld MiB\n",
                    StatusMiB("VmRSS:"), StatusMiB("VmHWM:"));

        const std::string output = folder + "/exported.mp4";
        const double start = Now();
        panel->SaveFile(wxString::FromUTF8(output));
        const double end = Now();
        std::printf("memory after File > Save: peak %ld MiB\n", StatusMiB("VmHWM:"));
        const double previewDone = boxes.TimeOf(kPreviewDone);
        struct stat written {};
        if (previewDone < 0 || stat(output.c_str(), &written) != 0 || written.st_size == 0) {
            std::fprintf(stderr, "the save wrote no movie\n");
            return 1;
        }

        const double save = end - start;
        const double preview = previewDone - start;
        const int waitMs = PreviewWaitMs(panel->m_fps);
        std::printf("movie: %d frames at %.3f fps = %.2f s\n", frames, fps, duration);
        std::printf("SaveFile: %.2f s = %.3f x the movie's duration\n", save, save / duration);
        std::printf("  preview and encode loop: %.2f s (%.3f x); per frame %.1f ms, of which the "
                    "pacing wait is %d ms\n",
                    preview, preview / duration, 1000 * preview / frames, waitMs);
        std::printf("  after the loop (box, windows, encoder flush, remux): %.2f s\n", end - previewDone);
        const double remux = Breakdown(panel, movie, folder + "/breakdown.mp4", 100);
        std::printf("load average at end: %.2f\n", LoadAverage());
        Summary("SaveFile / movie duration", save / duration, "", "%.3f");
        Summary("remux (100-frame picture, whole sound) / SaveFile", 100 * remux / save, "%", "%.1f");
        Summary("export work per frame beyond the pacing wait", 1000 * preview / frames - waitMs,
                "ms");
        failures += boxes.Unexpected({"Finish the process", kPreviewDone});
        frame->Destroy();
        Pump(50);
    }
    StopToolkit();
    for (const std::string& name : FilesIn(folder)) {
        std::remove((folder + "/" + name).c_str());
    }
    rmdir(folder.c_str());
    return failures == 0 ? 0 : 1;
}
