// Peak memory of an analysis, and what grows per analysed frame: only the tracks'
// histories should.
//
//   veloram_memory_bench gui MOVIE FRAMES [RECORD_FILE]
//       the real main window analyses FRAMES frames (detector, suppression, tracker,
//       repaints); RECORD_FILE receives every frame's detections.
//   veloram_memory_bench replay MOVIE FRAMES RECORD_FILE
//       reads FRAMES frames and runs suppression and tracker on the recorded
//       detections of frame (index modulo the recorded count): the analysis without
//       the network, for movies that repeat the recorded stretch exactly.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/videoio.hpp>

#include "bench_support.h"
#include "track/centroid_tracker.h"
#include "image_panel.h"
#include "common/memory_use.h"
#include "common/utilities.h"
#include "veloram.h"

namespace {

// A history entry is one std::map node: the tree's links and colour (32 bytes on
// 64-bit libstdc++) before the value, and malloc's header and 16-byte rounding after.
constexpr std::size_t kMapLinks = 32;
// Heap bytes one map node takes for a value of this size. A value of 44 bytes makes a node of 76,
// padded to 80 for alignment; with the 8-byte header that is 88, rounded up to a chunk of 96.
constexpr std::size_t AllocatedNode(std::size_t value) {
    const std::size_t node = (kMapLinks + value + 7) / 8 * 8;
    const std::size_t chunk = (node + 8 + 15) / 16 * 16;
    return chunk < 32 ? 32 : chunk;
}
constexpr std::size_t kHistoryEntryBytes = AllocatedNode(sizeof(std::pair<const int, Face>));
// The track's own node only; the faces it holds are counted apart, as history entries.
constexpr std::size_t kTrackBytes = AllocatedNode(sizeof(std::pair<const int, Centroid>));

struct Checkpoint {
    int frame = 0;
    MemorySample memory;
    std::size_t tracks = 0;
    std::size_t entries = 0;
};

// Counts the entries by walking every track, so it is meant for the few checkpoints and not for
// each frame.
Checkpoint Take(int frame, const CentroidTracker& tracker) {
    Checkpoint point;
    point.frame = frame;
    point.memory = SampleMemory();
    point.tracks = tracker.Tracks().size();
    for (const auto& [id, track] : tracker.Tracks()) {
        point.entries += track.Faces().size();
    }
    return point;
}

// Frames at which memory is sampled: a warm-up point, then evenly to the end.
std::vector<int> CheckpointFrames(int frames) {
    // For 1000 frames this gives 100, 325, 550, 775 and 1000. The last is exactly the frame count,
    // and from the 20 frames main() asks for, the values strictly rise, which the callers need
    // because they wait for one checkpoint at a time.
    const int warm = std::min(frames / 10, 1000);
    std::vector<int> at{warm};
    for (int k = 1; k <= 4; ++k) {
        at.push_back(warm + (frames - warm) * k / 4);
    }
    return at;
}

// Needs at least two points at different frames, since the growth is divided by the frames between
// them. Both callers report only after every checkpoint was reached.
void Report(const std::string& path, const std::vector<Checkpoint>& points) {
    // Per stretch: the heap's growth per frame, and what is left of it once the new
    // history entries and track records are taken out.
    std::printf("%8s %12s %10s %8s %10s %14s %14s\n", "frame", "heap bytes", "VmRSS kB", "tracks",
                "entries", "heap B/frame", "other B/frame");
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Checkpoint& p = points[i];
        std::printf("%8d %12zu %10ld %8zu %10zu", p.frame, p.memory.heapBytes, p.memory.rssKb,
                    p.tracks, p.entries);
        if (i > 0) {
            const Checkpoint& q = points[i - 1];
            const double frames = p.frame - q.frame;
            // The sizes are unsigned and the heap may shrink between two points, so the
            // subtraction is done in double, where it can go negative instead of wrapping round.
            const double heap =
                (static_cast<double>(p.memory.heapBytes) - q.memory.heapBytes) / frames;
            const double known =
                ((static_cast<double>(p.entries) - q.entries) * kHistoryEntryBytes +
                 (static_cast<double>(p.tracks) - q.tracks) * kTrackBytes) /
                frames;
            std::printf(" %14.1f %14.1f", heap, heap - known);
        }
        std::printf("\n");
    }
    // The totals run from the warm-up point to the end, so what is allocated once at the start
    // stays out of the growth. The peaks below cover the whole process, warm-up included.
    const Checkpoint& first = points.front();
    const Checkpoint& last = points.back();
    const double frames = last.frame - first.frame;
    const double heap =
        (static_cast<double>(last.memory.heapBytes) - first.memory.heapBytes) / frames;
    const double rss = 1024.0 * (last.memory.rssKb - first.memory.rssKb) / frames;
    const double histories =
        (static_cast<double>(last.entries) - first.entries) * kHistoryEntryBytes / frames;
    const double tracks = (static_cast<double>(last.tracks) - first.tracks) * kTrackBytes / frames;
    std::printf("peak: ru_maxrss %.1f MiB, VmHWM %.1f MiB\n", last.memory.maxRssKb / 1024.0,
                last.memory.hwmKb / 1024.0);
    std::printf("growth per analysed frame (frames %d to %d):\n", first.frame, last.frame);
    std::printf("  heap in use            %9.1f B/frame\n", heap);
    std::printf("  VmRSS                  %9.1f B/frame\n", rss);
    std::printf(
        "  track histories        %9.1f B/frame  (%.2f entries/frame x %zu B: "
        "sizeof(pair<const int, Face>) = %zu + map links + malloc overhead)\n",
        histories, (static_cast<double>(last.entries) - first.entries) / frames, kHistoryEntryBytes,
        sizeof(std::pair<const int, Face>));
    std::printf("  track records          %9.1f B/frame  (%zu new tracks x %zu B)\n", tracks,
                last.tracks - first.tracks, kTrackBytes);
    std::printf("  everything else        %9.1f B/frame\n", heap - histories - tracks);
    // A heap that did not grow leaves nothing to divide by and is shown as 100 %. The share can
    // also pass 100 when the rest of the heap shrank.
    std::printf("  histories' share of the heap growth: %.0f %%\n",
                heap > 0 ? 100 * (histories + tracks) / heap : 100.0);
    const std::string name = path + " (" + std::to_string(last.frame) + " frames)";
    Summary("peak VmHWM, " + name, last.memory.hwmKb / 1024.0, "MiB", "%.1f");
    Summary("heap growth, " + name, heap, "B/frame", "%.1f");
    Summary("of which track histories + records, " + name, histories + tracks, "B/frame", "%.1f");
}

int RunWindow(const std::string& movie, int frames, const char* recordPath) {
    if (!StartToolkit("veloram_memory_bench")) {
        return 1;
    }
    int failures = 0;
    {
        BoxAnswerer boxes;
        MainFrame* frame = MakeMainFrame();
        ImagePanel* panel = frame->Picture();
        FILE* record = recordPath ? std::fopen(recordPath, "w") : nullptr;
        const auto write = [&] {
            if (!record) {
                return;
            }
            // The panel keeps the step's detections after suppression; suppressing
            // them again changes nothing, so a replay gives the tracker the same input.
            std::fprintf(record, "%d", frame->GetSession().View().FrameIndex() - 1);
            for (const Detection& face : frame->EditSession().Edit().Detections()) {
                const cv::Rect& r = face.box;
                // Nine significant digits bring a float back exactly, so the replay's confidences
                // equal the recorded ones.
                std::fprintf(record, " %d %d %d %d %.9g", r.x, r.y, r.width, r.height,
                             face.confidence);
            }
            // A frame without detections still gets its line; skipping it would shift all later
            // frames in the replay.
            std::fprintf(record, "\n");
        };
        frame->OpenMovie(wxString::FromUTF8(movie));  // as File > Open does
        // Opening the movie already gives the first frame's detections, before any step. They must
        // be written here, or the recording would start one frame late.
        write();
        // Repaints of the first frame with no analysis, paced like it: what the
        // toolkit's own repaint machinery takes before it settles, kept apart from
        // the analysis's growth below.
        constexpr int kRepaints = 2000;
        constexpr int kStretch = 500;
        std::printf("repaints alone (no analysis), heap growth per repaint:");
        MemorySample mark = SampleMemory();
        int repaints = 0;
        // The figure is printed before the test for the end, so all four stretches of 500 appear,
        // the last at repaint 2000. With 30 ms of sleep each, this takes at least a minute.
        RunIdleLoop(frame, [&] {
            if (repaints > 0 && repaints % kStretch == 0) {
                const MemorySample now = SampleMemory();
                std::printf(" %.1f",
                            (static_cast<double>(now.heapBytes) - mark.heapBytes) / kStretch);
                mark = now;
            }
            if (repaints == kRepaints) {
                return false;
            }
            panel->Refresh(true);
            wxMilliSleep(30);
            ++repaints;
            return true;
        });
        std::printf(" B (per stretch of %d)\n", kStretch);
        std::vector<Checkpoint> points;
        const std::vector<int> at = CheckpointFrames(frames);
        std::size_t next = 0;
        // Runs after each analysed frame. The checkpoints rise, so one cursor is enough, but each
        // must be met exactly: a missed one would hold back all later ones, and the count of
        // points below would then fail the run.
        const auto step = [&] {
            write();
            if (next < at.size() && frame->GetSession().View().FrameIndex() == at[next]) {
                points.push_back(Take(frame->GetSession().View().FrameIndex(),
                                      frame->EditSession().Edit().Tracker()));
                ++next;
            }
        };
        const DriveResult run = DriveAnalysis(frame, frames, step);
        if (record) {
            std::fclose(record);
        }
        // The frame that came with opening the movie is in the count but not in the rate, as it
        // was handled before the timed drive.
        std::printf("%s: %d frames through the main window in %.0f s (%.2f fps)\n", movie.c_str(),
                    run.frames + 1, run.wallSeconds, run.frames / run.wallSeconds);
        // A short movie would leave the last checkpoints out and the growth would cover the wrong
        // stretch, so no report is made.
        if (frame->GetSession().View().FrameIndex() != frames || points.size() != at.size()) {
            std::fprintf(stderr, "the movie ended after %d frames\n",
                         frame->GetSession().View().FrameIndex());
            ++failures;
        } else {
            Report("window", points);
        }
        failures += boxes.Unexpected({});
        // wxWidgets deletes a destroyed top-level window later, from its event loop, so events are
        // pumped before the toolkit stops. The enclosing block also ends the box answerer's life
        // before then.
        frame->Destroy();
        Pump(50);
    }
    StopToolkit();
    return failures == 0 ? 0 : 1;
}

int RunReplay(const std::string& movie, int frames, const char* recordPath) {
    std::vector<std::vector<Detection>> recordedFaces;
    std::ifstream record(recordPath);
    // Each line is a frame: its number, then five fields per face. Reading stops at the first
    // incomplete face, and a line with the number alone gives an empty list, which still holds
    // that frame's place.
    for (std::string line; std::getline(record, line);) {
        std::istringstream fields(line);
        int index = 0;
        fields >> index;
        recordedFaces.emplace_back();
        cv::Rect r;
        float score = 0;
        while (fields >> r.x >> r.y >> r.width >> r.height >> score) {
            recordedFaces.back().push_back(Detection{r, score});
        }
    }
    // An empty recording must stop here, because the loop below takes the frame number modulo its
    // length.
    if (recordedFaces.empty()) {
        std::fprintf(stderr, "no recorded detections in %s\n", recordPath);
        return 1;
    }

    cv::VideoCapture capture(movie, cv::CAP_FFMPEG);
    CentroidTracker tracker;
    tracker._init();
    std::vector<Detection> faces;
    cv::Mat image;
    std::vector<Checkpoint> points;
    const std::vector<int> at = CheckpointFrames(frames);
    std::size_t next = 0;
    const double start = Now();
    int frame = 0;
    // The limit is tested before reading, so no frame beyond it is decoded. The picture itself
    // goes unused; reading it keeps the decoder's memory in the measurement. A movie that cannot
    // be opened gives no frame and ends in the message below.
    for (; frame < frames && capture.read(image); ++frame) {
        // With 300 recorded frames, frame 750 takes the detections of frame 150.
        const std::size_t k = frame % recordedFaces.size();
        // Suppression changes the list in place, so it works on a copy and the recording stays
        // whole for the next time round.
        faces = recordedFaces[k];
        NonMaximaSuppress(faces);
        tracker.Update(frame, faces);
        // Checkpoints count finished frames while the index starts at 0, hence the added one.
        if (next < at.size() && frame + 1 == at[next]) {
            points.push_back(Take(frame + 1, tracker));
            ++next;
        }
    }
    const double seconds = Now() - start;
    std::printf(
        "%s: %d frames read, suppressed and tracked on %zu recorded frames of "
        "detections in %.0f s (%.0f fps)\n",
        movie.c_str(), frame, recordedFaces.size(), seconds, frame / seconds);
    if (frame != frames) {
        std::fprintf(stderr, "the movie ended after %d frames\n", frame);
        return 1;
    }
    Report("replay", points);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ReturnBigBuffersToTheSystem();  // as the window does
    // Line buffering shows each finished line at once even when the output goes to a file. It has
    // to be set before anything is printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc < 4 || (mode != "gui" && mode != "replay") || (mode == "replay" && argc < 5)) {
        std::fprintf(stderr,
                     "usage: %s gui MOVIE FRAMES [RECORD_FILE]\n"
                     "       %s replay MOVIE FRAMES RECORD_FILE\n",
                     argv[0], argv[0]);
        return 2;
    }
    const int frames = std::atoi(argv[3]);
    // Text that is not a number becomes 0 and is refused here too. Below 10 frames the warm-up
    // point would be 0, which the replay's count, starting at 1, never meets.
    if (frames < 20) {
        std::fprintf(stderr, "analyse at least 20 frames\n");
        return 2;
    }
    return mode == "gui" ? RunWindow(argv[2], frames, argc > 4 ? argv[4] : nullptr)
                         : RunReplay(argv[2], frames, argv[4]);
}
