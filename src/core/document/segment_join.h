// The segments of one movie, analysed each on its own machine, joined into the project
// one analysis of the whole movie would have made: a track that crosses a border is
// one track, its IDs follow first appearance, and the correction runs once over all.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "document/project.h"

// Why segments cannot be joined. The what() text is English; Text(kind) is the message
// a front end translates, with the detail for its %s.
class JoinError : public std::runtime_error {
public:
    enum class Kind { NotSegment, Unfinished, OtherMovie, OtherSettings, Gap, GapToEnd, Twice };
    JoinError(Kind kind, const std::string& detail);
    Kind kind() const { return m_kind; }
    const std::string& detail() const { return m_detail; }
    static const char* Text(Kind kind);

private:
    Kind m_kind;
    std::string m_detail;
};

struct SegmentFile {
    std::string path;  // named in errors
    Project project;
};

// Two boxes of one face in one frame of the overlap, as the join matches them.
constexpr double kSameFaceOverlap = 0.5;

// Joins the segments, in any order: they must be of one movie, analysed with the same
// settings to the end of their stretches, which cover the movie from its first frame to
// its end without a gap or a frame twice. Throws JoinError.
//
// Where two stretches meet, the earlier segment's tracks hold the overlap the later one
// read again; a later track is the continuation of an earlier one when their boxes in
// the overlap are the same face (overlap over union of kSameFaceOverlap or more) in most
// frames both have, and no cut lies between them. Later tracks seen only in the overlap
// were the earlier segment's to find. Cuts come from the segment whose stretch they are in.
Project JoinSegments(std::vector<SegmentFile> segments);
