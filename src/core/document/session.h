// One movie's work as a front end holds it, the document of the window and of
// veloram-batch alike: the analysis, the user's choices, the settings, whether it
// changed, and the save. The window keeps one and shows it; its widgets read it
// through a const view and hand every choice to the window, which makes it here.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "document/analysis.h"
#include "track/box_follower.h"
#include "detect/detection_pipeline.h"
#include "common/blur_margin.h"
#include "track/follow_job.h"
#include "frame_seeker.h"
#include "save/movie_export.h"
#include "document/project.h"

// The user's two choices for a track, as an undo puts them back.
struct TrackChoice {
    bool masked = true;
    bool aside = false;
    bool operator==(const TrackChoice& other) const {
        return masked == other.masked && aside == other.aside;
    }
};

// Makes the detections of one analysis by the chosen networks, for faces down to
// smallestFace pixels wide (0: the default for the movie's size), keeping faces of at
// least threshold's confidence. May throw when its networks cannot be made.
using DetectorFactory = std::function<std::vector<FaceDetection>(
    int smallestFace, Detector detector, double threshold)>;

// The one way every front end makes its detectors: as many detections as the setting
// asks, each with networks of its own from loaders.
DetectorFactory NetworkDetectors(NetworkLoaders loaders, DetectorSetting setting);

// What changed the work: the user's edit (undone and redone by the history), the
// analysis going on, or the follow of a drawn box bringing boxes in.
enum class WorkChange { Analysed, Followed, Edit };

class Session {
public:
    // threadsPerNetwork: OpenCV's thread count while the analysis runs.
    explicit Session(DetectorFactory detectors = {}, int threadsPerNetwork = 1);

    // Makes the detectors now, for the smallest face set; throws what the factory threw,
    // leaving the session without a detector. A later Open tries again.
    void LoadDetector();
    bool HasDetector() const { return m_analysis.HasDetector(); }
    // Detectors to use from the next Open on, as for a test's stand-in network.
    void SetDetectorFactory(DetectorFactory detectors);

    // The smallest face the next movie opened is analysed for; 0: the size's default.
    void SetSmallestFace(int pixels);
    int SmallestFace() const { return m_settings.smallestFace; }
    // The networks the next movie opened is analysed with.
    void SetDetector(Detector detector);
    Detector FaceDetector() const { return m_settings.detector; }
    void SetBlurMargin(BlurMargin margin);
    BlurMargin Margin() const { return m_settings.margin; }
    // The confidence a face needs from the next detectors made; 0: the DefaultThreshold
    // of the detector chosen.
    void SetThreshold(double threshold);
    // The confidence in use: the one set, else the detector's default.
    double Threshold() const { return m_settings.threshold; }
    // Every setting above, as projects and reports keep them (the smallest face as set:
    // 0 for the size's default).
    FaceSettings Settings() const;
    // Sets them all, as a project brings them.
    void ApplySettings(const FaceSettings& settings);
    // The settings the movie's tracks were found with, and the margin the save uses: a
    // threshold, smallest face or detector chosen since applies to the next analysis
    // only. Settings() before any movie is opened.
    FaceSettings FoundWith() const;

    // The work's revision: it grows once for each change to the work (an edit, a frame
    // analysed, boxes a follow found), and only then, so looking through the movie
    // changes nothing that autosave writes.
    long Revision() const { return m_revision; }
    // Told once after each change to the work, with what made it; the views show the
    // session again from here, and only from here.
    void WatchChanges(std::function<void(WorkChange)> watcher) { m_watcher = std::move(watcher); }
    // The changes made while it lives are one: the revision grows once and the watcher
    // is told once, when the outermost ends (an edit wins over progress). Every change
    // the session makes is one by itself; a command of several groups them.
    class Operation {
    public:
        explicit Operation(Session& session) : m_session(session) { ++m_session.m_depth; }
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        Session& m_session;
    };
    // True while frames were analysed or edits made that no save of the blurred movie
    // has written yet.
    bool Modified() const { return m_analysis.FrameIndex() > 0 && m_revision != m_savedRevision; }
    // Whether this movie's blurred copy was saved since it was opened or analysed anew.
    bool WasSaved() const { return m_savedRevision >= 0; }
    // The blurred movie was saved to output with the work as it is now.
    void MarkSaved(const std::string& output);

    // Makes the detectors again if the last save gave them back or the smallest face
    // changed since they were made; throws as LoadDetector.
    void RefreshDetector();
    // Ends the run under way and opens a movie, refreshing the detectors first (a
    // failure leaves none, which the first step reports). False as Analysis::Open says.
    bool Open(const std::string& path);
    // Opens one stretch of the movie for a split analysis (see Analysis::AnalyseStretch),
    // refreshing the detectors first. Its project is a segment, to be joined.
    bool OpenStretch(const std::string& path, int firstIndex, int lastIndex);
    // Analyses the next frame (see Analysis::Step); the frame shown becomes it.
    StepResult Step();

    const Analysis& View() const { return m_analysis; }
    // The movie as the user named it (UTF-8); empty before the first Open.
    const std::string& MoviePath() const { return m_path; }
    // Its MovieFingerprint, taken when it was opened.
    const std::string& Fingerprint() const { return m_fingerprint; }
    // The movie's picture, upright; empty until a frame was seen.
    cv::Size Picture() const { return m_picture; }
    // Where the blurred copy is proposed: beside the movie, as OutputPathFor names it.
    std::string ProposedOutput() const;

    // The frame shown: the latest analysed, until the user seeks back to another one of
    // those analysed. -1 and empty before the first step.
    int Playhead() const { return m_playhead; }
    const cv::Mat& ShownFrame() const { return m_shown; }
    // Shows frame index of those analysed so far (clamped to them), read again from the
    // movie. False when there is none or it cannot be read.
    bool Seek(int index);
    // The frame shown exactly as the save writes it: the same blur, margin included.
    cv::Mat ResultFrame() const;
    // Where a track's box is in the frame shown, in a picture of that size; empty when
    // it is not there.
    cv::Rect BoxShown(const Centroid& track, cv::Size picture) const;
    cv::Rect BoxShown(const Centroid& track) const { return BoxShown(track, m_shown.size()); }
    // The box the window draws for a track in the frame shown: a face's with the blur's
    // margin (where the save blurs), a drawn box as drawn; empty when it is not there.
    cv::Rect BoxDrawn(const Centroid& track, cv::Size picture) const;
    // Faces in the frame shown: the detections of the latest frame, else the face
    // tracks there (drawn boxes hide anything, not only faces).
    int FacesShown() const;
    // Tracks the save blurs.
    int TracksToBlur() const;

    // The user's choices, as Analysis makes them. The point ones act on the tracks whose
    // box, as drawn in the frame shown (BoxDrawn), holds the point.
    bool ToggleBlur(int id) { return Changed(m_analysis.ToggleBlur(id), WorkChange::Edit); }
    bool ToggleSetAside(int id) { return Changed(m_analysis.ToggleSetAside(id), WorkChange::Edit); }
    int ToggleBlurAt(cv::Point point);
    int ToggleSetAsideAt(cv::Point point);
    // Makes the thumbnails of a run taken up that are due in the next `frames` frames
    // (Analysis::ThumbnailsDue); true while more are due.
    bool RestoreThumbnails(int frames) { return m_analysis.RestoreThumbnails(Frames(), frames); }
    // The tracks the point ones act on.
    std::vector<int> TracksAt(cv::Point point) const;

    // A box drawn on the frame shown: a new blurred track that holds the box there at
    // once and follows its content both ways in the background (see TakeFollowed).
    // Returns its ID, -1 when no frame is shown or the box is empty.
    int DrawBox(cv::Rect box);
    // Moves a drawn track's box in the frame shown; it is followed on from there in the
    // background, and a follow of the track still going ends first.
    bool MoveBox(int id, cv::Rect box);
    // Ends a drawn track at the frame shown, its follow with it. False for other tracks.
    bool EndTrack(int id);

    // Whether a drawn box is still being followed.
    bool Following() const { return !m_follows.empty(); }
    // The frame the latest follow has reached; -1 when none goes on.
    int FollowReached() const;
    // Adds the boxes the follows found since the last call to their tracks, and forgets
    // the follows that ended. True when a track grew.
    bool TakeFollowed();
    // Ends every follow (or that of track id) where it got to, keeping what it found.
    void StopFollowing(int id = -1);
    // Waits for every follow to end by itself and keeps what they found: before a
    // save, which must blur all of a drawn box's frames.
    void FinishFollowing();

    // What an undo needs: every track's choices, and one track as it is (none: no such
    // track), put back as they were. A track put back is no longer followed.
    std::map<int, TrackChoice> Choices() const;
    void RestoreChoices(const std::map<int, TrackChoice>& choices);
    std::optional<Centroid> TrackCopy(int id) const;
    void PutTrack(int id, std::optional<Centroid> track);

    // Saves the blurred copy of what was analysed to output (see ExportMovie). The
    // networks and their buffers are given back first, leaving the encoder room (it
    // needs most at 4K); the next Open makes them again. Throws as ExportMovie does.
    ExportOutcome Save(const std::string& output, ExportObserver& observer);

    // The session as a project: its movie, settings, analysis and choices.
    Project ToProject() const;
    // Takes up a project's settings, tracks and choices for the movie at
    // moviePath (the caller has checked it is the project's) without analysing a frame
    // again; an analysis that had not finished goes on at the next Step from the frame
    // where it stopped. False as Open.
    bool OpenProject(const Project& project, const std::string& moviePath);

    // For tests and tools that set tracks up by hand.
    Analysis& Edit() { return m_analysis; }

private:
    // Counts a change of this kind when there was one, told now or when the operation
    // under way ends; returns it.
    bool Changed(bool changed, WorkChange kind);
    void Tell();
    // Forgets the movie shown; the next is at path.
    void Forget(const std::string& path);
    FrameAt Frames();
    int LastFollowed() const;
    // Starts following track id's box on the frame shown.
    void Follow(int id, const cv::Rect& box, bool bothWays);
    // Adds what the follow of id found so far to its track; true when it grew.
    bool TakeFollowed(int id, FollowJob& job);
    // Whether the frame shown is the latest analysed, where the tracker's boxes are.
    bool AtLatest() const;

    DetectorFactory m_detectors;
    int m_threadsPerNetwork = 1;
    bool m_detectorStale = false;             // given back by a save, or made for another face size
    FaceSettings m_settings;                  // the threshold resolved
    bool m_thresholdSet = false;              // else the detector's own, whichever it is
    std::optional<FaceSettings> m_foundWith;  // of the analysis under way or done
    long m_revision = 0;
    std::function<void(WorkChange)> m_watcher;
    int m_depth = 0;                              // operations under way
    std::optional<WorkChange> m_unsaid;           // the change they made, not yet told
    long m_savedRevision = -1;                    // of the last save of the blurred movie
    std::optional<ProjectSavedCopy> m_savedCopy;  // that save's copy, as written
    std::string m_path;
    std::string m_fingerprint;  // of the movie at m_path, taken when it was opened
    cv::Size m_picture;         // its upright size, once a frame was seen
    Analysis m_analysis;
    FrameSeeker m_frames;  // opened at the first look back
    // Drawn boxes being followed, by track ID; the latest started has the largest key
    // of those drawn (IDs only grow).
    std::map<int, std::unique_ptr<FollowJob>> m_follows;
    int m_latestFollow = -1;
    int m_playhead = -1;
    cv::Mat m_shown;
};
