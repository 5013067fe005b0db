// How long File > Save takes against the movie's own duration (its preview is paced at
// the movie's rate), and the remux's share of it.
//
//   veloram_export_bench MOVIE
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "bench_support.h"
#include "export_pass.h"
#include "image_panel.h"
#include "multiplex.h"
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

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Where an exported frame's time goes: Preview's steps again, each with its own clock,
// writing to a throwaway movie.
void Breakdown(ImagePanel* panel, const std::string& movie, const std::string& output, int frames)
{
    cv::VideoCapture capture(movie, cv::CAP_FFMPEG);
    cv::VideoWriter writer(output, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('h', '2', '6', '4'),
                           ExportFrameRate(panel->m_fps), cv::Size(panel->m_width, panel->m_height), true);
    const cv::Size previewSize = PreviewSize(panel->m_width, panel->m_height);
    const int waitMs = PreviewWaitMs(panel->m_fps);
    double read = 0, blur = 0, write = 0, shrink = 0, show = 0, wait = 0;
    cv::Mat frame;
    int done = 0;
    for (; done < frames && done < panel->m_frameCount; ++done) {
        const double t0 = Now();
        capture.read(frame);
        if (frame.empty()) {
            break;
        }
        const double t1 = Now();
        BlurTracksInFrame(frame, done, panel->m_tracker.m_objects, panel->m_blurMargin);
        const double t2 = Now();
        writer.write(frame);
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
    writer.release();
    const double flush = Now() - flushStart;
    if (done == 0) {
        return;
    }
    const auto row = [&](const char* what, double seconds) {
        std::printf("  %-36s %8.2f ms\n", what, 1000 * seconds / done);
    };
    std::printf("Where an exported frame's time goes (%d frames, ms per frame):\n", done);
    row("read", read);
    row("blur the masked faces", blur);
    row("encode (VideoWriter::write)", write);
    row("shrink for the preview", shrink);
    row("imshow", show);
    std::printf("  %-36s %8.2f ms (asked for %d ms)\n", "waitKey", 1000 * wait / done, waitMs);
    std::printf("  then closing the windows and flushing the encoder: %.2f s\n", flush);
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
    // The save writes its temporary movie in the temporary folder; a private one lets
    // the remux be timed again on that very file.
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
        if (!panel->m_analysisComplete) {
            std::fprintf(stderr, "the analysis did not finish\n");
            return 1;
        }
        const int frames = panel->m_frameCount;
        const double fps = ExportFrameRate(panel->m_fps);
        const double duration = frames / fps;
        std::printf("analysed %d frames (%zu tracks) in %.0f s\n", frames,
                    panel->m_tracker.m_objects.size(), analysis.wallSeconds);

        const std::string output = folder + "/exported.mp4";
        const double start = Now();
        panel->SaveFile(wxString::FromUTF8(output));
        const double end = Now();
        const double previewDone = boxes.TimeOf(kPreviewDone);
        struct stat written {};
        if (previewDone < 0 || stat(output.c_str(), &written) != 0 || written.st_size == 0) {
            std::fprintf(stderr, "the save wrote no movie\n");
            return 1;
        }

        std::string temporary;
        for (const std::string& name : FilesIn(folder)) {
            if (EndsWith(name, ".mp4") && name != "exported.mp4") {
                temporary = folder + "/" + name;
            }
        }
        double remux = -1;
        if (!temporary.empty()) {
            const std::string again = folder + "/remuxed-again.mp4";
            const double remuxStart = Now();
            AVMultiplex(movie.c_str(), temporary.c_str(), again.c_str());
            remux = Now() - remuxStart;
        } else {
            std::fprintf(stderr, "the save left no temporary movie to remux again\n");
            ++failures;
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
        std::printf("  remux alone (AVMultiplex on the temporary movie): %.2f s = %.1f %% of the save\n",
                    remux, 100 * remux / save);
        Breakdown(panel, movie, folder + "/breakdown.mp4", 100);
        std::printf("load average at end: %.2f\n", LoadAverage());
        Summary("SaveFile / movie duration", save / duration, "", "%.3f");
        Summary("remux share of SaveFile", 100 * remux / save, "%", "%.1f");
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
