// The analysis of one movie, the same for every front end: the movie is read and its
// faces detected ahead on worker threads, while each step hands the next frame, in
// order, to the shot change test and the tracker. The user's mouse choices and the
// correction at the end act on the tracks it holds.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "track/centroid_tracker.h"
#include "detect/detection_pipeline.h"
#include "frame_seeker.h"
#include "movie_reader.h"
#include "document/project.h"
#include "detect/shot_change.h"
#include "track/track_summary.h"

// What one step of the analysis did.
struct StepResult {
    enum class Kind {
        Analysed,        // a frame went to the tracker
        NewTrack,        // ... and opened a track (newTrack)
        DetectorFailed,  // the detector failed on the frame (error); it still counts
        Finished,        // the movie has ended; the tracks are corrected
        Unreadable,      // the movie gave no frame at all; nothing was analysed
        NoDetector,      // there is no detector to analyse with
    };
    Kind kind = Kind::Analysed;
    int newTrack = -1;
    std::string error;

    // True when the run is over: no later step analyses anything.
    bool Ends() const {
        return kind == Kind::Finished || kind == Kind::Unreadable || kind == Kind::NoDetector;
    }
};

class Analysis {
public:
    Analysis() = default;
    // Stops the workers of a run under way.
    ~Analysis();
    Analysis(const Analysis&) = delete;
    Analysis& operator=(const Analysis&) = delete;

    // The detections every later run uses, one worker each (see DetectionPipeline), and
    // OpenCV's thread count while a run is under way. None: no movie is analysed.
    void SetDetections(std::vector<FaceDetection> detections, int threadsPerNetwork = 1);
    bool HasDetector() const { return !m_detectors.empty(); }

    // Ends the run under way, if any, and opens a movie for a fresh one. False when it
    // cannot be read or there is no detector; the next step then says which.
    bool Open(const std::string& path);
    // Ends the run under way and takes up an earlier run of this movie without
    // analysing its frames again: a complete one as it was, one that stopped from its
    // next frame on. False when the movie cannot be read or, for a run that goes on,
    // there is no detector; the next step then says which.
    bool Resume(const std::string& path, const ProjectAnalysis& earlier);
    // Ends the run under way and opens one stretch of the movie, frames firstIndex to
    // lastIndex (-1: to its end), for a split analysis: it seeks there and reads from
    // StretchOverlap frames before firstIndex, so that the tracker and the shot test are
    // settled at firstIndex. Its tracks are not corrected at its end; the join does that
    // for the whole movie. False as Resume.
    bool AnalyseStretch(const std::string& path, int firstIndex, int lastIndex);
    // The stretch a split analysis covers, with the cuts it saw; none for a whole movie.
    const std::optional<ProjectSegment>& Segment() const { return m_segment; }
    // The run as Resume takes it up.
    ProjectAnalysis State() const;
    // Analyses the next frame, waiting at most for that frame's read and detection.
    StepResult Step();
    // The correction of the tracks, once the whole movie is analysed; the workers stop.
    // Step calls it at the movie's end; later calls do nothing.
    void Finish();
    bool Complete() const { return m_complete; }

    // The latest frame analysed (empty before the first) and its detections, after the
    // suppression of overlaps.
    const cv::Mat& Frame() const { return m_frame; }
    const std::vector<Detection>& Detections() const { return m_frameDetections; }
    // False where the latest frame was not detected in this run, as in a run taken up:
    // its detections are not kept in a project.
    bool DetectionsKnown() const { return m_detectionsKnown; }
    // Frames analysed so far: the index the next frame gets.
    int FrameIndex() const { return m_index; }
    const std::map<int, Centroid>& Tracks() const { return m_tracker.Tracks(); }
    const CentroidTracker& Tracker() const { return m_tracker; }
    // What a list of the tracks shows, by track ID, up to date with the latest step.
    const std::map<int, TrackSummary>& Summaries() const { return m_summaries; }
    // A run taken up has no thumbnails until they are read again: the window makes them
    // a few frames at a time once the work is shown (reading them all took 6 s on a
    // 5-min movie on two cores), veloram-batch never. True while some are due.
    bool ThumbnailsDue() const { return !m_thumbnailsDue.empty(); }
    bool RestoreThumbnails(const FrameAt& read, int frames);
    // How many movies were opened: a view that saw another number shows tracks that
    // are gone.
    int Run() const { return m_run; }
    // For views and tests that set tracks up themselves.
    CentroidTracker& Tracker() { return m_tracker; }

    // The movie as opened: its path, and the rate and frame count it claims (0: none).
    const std::string& Path() const { return m_path; }
    double Fps() const { return m_fps; }
    int FrameCount() const { return m_frameCount; }

    // The user's choice for one track: switches its blur unless it is set aside.
    // False when nothing changed (set aside, or no such track).
    bool ToggleBlur(int id);
    // Sets the track aside, or brings it back. False when there is no such track.
    bool ToggleSetAside(int id);

    // Puts a track made by hand under id (a drawn box, or a track as an undo restores
    // it), or removes the one there when there is none. Its thumbnail comes from its
    // face in picture, frame `frame`, when it has one there.
    void PutTrack(int id, std::optional<Centroid> track, const cv::Mat& picture, int frame);

private:
    // Forgets the run under way; the next is for path.
    void Clear(const std::string& path);
    bool ReadClaims();
    // The rest of Resume once the movie's claims were read.
    bool TakeUp(const ProjectAnalysis& earlier);
    StepResult End();
    // A stretch analysed to its last frame: whether the movie ends there too.
    StepResult EndStretch();

    std::vector<FaceDetection> m_detectors;
    int m_threadsPerNetwork = 1;

    std::string m_path;
    double m_fps = 0.0;
    int m_frameCount = 0;
    bool m_complete = false;

    cv::Mat m_frame;
    std::vector<Detection> m_frameDetections;
    bool m_detectionsKnown = false;
    int m_index = 0;
    ShotChangeDetector m_shots;
    CentroidTracker m_tracker;
    std::map<int, TrackSummary> m_summaries;
    ::ThumbnailsDue m_thumbnailsDue;
    int m_run = 0;
    std::optional<ProjectSegment> m_segment;

    MovieReader m_reader;
    // A run taken up midway reads on from where it stopped through this instead.
    FrameSeeker m_resumed;
    int m_nextResumed = 0;
    // Last, so it is destroyed first: its workers read m_reader.
    std::unique_ptr<DetectionPipeline> m_pipeline;
};
