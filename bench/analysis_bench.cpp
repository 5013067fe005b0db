// Speed of the analysis on one movie: decoding alone, decoding plus the detector's
// network pass (the floor the analysis cannot beat), and the real analysis step
// ImagePanel::GoAhead on the main window; then the repaint's cost per frame.
//
//   veloram_analysis_bench MOVIE [BREAKDOWN_FRAMES=100] [DRAW_CALLS=200]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <wx/dcmemory.h>

#include "bench_support.h"
#include "bundle.h"
#include "encryption_key.h"
#include "face_detector.h"
#include "face_network.h"
#include "image_panel.h"
#include "utilities.h"
#include "veloram.h"

namespace {

const cv::Size kInputSize(500, 500);

double DecodeOnly(const std::string& movie, int* frames)
{
    cv::VideoCapture capture(movie, cv::CAP_FFMPEG);
    cv::Mat image;
    int count = 0;
    const double start = Now();
    while (capture.read(image)) {
        ++count;
    }
    const double seconds = Now() - start;
    *frames = count;
    return count / seconds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * (values.size() - 1))];
}

// Where a GoAhead's time goes: the same steps, each with its own clock.
void Breakdown(ImagePanel* panel, const std::string& movie, int frames)
{
    panel->OpenFile(wxString::FromUTF8(movie));
    Pump(50);
    double read = 0, size = 0, detect = 0, track = 0, refresh = 0;
    int done = 0;
    for (; done < frames; ++done) {
        const double t0 = Now();
        if (!panel->m_capture.Read(panel->m_image)) {
            break;
        }
        const double t1 = Now();
        panel->m_width = panel->m_image.cols;
        panel->m_height = panel->m_image.rows;
        panel->SetSize(wxSize(panel->m_width, panel->m_height));
        panel->SetSizeHints(panel->GetSize());
        const double t2 = Now();
        panel->m_faces.clear();
        panel->m_scores.clear();
        panel->DetectFaces(kInputSize);
        const double t3 = Now();
        NonMaximaSuppress(panel->m_faces, panel->m_scores);
        panel->m_tracker.Update(panel->m_frameCount, panel->m_faces, panel->m_scores);
        ++panel->m_frameCount;
        const double t4 = Now();
        panel->Refresh(true);
        const double t5 = Now();
        read += t1 - t0;
        size += t2 - t1;
        detect += t3 - t2;
        track += t4 - t3;
        refresh += t5 - t4;
        // Repaints are measured apart (Draw below); events are handled outside the clocks.
        wxTheApp->ProcessPendingEvents();
        while (wxTheApp->Pending()) {
            wxTheApp->Dispatch();
        }
    }
    if (done == 0) {
        return;
    }
    const double total = read + size + detect + track + refresh;
    const auto row = [&](const char* what, double seconds) {
        std::printf("  %-44s %8.3f ms  %5.1f %%\n", what, 1000 * seconds / done, 100 * seconds / total);
    };
    std::printf("Where a step's time goes (%d frames, ms per frame):\n", done);
    row("read (VideoCapture)", read);
    row("SetSize + SetSizeHints", size);
    row("detector (blob, network pass, filtering)", detect);
    row("suppression + tracker", track);
    row("Refresh(true)", refresh);
}

// One Draw on a memory DC, at the given picture size, with four tracks drawn.
void DrawCost(ImagePanel* panel, cv::Size size, int calls)
{
    cv::Mat picture;
    cv::resize(panel->m_logo.empty() ? cv::Mat(480, 480, CV_8UC3, cv::Scalar(90, 60, 30))
                                     : panel->m_logo,
               picture, size);
    panel->m_image = picture;
    panel->m_width = size.width;
    panel->m_height = size.height;
    panel->m_tracker.Reset();
    std::vector<Face> faces;
    std::vector<float> scores;
    for (int i = 0; i < 4; ++i) {
        const int w = size.width / 10;
        faces.push_back(Face{cv::Rect(size.width / 10 + i * size.width / 5, size.height / 3, w,
                                      w * 6 / 5)});
        scores.push_back(0.9f - 0.1f * i);
    }
    panel->m_tracker.Update(0, faces, scores);

    wxBitmap target(size.width, size.height, 24);
    wxMemoryDC dc(target);
    for (int i = 0; i < 5; ++i) {
        panel->Draw(dc);
    }
    std::vector<double> ms;
    for (int i = 0; i < calls; ++i) {
        const double start = Now();
        panel->Draw(dc);
        ms.push_back(1000 * (Now() - start));
    }
    std::printf("Draw %dx%d, 4 tracks: median %.2f ms, 90th percentile %.2f ms (%d calls)\n",
                size.width, size.height, Median(ms), Percentile(ms, 0.9), calls);
    Summary("Draw " + std::to_string(size.width) + "x" + std::to_string(size.height), Median(ms),
            "ms/call");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MOVIE [BREAKDOWN_FRAMES] [DRAW_CALLS]\n", argv[0]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string movie = argv[1];
    const int breakdownFrames = argc > 2 ? std::atoi(argv[2]) : 100;
    const int drawCalls = argc > 3 ? std::atoi(argv[3]) : 200;
    if (!StartToolkit(argv[0])) {
        return 1;
    }
    int failures = 0;
    {
        BoxAnswerer boxes;
        MainFrame* frame = MakeMainFrame();
        ImagePanel* panel = frame->m_imagePanel;
        if (!panel->HasDetector()) {
            std::fprintf(stderr, "the main window has no face detector\n");
            return 1;
        }
        std::printf("movie: %s\nload average at start: %.2f on %u cores\n", movie.c_str(),
                    LoadAverage(), std::thread::hardware_concurrency());

        int total = 0;
        const double decodeFps = DecodeOnly(movie, &total);
        std::printf("(a) decoding alone: %d frames, %.1f fps\n", total, decodeFps);
        if (total < 2) {
            std::fprintf(stderr, "the movie has too few frames\n");
            return 1;
        }

        // (b) and (c) take turns over short stretches of the movie, so a change in how
        // much the shared machine gives us falls on both alike. Frame 0 warms both up.
        cv::dnn::Net net = LoadFaceNetwork(GetBundleFilePath("rsrc", "dat"), GetEncryptionKey());
        cv::VideoCapture floorCapture(movie, cv::CAP_FFMPEG);
        cv::Mat image;
        floorCapture.read(image);
        net.setInput(MakeInputBlob(image, kInputSize), "");
        net.forward("");
        panel->OpenFile(wxString::FromUTF8(movie));

        constexpr int kStretch = 10;
        double floorSeconds = 0;
        double floorCpuSeconds = 0;
        DriveResult analysis;
        int floorFrames = 0;
        for (int begin = 1, turn = 0; begin < total; begin += kStretch, ++turn) {
            const int end = std::min(total, begin + kStretch);
            const auto runFloor = [&] {
                const double start = Now();
                const double cpuStart = CpuNow();
                for (int i = begin; i < end && floorCapture.read(image); ++i) {
                    net.setInput(MakeInputBlob(image, kInputSize), "");
                    net.forward("");
                    ++floorFrames;
                }
                floorSeconds += Now() - start;
                floorCpuSeconds += CpuNow() - cpuStart;
            };
            if (turn % 2 == 0) {
                runFloor();
            }
            const DriveResult part = DriveAnalysis(frame, end);
            analysis.frames += part.frames;
            analysis.stepSeconds += part.stepSeconds;
            analysis.stepCpuSeconds += part.stepCpuSeconds;
            analysis.wallSeconds += part.wallSeconds;
            if (turn % 2 == 1) {
                runFloor();
            }
        }
        // The movie's end: the last step finds no frame and closes the run.
        panel->GoAhead();

        const double floorFps = floorFrames / floorSeconds;
        const double stepFps = analysis.frames / analysis.stepSeconds;
        const double loopFps = analysis.frames / analysis.wallSeconds;
        std::printf("(b) decoding + detector network pass: %d frames, %.2f fps\n", floorFrames, floorFps);
        std::printf("(c) ImagePanel::GoAhead: %d frames, %.2f fps (%.1f ms per step)\n",
                    analysis.frames, stepFps, 1000 * analysis.stepSeconds / analysis.frames);
        std::printf("    with the event loop and repaints: %.2f fps (%.1f ms per frame)\n", loopFps,
                    1000 * analysis.wallSeconds / analysis.frames);
        std::printf("CPU per frame: (b) %.1f ms, (c) %.1f ms\n", 1000 * floorCpuSeconds / floorFrames,
                    1000 * analysis.stepCpuSeconds / analysis.frames);
        std::printf("c / b = %.3f (target >= 0.95); with repaints %.3f\n", stepFps / floorFps,
                    loopFps / floorFps);
        std::printf("tracks: %zu; load average at end: %.2f\n", panel->m_tracker.m_objects.size(),
                    LoadAverage());
        Summary("(a) decoding alone", decodeFps, "fps", "%.1f");
        Summary("(b) decoding + network pass", floorFps, "fps");
        Summary("(c) GoAhead", stepFps, "fps");
        Summary("(c') GoAhead with event loop + repaints", loopFps, "fps");
        Summary("c / b", stepFps / floorFps, "", "%.3f");
        Summary("c / b in CPU time per frame", floorCpuSeconds / floorFrames * analysis.frames /
                                                   analysis.stepCpuSeconds, "", "%.3f");
        Summary("c' / b", loopFps / floorFps, "", "%.3f");
        if (!panel->m_analysisComplete || analysis.frames != total - 1) {
            std::fprintf(stderr, "the analysis did not cover the movie (%d of %d frames)\n",
                         analysis.frames + 1, total);
            ++failures;
        }

        if (breakdownFrames > 0) {
            Breakdown(panel, movie, breakdownFrames);
        }
        if (drawCalls > 0) {
            DrawCost(panel, cv::Size(1280, 720), drawCalls);
            DrawCost(panel, cv::Size(1920, 1080), drawCalls);
        }
        failures += boxes.Unexpected({"Finish the process"});
        frame->Destroy();
        Pump(50);
    }
    StopToolkit();
    return failures == 0 ? 0 : 1;
}
