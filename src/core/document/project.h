// A project: one movie's analysis and the user's choices, kept on disk so that closing
// Veloram loses nothing and another front end (veloram-batch) can save what the window
// reviewed. JSON, version 1:
//
//   {"format": "veloram-project", "version": 1,
//    "movie": {"path": "/home/me/in/a.mp4", "width": 1280, "height": 720,
//              "duration": 12.5, "fps": 23.976, "frames": 300,
//              "fingerprint": "sha256:<64 hex digits>"},
//    "settings": {"threshold": 0.5, "margin": "normal", "smallest_face": 0,
//                 "detector": "small-face"},
//    "analysis": {"frames": 120, "complete": false, "next_id": 4, "shot_start": 88},
//    "tracks": [{"id": 0, "blur": true, "set_aside": false, "drawn": false,
//                "closed": false, "missed": 2, "box": [x, y, width, height],
//                "score": 0.93, "shot_start": 0, "held_until": 119, "shot_end": null,
//                "faces": [[frame, x, y, width, height, confidence], ...]}]}
//
// Every frame in a project is an index, 0 for the movie's first (a face's frame,
// "shot_start", "held_until", "shot_end", the segment's *_index), where people count
// from 1; the older keys keep their names so that every project written reads the same.
// Boxes are in pixels of the upright picture, before the blur margin. A face's
// confidence is null where the correction added it or the user drew it. "shot_end" is
// null while no cut has ended the track's shot. "frames" counts the frames analysed;
// an analysis that is not "complete" takes up again at that frame.
//
// A segment is one stretch of a movie analysed on its own machine, to be joined with
// the others (JoinSegments) before anything is saved. It is version 2, so that an
// older Veloram refuses it rather than taking it for a whole movie's work, and adds:
//
//    "segment": {"first_index": 2500, "last_index": 4999, "read_from_index": 2475,
//                "reached_end": false, "cut_indices": [2610, 4022]}
//
// Its frames are 0-based indices. "last_index" is null for a stretch to the movie's
// end; "reached_end" says the movie ended within the stretch; "cut_indices" are the
// frames from "read_from_index" on that began a new shot. Its tracks are detected and
// tracked only: the correction runs once the segments are joined.
//
// A project whose blurred copy was saved with the work exactly as it holds it adds
// "saved": {"path": "/home/me/in/a-blurred.mp4", "bytes": 1234567, "modified": 1766040000}.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/face_records.h"
#include "detect/detector_choice.h"
#include "save/face_settings.h"

constexpr int kProjectVersion = 1;
constexpr int kSegmentVersion = 2;

// The file name projects end in, and their MIME type on the desktop.
constexpr const char* kProjectExtension = ".veloram";

struct ProjectMovie {
    std::string path;  // absolute, UTF-8
    cv::Size size;     // upright picture
    double duration = 0.0;
    double fps = 0.0;
    int frames = 0;           // as the movie claims; 0 when it tells none
    std::string fingerprint;  // MovieFingerprint of the file
};

// How far the analysis got, with everything the tracker needs to go on from there.
struct ProjectAnalysis {
    int frames = 0;
    bool complete = false;
    int nextId = 0;
    int shotStart = 0;
    std::map<int, Centroid> tracks;
};

// One stretch of the movie, analysed from readFromIndex so that the tracker and the
// shot test are settled at firstIndex. Frames are 0-based indices.
struct ProjectSegment {
    int firstIndex = 0;
    int lastIndex = -1;  // -1: to the movie's end
    int readFromIndex = 0;
    bool reachedEnd = false;      // the movie ended within the stretch
    std::vector<int> cutIndices;  // frames that began a new shot, in order
};

// The blurred copy saved of the work as the project holds it: while the work is
// unchanged and the copy is still the one written, nothing is left unsaved.
struct ProjectSavedCopy {
    std::string path;
    std::uintmax_t bytes = 0;
    long long modified = 0;  // seconds since 1970, as the file system tells
    bool operator==(const ProjectSavedCopy& other) const {
        return path == other.path && bytes == other.bytes && modified == other.modified;
    }
};

// The copy at path as the file system has it now; none when there is no such file.
std::optional<ProjectSavedCopy> SavedCopyAt(const std::string& path);

struct Project {
    ProjectMovie movie;
    FaceSettings settings;  // the detector "ssd" when the file names none
    ProjectAnalysis analysis;
    std::optional<ProjectSegment> segment;  // set for one stretch of a split analysis
    std::optional<ProjectSavedCopy> saved;  // the copy saved of this very work, if any
};

// Why a project cannot be read or written. The what() text is English and names the
// file; Text(kind) is the message a front end translates and shows.
class ProjectError : public std::runtime_error {
public:
    enum class Kind { Unreadable, Damaged, Newer, OtherMovie, MovieMissing, Unwritable, Segment };
    ProjectError(Kind kind, const std::string& detail);
    Kind kind() const { return m_kind; }
    const std::string& detail() const { return m_detail; }
    // A printf format with one %s (the detail), marked for translation.
    static const char* Text(Kind kind);

private:
    Kind m_kind;
    std::string m_detail;
};

std::string ProjectJson(const Project& project);
// Throws ProjectError (Damaged, Newer).
Project ParseProject(const std::string& text);

// Writes the project so that path holds either the old file or the whole new one:
// a temporary file beside it, flushed to disk, renamed over it. Throws ProjectError
// (Unwritable) and leaves an existing file as it was.
void WriteProject(const std::string& path, const Project& project);
// Throws ProjectError (Unreadable, Damaged, Newer).
Project ReadProject(const std::string& path);

// A content hash that notices a changed or different movie without reading all of a
// large one: "sha256:" and the SHA-256 of the file's size and its first, middle and
// last MiB. Empty when the file cannot be read.
std::string MovieFingerprint(const std::string& path);

// Throws ProjectError (Segment) when the project read from path is one stretch of a
// split analysis, which is opened or saved only once joined with the others.
void CheckWholeMovie(const Project& project, const std::string& path);

// Throws ProjectError (OtherMovie) when the movie at path is not the project's.
void CheckProjectMovie(const Project& project, const std::string& moviePath);

// The project's movie for a project file opened from projectPath: the movie of its name
// beside the project, else where it was analysed; the first that is the project's movie.
// Throws ProjectError (MovieMissing) when neither is.
std::string FindProjectMovie(const Project& project, const std::string& projectPath);

// Where the window keeps its projects: $XDG_DATA_HOME/veloram/projects, by default
// ~/.local/share/veloram/projects. Not created here.
std::string ProjectFolder();
// The project the window keeps for a movie with this fingerprint, in ProjectFolder():
// the movie's file name and the fingerprint's first digits, so that a moved movie
// finds its project and two movies of one name do not share one.
std::string AutosavePath(const std::string& moviePath, const std::string& fingerprint);
// Whether a file is a project by its name, as File › Open tells them from movies.
bool IsProjectFile(const std::string& path);
