#include "document/analysis.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "track/analysis_step.h"
#include "track/movie_stretch.h"

Analysis::~Analysis() = default;

void Analysis::SetDetections(std::vector<FaceDetection> detections, int threadsPerNetwork) {
    m_detectors = std::move(detections);
    m_threadsPerNetwork = threadsPerNetwork;
}

void Analysis::Clear(const std::string& path) {
    // The workers of the run under way stop before the reader they read is reopened.
    m_pipeline.reset();
    m_resumed.Release();
    m_tracker.Reset();
    m_summaries.clear();
    m_thumbnailsDue.clear();
    ++m_run;
    m_shots.Reset();
    m_index = 0;
    m_complete = false;
    m_frame = cv::Mat();
    m_frameDetections.clear();
    m_detectionsKnown = false;
    m_path = path;
    m_fps = 0.0;
    m_frameCount = 0;
    m_segment.reset();
}

// The rate and length the movie claims; false when it cannot be opened.
bool Analysis::ReadClaims() {
    const bool readable = m_reader.Open(m_path);
    m_fps = readable ? m_reader.Fps() : 0.0;
    m_frameCount = readable ? m_reader.FrameCount() : 0;
    if (!readable) m_reader.Release();
    return readable;
}

bool Analysis::Open(const std::string& path) {
    Clear(path);
    if (!HasDetector() || !ReadClaims()) return false;
    // Each run gets its own copies: a detection that keeps state starts afresh, and
    // the networks they share are used by one run at a time.
    m_pipeline = std::make_unique<DetectionPipeline>(
        [this](cv::Mat& frame) { return m_reader.Read(frame); }, m_detectors, m_threadsPerNetwork);
    return true;
}

bool Analysis::Resume(const std::string& path, const ProjectAnalysis& earlier) {
    Clear(path);
    const bool goesOn = !earlier.complete;
    if ((goesOn && !HasDetector()) || !ReadClaims()) return false;
    return TakeUp(earlier);
}

bool Analysis::AnalyseStretch(const std::string& path, int firstIndex, int lastIndex) {
    Clear(path);
    if (!HasDetector() || !ReadClaims()) return false;
    ProjectSegment segment;
    segment.firstIndex = std::max(firstIndex, 0);
    segment.lastIndex = lastIndex < 0 ? -1 : std::max(lastIndex, segment.firstIndex);
    segment.readFromIndex = std::max(segment.firstIndex - StretchOverlap(m_fps), 0);
    // The shot as a whole run starts it: a cut at the first frame read still counts.
    ProjectAnalysis start;
    start.frames = segment.readFromIndex;
    if (!TakeUp(start)) return false;
    m_segment = std::move(segment);
    return true;
}

bool Analysis::TakeUp(const ProjectAnalysis& earlier) {
    const bool goesOn = !earlier.complete;
    m_reader.Release();
    m_tracker.Restore(earlier.tracks, earlier.nextId, earlier.shotStart, earlier.frames - 1);
    m_index = std::max(earlier.frames, 0);
    m_complete = !goesOn;
    if (!m_resumed.Open(m_path)) return false;
    UpdateSummaries(m_summaries, m_tracker, m_index, cv::Mat());
    m_thumbnailsDue = DueThumbnails(m_tracker);
    // The latest frame is the shot test's reference and the one the window shows.
    if (m_index > 0 && m_resumed.Frame(m_index - 1, m_frame)) {
        m_frame = m_frame.clone();
        m_shots.IsCut(m_frame);
    }
    if (!goesOn) {
        m_resumed.Release();
        return true;
    }
    m_resumed.SetCacheBytes(0);
    m_nextResumed = m_index;
    m_pipeline = std::make_unique<DetectionPipeline>(
        [this](cv::Mat& frame) {
            // Taken from the seeker's cache: the analysis may change it, nobody else
            // holds it, and a 1080p frame is not copied again.
            if (!m_resumed.Take(m_nextResumed, frame)) return false;
            ++m_nextResumed;
            return true;
        },
        m_detectors, m_threadsPerNetwork, m_index);
    return true;
}

bool Analysis::RestoreThumbnails(const FrameAt& read, int frames) {
    ::RestoreThumbnails(m_summaries, m_tracker, m_thumbnailsDue, read, frames);
    return ThumbnailsDue();
}

ProjectAnalysis Analysis::State() const {
    ProjectAnalysis state;
    state.frames = m_index;
    state.complete = m_complete;
    state.nextId = m_tracker.NextID();
    state.shotStart = m_tracker.ShotStart();
    state.tracks = m_tracker.Tracks();
    return state;
}

StepResult Analysis::Step() {
    if (m_complete || !m_pipeline) {
        return End();
    }
    if (m_segment && m_segment->lastIndex >= 0 && m_index > m_segment->lastIndex) {
        return EndStretch();
    }
    std::optional<DetectedFrame> detected;
    try {
        detected = m_pipeline->Next();
    } catch (const std::exception&) {
        // A decoder that fails mid-movie ends it there, as a read that fails does.
    }
    if (!detected) {
        return End();
    }

    m_frame = std::move(detected->image);
    m_frameDetections = std::move(detected->detections);
    m_detectionsKnown = true;
    const int shotBefore = m_tracker.ShotStart();
    FollowFaces(m_index, m_frame, m_frameDetections, m_shots, m_tracker);
    if (m_segment && m_tracker.ShotStart() != shotBefore) m_segment->cutIndices.push_back(m_index);
    UpdateSummaries(m_summaries, m_tracker, m_index, m_frame);
    ++m_index;

    StepResult result;
    if (!detected->error.empty()) {
        result.kind = StepResult::Kind::DetectorFailed;
        result.error = detected->error;
    } else if (m_tracker.OpenedTrack()) {
        result.kind = StepResult::Kind::NewTrack;
        result.newTrack = m_tracker.NextID() - 1;
    }
    return result;
}

StepResult Analysis::End() {
    StepResult result;
    if (!HasDetector()) {
        result.kind = StepResult::Kind::NoDetector;
    } else if (m_index == 0 && !m_path.empty()) {
        result.kind = StepResult::Kind::Unreadable;
    } else {
        result.kind = StepResult::Kind::Finished;
    }
    Finish();
    return result;
}

StepResult Analysis::EndStretch() {
    std::optional<DetectedFrame> next;
    try {
        next = m_pipeline->Next();  // read ahead already, as a rule
        m_segment->reachedEnd = !next;
    } catch (const std::exception&) {
        // A frame after the stretch that cannot be read is not the movie's end: the next
        // stretch's analysis tells what is there.
    }
    m_pipeline.reset();
    m_resumed.Release();
    m_complete = true;
    StepResult result;
    result.kind = StepResult::Kind::Finished;
    return result;
}

void Analysis::Finish() {
    if (m_complete) {
        return;
    }
    m_pipeline.reset();
    m_reader.Release();
    m_resumed.Release();
    if (m_segment) {
        // The movie ended within the stretch; the join corrects the whole movie's tracks.
        m_segment->reachedEnd = true;
        m_complete = true;
        return;
    }
    m_tracker.Correction(m_frame.size());
    UpdateSummaries(m_summaries, m_tracker, m_index, cv::Mat());
    m_complete = true;
}

bool Analysis::ToggleBlur(int id) {
    const Centroid* track = m_tracker.Find(id);
    if (!track || track->IsSetAside()) {
        return false;
    }
    return m_tracker.SetMasked(id, !track->Masked());
}

bool Analysis::ToggleSetAside(int id) {
    const Centroid* track = m_tracker.Find(id);
    return track && m_tracker.SetAside(id, !track->IsSetAside());
}

void Analysis::PutTrack(int id, std::optional<Centroid> track, const cv::Mat& picture, int frame) {
    if (!track) {
        m_tracker.Erase(id);
        m_summaries.erase(id);
        return;
    }
    const auto face = track->Faces().find(frame);
    cv::Mat thumbnail;
    if (face != track->Faces().end() && !picture.empty()) {
        thumbnail = FaceThumbnail(picture, face->second.rect);
    }
    m_tracker.Insert(id, std::move(*track));
    UpdateSummaries(m_summaries, m_tracker, m_index, cv::Mat());
    if (!thumbnail.empty()) {
        TrackSummary& summary = m_summaries[id];
        summary.thumbnail = std::move(thumbnail);
        ++summary.thumbnailVersion;
    }
}
