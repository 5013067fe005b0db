/*
 * Turns a Project into JSON text and back, writes and reads it on disk, and ties it to its movie
 * by a content hash. Saving goes from WriteProject through ProjectJson to one helper per part;
 * loading goes from ReadProject through ParseProject to ProjectOf and the matching helpers, so a
 * key added on one side needs its counterpart on the other. The helpers share no state and report
 * a bad value by throwing ProjectError, to which ReadProject adds the path. CheckProjectMovie and
 * FindProjectMovie both rest on MovieFingerprint.
 */
#include "document/project.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

extern "C" {
#include <libavutil/hash.h>
#include <libavutil/mem.h>
}

#include <sys/stat.h>

#include "partial_file.h"
#include "document/settings_table.h"

namespace fs = std::filesystem;
// Keys stay in the order written, as the format above shows them.
using json = nlohmann::ordered_json;

ProjectError::ProjectError(Kind kind, const std::string& detail)
    : std::runtime_error(detail), m_kind(kind), m_detail(detail) {}

const char* ProjectError::Text(Kind kind) {
    switch (kind) {
    case Kind::Unreadable:
        return N_("The project cannot be read: %s");
    case Kind::Damaged:
        return N_("The project is damaged and cannot be used: %s");
    case Kind::Newer:
        return N_("The project was made by a newer Veloram: %s");
    case Kind::OtherMovie:
        return N_("The project belongs to another movie: %s");
    case Kind::MovieMissing:
        return N_("The project's movie cannot be found: %s");
    case Kind::Unwritable:
        return N_("The project cannot be written: %s");
    case Kind::Segment:
        return N_(
            "The project is one stretch of a split analysis; join the stretches "
            "with veloram-batch --join first: %s");
    }
    return N_("The project cannot be used: %s");
}

namespace {

const char* const kFormat = "veloram-project";

// The settings through their table: each kept under its key, as that setting writes it.
json SettingsJson(const FaceSettings& settings) {
    json kept = json::object();
    for (const Setting* setting : AllSettings()) {
        // The index adds a null under the key and hands it to keep to fill in, so the keys follow
        // the order of AllSettings(). A setting without keep gets no key.
        if (setting->keep) setting->keep(settings, kept[setting->key]);
    }
    return kept;
}

FaceSettings SettingsOf(const json& kept) {
    FaceSettings settings;
    for (const Setting* setting : AllSettings()) {
        if (!setting->takeUp) continue;
        const auto value = kept.find(setting->key);
        // A key in the file goes through takeUp; a missing one is read from the setting's before
        // text. With no before, or when either reader returns false, the project counts as
        // damaged. Keys that no setting knows are passed over.
        const bool read = value != kept.end()
                              ? setting->takeUp(*value, settings)
                              : setting->before && setting->read(setting->before, settings);
        if (!read)
            throw ProjectError(ProjectError::Kind::Damaged, std::string("setting ") + setting->key);
    }
    return settings;
}

// Numbers as the file holds them, refused when they are not whole or out of range:
// a damaged file must not become a huge or undefined value.
int Int(const json& value) {
    // The type is tested before get, which would throw on a string or null. 12.0 is refused too,
    // because the parser keeps it as floating point.
    if (!value.is_number_integer() || value.get<long long>() < std::numeric_limits<int>::min() ||
        value.get<long long>() > std::numeric_limits<int>::max()) {
        throw ProjectError(ProjectError::Kind::Damaged,
                           "'" + value.dump() + "' is no whole number");
    }
    return static_cast<int>(value.get<long long>());
}

double Real(const json& value, double least, double most) {
    // Both ends are allowed and integers pass, so a score of 1 reads as 1.0. Written as a negated
    // test for being inside, the check also refuses NaN, for which both comparisons are false.
    if (!value.is_number() || !(value.get<double>() >= least && value.get<double>() <= most)) {
        throw ProjectError(ProjectError::Kind::Damaged, "'" + value.dump() + "' is out of range");
    }
    return value.get<double>();
}

json BoxJson(const cv::Rect& box) {
    return json::array({box.x, box.y, box.width, box.height});
}

cv::Rect BoxOf(const json& box) {
    if (!box.is_array() || box.size() != 4) {
        throw ProjectError(ProjectError::Kind::Damaged, "a box is not four numbers");
    }
    const cv::Rect rect(Int(box[0]), Int(box[1]), Int(box[2]), Int(box[3]));
    if (rect.width < 0 || rect.height < 0) {
        throw ProjectError(ProjectError::Kind::Damaged, "a box has a negative size");
    }
    return rect;
}

// Faces become rows of six without keys, so their order is part of the format and must match the
// indices in TrackOf; one at frame 7 might read [7, 40, 30, 20, 24, 0.5].
json TrackJson(int id, const Centroid& track) {
    json faces = json::array();
    for (const auto& [frame, face] : track.Faces()) {
        json row = {frame, face.rect.x, face.rect.y, face.rect.width, face.rect.height};
        // A face the correction added, or a drawn box, has no confidence of its own.
        if (face.added || track.Drawn()) {
            row.push_back(nullptr);
        } else {
            row.push_back(face.confidence);
        }
        faces.push_back(std::move(row));
    }
    // ShotEnd() holds the largest int while no cut has ended the shot; the file has null instead,
    // and TrackOf turns it back.
    const bool ended = track.ShotEnd() != std::numeric_limits<int>::max();
    return {{"id", id},
            {"blur", track.Masked()},
            {"set_aside", track.IsSetAside()},
            {"drawn", track.Drawn()},
            {"closed", track.Closed()},
            {"missed", track.Missed()},
            {"box", BoxJson(track.Box())},
            {"score", track.Score()},
            {"shot_start", track.ShotStart()},
            {"held_until", track.HeldUntil()},
            {"shot_end", ended ? json(track.ShotEnd()) : json(nullptr)},
            {"faces", std::move(faces)}};
}

// Rebuilds a track in steps: faces, span, the blur choices, a fresh copy if the box was drawn, and
// last the tracker's state. A missing key makes at() throw, which ParseProject turns into a
// Damaged error.
Centroid TrackOf(const json& row) {
    Centroid track;
    for (const json& face : row.at("faces")) {
        if (!face.is_array() || face.size() != 6) {
            throw ProjectError(ProjectError::Kind::Damaged, "a face is not six values");
        }
        const int frame = Int(face[0]);
        if (frame < 0) throw ProjectError(ProjectError::Kind::Damaged, "a face before frame 0");
        const cv::Rect rect = BoxOf(json::array({face[1], face[2], face[3], face[4]}));
        // Null is taken as the correction's face here, though a drawn box's rows hold null as
        // well; the drawn branch below clears the mark again.
        const bool added = face[5].is_null();
        const float confidence = added ? 0.0f : static_cast<float>(Real(face[5], 0.0, 1.0));
        track.AddFace(frame, Face{rect, added, confidence});
    }
    const json& shotEnd = row.at("shot_end");
    track.SetSpan(Int(row.at("shot_start")), Int(row.at("held_until")),
                  shotEnd.is_null() ? std::numeric_limits<int>::max() : Int(shotEnd));
    track.SetMasked(row.at("blur").get<bool>());
    track.SetAside(row.at("set_aside").get<bool>());
    if (row.at("drawn").get<bool>()) {
        // A drawn box's faces are the user's, never the correction's.
        Centroid drawn;
        for (const auto& [frame, face] : track.Faces()) {
            drawn.AddFace(frame, Face{face.rect, false, 0.0f});
        }
        // Box, score, misses and closed state are not copied, because RestoreState sets them on
        // whichever track is kept.
        drawn.SetSpan(track.ShotStart(), track.HeldUntil(), track.ShotEnd());
        drawn.SetMasked(track.Masked());
        drawn.SetAside(track.IsSetAside());
        drawn.MarkDrawn();
        track = drawn;
    }
    // Has to come after the drawn copy replaced the track, which would otherwise lose these
    // values. A drawn track comes back closed even where the file says false.
    track.RestoreState(BoxOf(row.at("box")), static_cast<float>(Real(row.at("score"), 0.0, 1.0)),
                       Int(row.at("missed")), row.at("closed").get<bool>() || track.Drawn());
    return track;
}

json SegmentJson(const ProjectSegment& segment) {
    return {{"first_index", segment.firstIndex},
            {"last_index", segment.lastIndex < 0 ? json(nullptr) : json(segment.lastIndex)},
            {"read_from_index", segment.readFromIndex},
            {"reached_end", segment.reachedEnd},
            {"cut_indices", segment.cutIndices}};
}

ProjectSegment SegmentOf(const json& row) {
    ProjectSegment segment;
    segment.firstIndex = Int(row.at("first_index"));
    const json& last = row.at("last_index");
    segment.lastIndex = last.is_null() ? -1 : Int(last);
    segment.readFromIndex = Int(row.at("read_from_index"));
    segment.reachedEnd = row.at("reached_end").get<bool>();
    for (const json& cut : row.at("cut_indices")) segment.cutIndices.push_back(Int(cut));
    const bool ordered = std::is_sorted(segment.cutIndices.begin(), segment.cutIndices.end());
    // Requires 0 <= read_from_index <= first_index <= last_index, the last part only when an end
    // is given: 2475, 2500, 4999 passes, 2510, 2500, 4999 does not. Cuts must ascend because
    // JoinSegments looks them up by binary search; equal neighbours pass.
    if (segment.readFromIndex < 0 || segment.firstIndex < segment.readFromIndex ||
        (segment.lastIndex >= 0 && segment.lastIndex < segment.firstIndex) || !ordered) {
        throw ProjectError(ProjectError::Kind::Damaged, "the segment's frames are out of order");
    }
    return segment;
}

json SavedJson(const ProjectSavedCopy& saved) {
    return {{"path", saved.path}, {"bytes", saved.bytes}, {"modified", saved.modified}};
}

ProjectSavedCopy SavedOf(const json& row) {
    const json& bytes = row.at("bytes");
    const json& modified = row.at("modified");
    // The parser keeps a whole number without a minus sign as unsigned, so a negative size is
    // refused, while a time before 1970 may be negative. Int is not used, as it would refuse a
    // copy of 2 GiB or more.
    if (!bytes.is_number_unsigned() || !modified.is_number_integer()) {
        throw ProjectError(ProjectError::Kind::Damaged, "the saved copy's size or time");
    }
    return {row.at("path").get<std::string>(), bytes.get<std::uintmax_t>(),
            modified.get<long long>()};
}

Project ProjectOf(const json& root) {
    if (!root.is_object() || root.value("format", "") != kFormat) {
        throw ProjectError(ProjectError::Kind::Damaged, "it is not a Veloram project");
    }
    const int version = Int(root.at("version"));
    // Checked before the rest is read, since a newer layout may differ and would then be reported
    // as damage. kSegmentVersion is the highest version accepted here.
    if (version > kSegmentVersion) {
        throw ProjectError(ProjectError::Kind::Newer, "version " + std::to_string(version));
    }
    if (version < 1) {
        throw ProjectError(ProjectError::Kind::Damaged, "version " + std::to_string(version));
    }
    Project project;
    const json& movie = root.at("movie");
    project.movie.path = movie.at("path").get<std::string>();
    project.movie.size = cv::Size(Int(movie.at("width")), Int(movie.at("height")));
    project.movie.duration = Real(movie.at("duration"), 0.0, 1e9);
    project.movie.fps = Real(movie.at("fps"), 0.0, 1e6);
    project.movie.frames = Int(movie.at("frames"));
    project.movie.fingerprint = movie.at("fingerprint").get<std::string>();

    project.settings = SettingsOf(root.at("settings"));

    const json& analysis = root.at("analysis");
    project.analysis.frames = Int(analysis.at("frames"));
    project.analysis.complete = analysis.at("complete").get<bool>();
    project.analysis.nextId = Int(analysis.at("next_id"));
    project.analysis.shotStart = Int(analysis.at("shot_start"));
    if (project.analysis.frames < 0 || project.analysis.nextId < 0) {
        throw ProjectError(ProjectError::Kind::Damaged, "a negative count");
    }
    for (const json& row : root.at("tracks")) {
        const int id = Int(row.at("id"));
        // A repeated id has to be caught here, because emplace would keep the first track and drop
        // the second without a word.
        if (id < 0 || project.analysis.tracks.count(id)) {
            throw ProjectError(ProjectError::Kind::Damaged, "track " + std::to_string(id));
        }
        project.analysis.tracks.emplace(id, TrackOf(row));
    }
    if (root.contains("segment")) project.segment = SegmentOf(root.at("segment"));
    if (root.contains("saved")) project.saved = SavedOf(root.at("saved"));
    // Version 2 and a segment go together: 1 with a segment or 2 without one is refused, matching
    // how ProjectJson picks the version.
    if (project.segment.has_value() != (version == kSegmentVersion)) {
        throw ProjectError(ProjectError::Kind::Damaged, "version " + std::to_string(version));
    }
    return project;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) {
        throw ProjectError(ProjectError::Kind::Unreadable, path);
    }
    return text.str();
}

}  // namespace

std::string ProjectJson(const Project& project) {
    json tracks = json::array();
    for (const auto& [id, track] : project.analysis.tracks) {
        tracks.push_back(TrackJson(id, track));
    }
    const ProjectMovie& movie = project.movie;
    json root = {{"format", kFormat},
                 {"version", project.segment ? kSegmentVersion : kProjectVersion},
                 {"movie",
                  {{"path", movie.path},
                   {"width", movie.size.width},
                   {"height", movie.size.height},
                   {"duration", movie.duration},
                   {"fps", movie.fps},
                   {"frames", movie.frames},
                   {"fingerprint", movie.fingerprint}}},
                 {"settings", SettingsJson(project.settings)},
                 {"analysis",
                  {{"frames", project.analysis.frames},
                   {"complete", project.analysis.complete},
                   {"next_id", project.analysis.nextId},
                   {"shot_start", project.analysis.shotStart}}},
                 {"tracks", std::move(tracks)}};
    // Optional parts get a key only when set, which is what ProjectOf tests with contains.
    if (project.segment) root["segment"] = SegmentJson(*project.segment);
    if (project.saved) root["saved"] = SavedJson(*project.saved);
    // Invalid UTF-8 in a path is replaced rather than refused: the file must be written.
    return root.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

// Turns the JSON library's exceptions into ProjectError. parse_error must be caught before
// json::exception, its base, which here stands for missing keys and wrong types.
Project ParseProject(const std::string& text) {
    try {
        return ProjectOf(json::parse(text));
    } catch (const ProjectError&) {
        throw;
    } catch (const json::parse_error& error) {
        // Where the text stops being JSON, without the library's own words.
        const size_t end = std::min<size_t>(error.byte, text.size());
        const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<long>(end), '\n');
        throw ProjectError(ProjectError::Kind::Damaged,
                           "it stops being JSON at line " + std::to_string(line));
    } catch (const json::exception&) {
        throw ProjectError(ProjectError::Kind::Damaged, "a value is missing or of the wrong kind");
    }
}

void WriteProject(const std::string& path, const Project& project) {
    const std::string text = ProjectJson(project);
    try {
        PartialFile partial(path);
        {
            // The inner block closes the stream before Place, so the file is complete when it
            // takes over the path.
            std::ofstream out(fs::u8path(partial.Path()), std::ios::binary | std::ios::trunc);
            out << text;
            // Pushes the buffer out now, so a full disk shows in the stream's state; the
            // destructor would swallow the error. The test below also catches a file that did not
            // open.
            out.flush();
            if (!out) throw std::runtime_error(path + ": the disk refused the write");
        }
        partial.Place();
    } catch (const std::exception& error) {
        throw ProjectError(ProjectError::Kind::Unwritable, error.what());
    }
}

Project ReadProject(const std::string& path) {
    std::error_code error;
    if (!fs::is_regular_file(fs::u8path(path), error)) {
        throw ProjectError(ProjectError::Kind::Unreadable, path);
    }
    try {
        return ParseProject(ReadWhole(path));
    } catch (const ProjectError& failure) {
        // Keeps the kind and puts the path in front, because ParseProject sees only text and
        // cannot name the file.
        throw ProjectError(failure.kind(), path + ": " + failure.detail());
    }
}

std::string MovieFingerprint(const std::string& path) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    std::error_code error;
    const auto size = fs::file_size(fs::u8path(path), error);
    // An empty result stands for failure, so callers must test for it before comparing, as
    // CheckProjectMovie and FindProjectMovie do.
    if (!in || error) return {};

    AVHashContext* raw = nullptr;
    if (av_hash_alloc(&raw, "SHA256") < 0) return {};
    // Owns the context so that each return below frees it. av_hash_freep wants the address of a
    // pointer, hence the lambda.
    const std::unique_ptr<AVHashContext, void (*)(AVHashContext*)> hash(
        raw, [](AVHashContext* context) { av_hash_freep(&context); });
    av_hash_init(hash.get());
    // Hashing the size tells apart files whose sampled pieces are the same but whose lengths
    // differ.
    const std::string sizeText = std::to_string(size);
    av_hash_update(hash.get(), reinterpret_cast<const uint8_t*>(sizeText.data()), sizeText.size());
    constexpr std::uintmax_t kPiece = 1 << 20;
    std::vector<char> piece(kPiece);
    // A 10 MiB movie is read from 0, 4.5 and 9 MiB. At 1 MiB or less all three starts are 0 and
    // the file is hashed three times over; leaving out the repeats would no longer match the
    // fingerprints stored in projects.
    const std::uintmax_t starts[] = {0, size > kPiece ? size / 2 - kPiece / 2 : 0,
                                     size > kPiece ? size - kPiece : 0};
    for (const std::uintmax_t start : starts) {
        // A read cut short sets failbit, after which seekg would fail.
        in.clear();
        in.seekg(static_cast<std::streamoff>(start));
        in.read(piece.data(), static_cast<std::streamsize>(std::min(kPiece, size - start)));
        if (in.bad()) return {};
        // Takes the count really read, so that after a short read no bytes left from the previous
        // piece are hashed.
        av_hash_update(hash.get(), reinterpret_cast<const uint8_t*>(piece.data()),
                       static_cast<size_t>(in.gcount()));
    }
    char hex[2 * AV_HASH_MAX_SIZE + 1] = {};
    av_hash_final_hex(hash.get(), reinterpret_cast<uint8_t*>(hex), sizeof hex);
    return std::string("sha256:") + hex;
}

// stat follows symbolic links, so a link to a regular file counts, with its target's size and
// time.
std::optional<ProjectSavedCopy> SavedCopyAt(const std::string& path) {
    struct stat status {};
    if (path.empty() || ::stat(fs::u8path(path).c_str(), &status) != 0 ||
        !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return ProjectSavedCopy{path, static_cast<std::uintmax_t>(status.st_size),
                            static_cast<long long>(status.st_mtime)};
}

void CheckWholeMovie(const Project& project, const std::string& path) {
    if (project.segment) throw ProjectError(ProjectError::Kind::Segment, path);
}

void CheckProjectMovie(const Project& project, const std::string& moviePath) {
    const std::string fingerprint = MovieFingerprint(moviePath);
    // Tested first, or an unreadable movie would match a project whose stored fingerprint is empty
    // too.
    if (fingerprint.empty()) {
        throw ProjectError(ProjectError::Kind::OtherMovie, moviePath + " cannot be read");
    }
    if (fingerprint != project.movie.fingerprint) {
        throw ProjectError(ProjectError::Kind::OtherMovie,
                           moviePath + " is not " + project.movie.path + " as it was analysed");
    }
}

std::string FindProjectMovie(const Project& project, const std::string& projectPath) {
    const fs::path analysed = fs::u8path(project.movie.path);
    // For a project at /b/p.veloram and a movie analysed at /home/me/in/a.mp4, /b/a.mp4 is tried
    // first, then the old path. A file of the right name but other content is passed over.
    const fs::path beside = fs::u8path(projectPath).parent_path() / analysed.filename();
    for (const fs::path& candidate : {beside, analysed}) {
        const std::string fingerprint = MovieFingerprint(candidate.u8string());
        if (!fingerprint.empty() && fingerprint == project.movie.fingerprint) {
            return candidate.u8string();
        }
    }
    throw ProjectError(ProjectError::Kind::MovieMissing,
                       analysed.filename().u8string() + " is neither beside the project nor at " +
                           project.movie.path);
}

std::string ProjectFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    fs::path base;
    // An unset, empty or relative XDG_DATA_HOME is ignored, as the XDG rules ask for an absolute
    // path. Without HOME either, the folder is relative to the working directory.
    if (dataHome && fs::path(dataHome).is_absolute()) {
        base = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        base = fs::path(home ? home : ".") / ".local" / "share";
    }
    return (base / "veloram" / "projects").u8string();
}

std::string AutosavePath(const std::string& moviePath, const std::string& fingerprint) {
    // Drops the "sha256:" prefix and keeps 16 digits; without a colon, npos + 1 wraps to 0 and the
    // text is used from its start. A movie a.mp4 with digits 0123456789abcdef and more gives
    // a.mp4-0123456789abcdef.veloram.
    const std::string digits = fingerprint.substr(fingerprint.find(':') + 1).substr(0, 16);
    const std::string name = fs::u8path(moviePath).filename().u8string() + "-" + digits;
    return (fs::u8path(ProjectFolder()) / fs::u8path(name + kProjectExtension)).u8string();
}

bool IsProjectFile(const std::string& path) {
    // The comparison is case sensitive, and a file named just ".veloram" has no extension by the
    // path rules, so it is no project.
    const std::string extension = fs::u8path(path).extension().u8string();
    return extension == kProjectExtension;
}
