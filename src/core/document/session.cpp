#include "document/session.h"

#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <utility>

#include "track/drawn_track.h"
#include "save/export_pass.h"
#include "save/output_name.h"
#include "track/track_mark.h"

DetectorFactory NetworkDetectors(NetworkLoaders loaders, DetectorSetting setting) {
    return [loaders = std::move(loaders), setting](int smallestFace, Detector detector,
                                                   double threshold) {
        std::vector<FaceDetection> detections;
        for (int n = 0; n < std::max(setting.networks, 1); ++n) {
            detections.push_back(ChosenDetection(loaders, detector, threshold, smallestFace));
        }
        return detections;
    };
}

Session::Session(DetectorFactory detectors, int threadsPerNetwork)
    : m_detectors(std::move(detectors)), m_threadsPerNetwork(threadsPerNetwork) {}

Session::Operation::~Operation() {
    if (--m_session.m_depth == 0) m_session.Tell();
}

bool Session::Changed(bool changed, WorkChange kind) {
    if (!changed) return false;
    // Counted at once, so a save marked within the same operation is of the work as
    // it is after it.
    if (!m_unsaid) ++m_revision;
    m_unsaid = m_unsaid ? std::max(*m_unsaid, kind) : kind;
    if (m_depth == 0) Tell();
    return true;
}

void Session::Tell() {
    if (!m_unsaid) return;
    const WorkChange kind = *m_unsaid;
    m_unsaid.reset();
    if (m_watcher) m_watcher(kind);
}

void Session::LoadDetector() {
    m_detectorStale = false;
    m_analysis.SetDetections({});
    if (m_detectors) {
        m_analysis.SetDetections(
            m_detectors(m_settings.smallestFace, m_settings.detector, Threshold()),
            m_threadsPerNetwork);
    }
}

void Session::SetDetectorFactory(DetectorFactory detectors) {
    m_detectors = std::move(detectors);
    m_detectorStale = true;
}

void Session::SetSmallestFace(int pixels) {
    if (pixels != m_settings.smallestFace) {
        m_settings.smallestFace = pixels;
        m_detectorStale = true;
    }
}

void Session::SetDetector(Detector detector) {
    if (detector != m_settings.detector) {
        m_settings.detector = detector;
        if (!m_thresholdSet) m_settings.threshold = DefaultThreshold(detector);
        m_detectorStale = true;
    }
}

void Session::SetBlurMargin(BlurMargin margin) {
    if (margin != m_settings.margin) {
        m_settings.margin = margin;
        Changed(true, WorkChange::Edit);
    }
}

void Session::SetThreshold(double threshold) {
    const bool set = threshold > 0;
    const double resolved = set ? threshold : DefaultThreshold(m_settings.detector);
    m_thresholdSet = set;
    if (resolved != m_settings.threshold) {
        m_settings.threshold = resolved;
        m_detectorStale = true;
    }
}

FaceSettings Session::Settings() const {
    return m_settings;
}

FaceSettings Session::FoundWith() const {
    FaceSettings settings = m_foundWith.value_or(Settings());
    settings.margin = m_settings.margin;
    return settings;
}

void Session::ApplySettings(const FaceSettings& settings) {
    const Operation settingAll(*this);
    SetBlurMargin(settings.margin);
    SetSmallestFace(settings.smallestFace);
    SetDetector(settings.detector);
    // The detector's own default stays "the default", so choosing another detector
    // later takes that one's; any other number is the confidence the faces were found
    // at, and is kept.
    SetThreshold(settings.threshold == DefaultThreshold(settings.detector) ? 0
                                                                           : settings.threshold);
}

std::string Session::ProposedOutput() const {
    return OutputPathFor(m_path, "");
}

void Session::RefreshDetector() {
    if (m_detectorStale) {
        LoadDetector();
    }
}

bool Session::Open(const std::string& path) {
    const Operation opening(*this);
    try {
        RefreshDetector();
    } catch (...) {
        // Nothing is analysed without a detector (every face would be shown): the
        // first step says there is none.
    }
    Forget(path);
    m_foundWith = Settings();
    return m_analysis.Open(path);
}

void Session::MarkSaved(const std::string& output) {
    m_savedRevision = m_revision;
    m_savedCopy = SavedCopyAt(output);
}

bool Session::OpenStretch(const std::string& path, int firstIndex, int lastIndex) {
    const Operation opening(*this);
    try {
        RefreshDetector();
    } catch (...) {
        // As Open.
    }
    Forget(path);
    m_foundWith = Settings();
    return m_analysis.AnalyseStretch(path, firstIndex, lastIndex);
}

void Session::Forget(const std::string& path) {
    m_follows.clear();
    m_path = path;
    m_fingerprint = MovieFingerprint(path);
    m_picture = cv::Size();
    m_frames.Release();
    m_playhead = -1;
    m_shown = cv::Mat();
    Changed(true, WorkChange::Edit);
    m_savedRevision = -1;  // nothing of this movie's work was saved yet
    m_savedCopy.reset();
}

bool Session::OpenProject(const Project& project, const std::string& moviePath) {
    const Operation opening(*this);
    ApplySettings(project.settings);
    if (!project.analysis.complete) {
        try {
            if (HasDetector()) {
                RefreshDetector();
            } else {
                LoadDetector();
            }
        } catch (...) {
            // As Open: the first step says there is no detector.
        }
    }
    Forget(moviePath);
    m_foundWith = project.settings;
    if (!m_analysis.Resume(moviePath, project.analysis)) return false;
    m_picture = project.movie.size;
    if (m_analysis.FrameIndex() > 0) Seek(m_analysis.FrameIndex() - 1);
    // The work comes back as it was saved while its copy is still the one written then.
    if (project.saved && SavedCopyAt(project.saved->path) == project.saved) {
        MarkSaved(project.saved->path);
    }
    return true;
}

Project Session::ToProject() const {
    namespace fs = std::filesystem;
    Project project;
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::u8path(m_path), error);
    project.movie.path = error ? m_path : absolute.lexically_normal().u8string();
    project.movie.size = m_picture;
    project.movie.fps = m_analysis.Fps();
    project.movie.frames = m_analysis.FrameCount();
    project.movie.duration = project.movie.fps > 0 ? project.movie.frames / project.movie.fps : 0.0;
    project.movie.fingerprint = m_fingerprint;
    project.settings = FoundWith();
    project.analysis = m_analysis.State();
    project.segment = m_analysis.Segment();
    if (!Modified()) project.saved = m_savedCopy;
    return project;
}

StepResult Session::Step() {
    const Operation step(*this);
    const int before = m_analysis.FrameIndex();
    const bool wasComplete = m_analysis.Complete();
    StepResult result = m_analysis.Step();
    if (!m_analysis.Frame().empty()) {
        m_picture = m_analysis.Frame().size();
        m_playhead = m_analysis.FrameIndex() - 1;
        m_shown = m_analysis.Frame();
    }
    // Told after the frame is the one shown: the views show it.
    Changed(m_analysis.FrameIndex() != before || m_analysis.Complete() != wasComplete,
            WorkChange::Analysed);
    return result;
}

bool Session::Seek(int index) {
    // Before the first step the first frame can be shown, to draw on.
    index = std::clamp(index, 0, std::max(m_analysis.FrameIndex() - 1, 0));
    if (index == m_analysis.FrameIndex() - 1 && !m_analysis.Frame().empty()) {
        m_playhead = index;
        m_shown = m_analysis.Frame();
        return true;
    }
    cv::Mat frame;
    if (!Frames()(index, frame)) return false;
    m_playhead = index;
    m_shown = frame;
    return true;
}

cv::Mat Session::ResultFrame() const {
    cv::Mat frame = m_shown.clone();
    if (!frame.empty())
        BlurTracksInFrame(frame, m_playhead, m_analysis.Tracks(), m_settings.margin);
    return frame;
}

bool Session::AtLatest() const {
    return m_playhead == m_analysis.FrameIndex() - 1;
}

cv::Rect Session::BoxShown(const Centroid& track, cv::Size picture) const {
    // The latest frame also shows where a face the detector just missed has gone.
    if (AtLatest() && !track.Drawn()) return ShownFace(track, picture);
    const auto face = track.Faces().find(m_playhead);
    return face != track.Faces().end() ? face->second.rect : cv::Rect();
}

int Session::FacesShown() const {
    if (AtLatest() && m_analysis.DetectionsKnown()) {
        return static_cast<int>(m_analysis.Detections().size());
    }
    int shown = 0;
    for (const auto& [id, track] : m_analysis.Tracks()) {
        shown += !track.Drawn() && !BoxShown(track).empty() ? 1 : 0;
    }
    return shown;
}

int Session::TracksToBlur() const {
    int blurred = 0;
    for (const auto& [id, track] : m_analysis.Tracks()) blurred += track.Blurred() ? 1 : 0;
    return blurred;
}

cv::Rect Session::BoxDrawn(const Centroid& track, cv::Size picture) const {
    const cv::Rect face = BoxShown(track, picture);
    if (face.empty() || track.Drawn()) return face;
    return WithMargin(face, m_settings.margin, picture);
}

std::vector<int> Session::TracksAt(cv::Point point) const {
    // Only what the user sees: a track that ended in an earlier scene keeps its last
    // box, and a click there must not reach it. Before a frame is shown (tracks made by
    // hand) nothing bounds the boxes.
    const cv::Size picture = !m_shown.empty()       ? m_shown.size()
                             : m_picture.area() > 0 ? m_picture
                                                    : cv::Size(1 << 20, 1 << 20);
    std::vector<int> ids;
    for (const auto& [id, track] : m_analysis.Tracks()) {
        if (BoxDrawn(track, picture).contains(point)) ids.push_back(id);
    }
    return ids;
}

int Session::ToggleBlurAt(cv::Point point) {
    const Operation every(*this);
    int toggled = 0;
    for (const int id : TracksAt(point)) toggled += ToggleBlur(id);
    return toggled;
}

int Session::ToggleSetAsideAt(cv::Point point) {
    const Operation every(*this);
    int toggled = 0;
    for (const int id : TracksAt(point)) toggled += ToggleSetAside(id);
    return toggled;
}

// Frames read again, the seeker opened at the first look back.
FrameAt Session::Frames() {
    return [this](int index, cv::Mat& frame) {
        if (!m_frames.IsOpened() && !m_frames.Open(m_path)) return false;
        return m_frames.Frame(index, frame);
    };
}

// A drawn box is followed to the movie's end, or to the last frame analysed once the
// analysis has finished: the save writes no frame after it.
int Session::LastFollowed() const {
    return m_analysis.Complete() ? m_analysis.FrameIndex() - 1 : std::numeric_limits<int>::max();
}

int Session::DrawBox(cv::Rect box) {
    box &= cv::Rect(0, 0, m_shown.cols, m_shown.rows);
    if (m_playhead < 0 || box.empty()) return -1;
    const int id = m_analysis.Tracker().NextID();
    m_analysis.PutTrack(id, DrawnStart(m_playhead, box), m_shown, m_playhead);
    Changed(true, WorkChange::Edit);
    Follow(id, box, true);
    return id;
}

bool Session::MoveBox(int id, cv::Rect box) {
    const Operation moving(*this);
    StopFollowing(id);
    const Centroid* track = m_analysis.Tracker().Find(id);
    box &= cv::Rect(0, 0, m_shown.cols, m_shown.rows);
    if (!track || !track->Drawn() || m_playhead < 0 || box.empty()) return false;
    m_analysis.PutTrack(id, MovedStart(*track, m_playhead, box), m_shown, m_playhead);
    Changed(true, WorkChange::Edit);
    Follow(id, box, false);
    return true;
}

bool Session::EndTrack(int id) {
    const Operation ending(*this);
    StopFollowing(id);
    const Centroid* track = m_analysis.Tracker().Find(id);
    if (!track || !track->Drawn() || m_playhead < 0) return false;
    Centroid ended = *track;
    ended.EndAfter(m_playhead);
    m_analysis.PutTrack(id, std::move(ended), m_shown, m_playhead);
    Changed(true, WorkChange::Edit);
    return true;
}

void Session::Follow(int id, const cv::Rect& box, bool bothWays) {
    m_follows[id] = std::make_unique<FollowJob>(m_path, m_playhead, box, bothWays, LastFollowed());
    m_latestFollow = id;
}

int Session::FollowReached() const {
    const auto latest = m_follows.find(m_latestFollow);
    if (latest != m_follows.end()) return latest->second->Reached();
    return m_follows.empty() ? -1 : m_follows.rbegin()->second->Reached();
}

bool Session::TakeFollowed(int id, FollowJob& job) {
    const std::map<int, cv::Rect> boxes = job.Take();
    const Centroid* track = m_analysis.Tracker().Find(id);
    if (boxes.empty() || !track) return false;
    Centroid grown = *track;
    AddFollowed(grown, boxes);
    m_analysis.PutTrack(id, std::move(grown), cv::Mat(), -1);
    return Changed(true, WorkChange::Followed);
}

bool Session::TakeFollowed() {
    const Operation taking(*this);
    bool grew = false;
    for (auto job = m_follows.begin(); job != m_follows.end();) {
        // Ended first, taken after: nothing it found is left behind.
        const bool ended = job->second->Ended();
        grew = TakeFollowed(job->first, *job->second) || grew;
        job = ended ? m_follows.erase(job) : std::next(job);
    }
    return grew;
}

void Session::StopFollowing(int id) {
    const Operation stopping(*this);
    for (auto& [followed, job] : m_follows) {
        if (id >= 0 && followed != id) continue;
        job->Stop();
        job->Wait();
    }
    TakeFollowed();
}

void Session::FinishFollowing() {
    const Operation finishing(*this);
    for (auto& [id, job] : m_follows) {
        job->Wait();
    }
    TakeFollowed();
}

std::map<int, TrackChoice> Session::Choices() const {
    std::map<int, TrackChoice> choices;
    for (const auto& [id, track] : m_analysis.Tracks()) {
        choices[id] = TrackChoice{track.Masked(), track.IsSetAside()};
    }
    return choices;
}

void Session::RestoreChoices(const std::map<int, TrackChoice>& choices) {
    CentroidTracker& tracker = m_analysis.Tracker();
    for (const auto& [id, choice] : choices) {
        tracker.SetMasked(id, choice.masked);
        tracker.SetAside(id, choice.aside);
    }
    Changed(true, WorkChange::Edit);
}

std::optional<Centroid> Session::TrackCopy(int id) const {
    const Centroid* track = m_analysis.Tracker().Find(id);
    return track ? std::optional<Centroid>(*track) : std::nullopt;
}

void Session::PutTrack(int id, std::optional<Centroid> track) {
    // Put back as it was: what a follow would still bring is not part of it.
    m_follows.erase(id);
    m_analysis.PutTrack(id, std::move(track), m_shown, m_playhead);
    Changed(true, WorkChange::Edit);
}

ExportOutcome Session::Save(const std::string& output, ExportObserver& observer) {
    FinishFollowing();
    // One set of networks with their layer buffers per worker: hundreds of megabytes.
    m_analysis.SetDetections({});
    m_detectorStale = true;
    m_frames.Release();  // its decoded frames too; a later look back opens it again
    malloc_trim(0);
    return ExportMovie(m_path, output, m_analysis.Tracks(), m_settings.margin,
                       m_analysis.FrameIndex(), observer);
}
