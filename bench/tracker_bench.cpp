// How tracking and suppression scale with the number of faces in a frame.
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "track/centroid_tracker.h"
#include "track/track_summary.h"
#include "common/utilities.h"

namespace {

constexpr int kSide = 40;     // face size in pixels
constexpr int kPitch = 100;   // grid spacing: neighbours stay outside the match gate
constexpr int kColumns = 25;  // 2500 pixels wide at 500 faces, like a crowd in 4K
// Frame indices wrap so every track's history stays at a movie-like length instead of
// growing with the iteration count.
constexpr int kHistory = 1000;

// n faces on a grid, shifted by (dx, dy): consecutive frames differ by a few pixels.
std::vector<Detection> Grid(int n, int dx, int dy) {
    std::vector<Detection> d;
    for (int i = 0; i < n; ++i) {
        const int x = (i % kColumns) * kPitch + dx;
        const int y = (i / kColumns) * kPitch + dy;
        d.push_back(
            Detection{cv::Rect(x, y, kSide, kSide), 0.9f - 0.0001f * static_cast<float>(i)});
    }
    return d;
}

void TrackerUpdate(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<Detection> frames[2] = {Grid(n, 0, 0), Grid(n, 3, 2)};

    CentroidTracker tracker;
    tracker._init();
    tracker.Update(0, frames[0]);
    int frame = 1;
    for (auto _ : state) {
        tracker.Update(frame, frames[frame & 1]);
        frame = frame + 1 < kHistory ? frame + 1 : 1;
    }
    // Every face must have kept its own track, or the figures measure the wrong path.
    if (static_cast<int>(tracker.Tracks().size()) != n) {
        state.SkipWithError("faces did not stay on their tracks");
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["faces"] = n;
}

void NonMaximaSuppression(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // Every fourth face also has a weaker duplicate a few pixels off, as the network
    // reports at neighbouring anchors; those must go.
    std::vector<Detection> input = Grid(n, 0, 0);
    int duplicates = 0;
    for (int i = 0; i < n; i += 4) {
        const Detection original = input[i];
        input.push_back(Detection{original.box + cv::Point(4, 3), original.confidence - 0.05f});
        ++duplicates;
    }

    std::size_t kept = 0;
    for (auto _ : state) {
        // Suppression works in place, so each pass starts from a fresh copy; copying is
        // linear and small beside the pairwise overlap tests.
        std::vector<Detection> d = input;
        NonMaximaSuppress(d);
        kept = d.size();
        benchmark::DoNotOptimize(d.data());
    }
    if (static_cast<int>(kept) != n) {
        state.SkipWithError("duplicates were not suppressed exactly");
    }
    state.SetComplexityN(n + duplicates);
    state.SetItemsProcessed(state.iterations() * (n + duplicates));
    state.counters["detections"] = n + duplicates;
}

// What the faces list costs each analysis step: the summaries brought up to date after
// the tracker, on a picture as large as the grid. Steady: the faces are no clearer than
// before, as in most frames; clearer: every face gets a new thumbnail, the worst case.
void SummaryUpdate(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool clearer = state.range(1) != 0;
    const cv::Mat picture(((n - 1) / kColumns + 1) * kPitch, kColumns * kPitch, CV_8UC3,
                          cv::Scalar(90, 120, 150));
    std::vector<Detection> frames[2] = {Grid(n, 0, 0), Grid(n, 3, 2)};
    CentroidTracker tracker;
    std::map<int, TrackSummary> summaries;
    tracker.Update(0, frames[0]);
    UpdateSummaries(summaries, tracker, 0, picture);
    int frame = 1;
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& detections : frames) {
            for (auto& detection : detections) {
                detection.confidence += clearer ? 1e-6f : 0.0f;
            }
        }
        tracker.Update(frame, frames[frame & 1]);
        state.ResumeTiming();
        UpdateSummaries(summaries, tracker, frame, picture);
        frame = frame + 1 < kHistory ? frame + 1 : 1;
    }
    if (static_cast<int>(summaries.size()) != n) {
        state.SkipWithError("a summary per track was not kept");
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["faces"] = n;
    state.counters["thumbnails"] = summaries.begin()->second.thumbnailVersion;
}

}  // namespace

// Faces (or detections) per frame, from a portrait to a stadium.
void FaceCounts(benchmark::internal::Benchmark* bench) {
    for (const int faces : {1, 2, 5, 10, 20, 50, 100, 200, 500}) bench->Arg(faces);
}

BENCHMARK(TrackerUpdate)->Apply(FaceCounts)->Complexity();
BENCHMARK(NonMaximaSuppression)->Apply(FaceCounts)->Complexity();
BENCHMARK(SummaryUpdate)->ArgsProduct({{1, 10, 100, 500}, {0, 1}});
