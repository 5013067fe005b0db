// A box drawn on one frame is followed until its content is lost, the shot cuts or it
// leaves the picture, and never past where the caller said to stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "track/box_follower.h"

namespace {

constexpr int kFrames = 80;  // 3.2 s at 25 fps
const cv::Size kPicture(640, 360);

// Stretches the fixture to the movie's size whatever its proportions, so both backgrounds can be
// swapped at a cut. A missing fixture gives an empty picture, on which the resize throws.
cv::Mat Still(const char* name) {
    const cv::Mat picture = cv::imread(std::string(VELORAM_FIXTURES_DIR "/") + name);
    cv::Mat still;
    cv::resize(picture, still, kPicture, 0, 0, cv::INTER_AREA);
    return still;
}

// The astronaut's face, cut out, moving over the match; from frame `cutAt` on, the
// shot is of the astronaut's whole picture with the same face still moving over it, so
// only the cut can end a follow there. The face may be partly or wholly outside.
class Movie {
public:
    using Path = std::function<cv::Rect(int index)>;

    // The default cutAt lies past the last index, so such a movie has no cut. The face is taken
    // from the fixture at full size, not from the shrunken still.
    explicit Movie(Path path, int cutAt = kFrames)
        : m_path(std::move(path)),
          m_cutAt(cutAt),
          m_match(Still("messi5.jpg")),
          m_astronaut(Still("astronaut.png")),
          m_face(cv::imread(VELORAM_FIXTURES_DIR "/astronaut.png")(cv::Rect(180, 70, 100, 100))) {}

    // Returns false outside 0 to kFrames - 1, which is how a follow learns that the movie has
    // ended. A frame without the face is still a frame and returns true.
    bool FrameAt(int index, cv::Mat& frame) const {
        if (index < 0 || index >= kFrames) return false;
        // Cloned because the face is painted over it; otherwise each frame would leave its face in
        // the stored background.
        frame = (index < m_cutAt ? m_match : m_astronaut).clone();
        const cv::Rect place = m_path(index);
        const cv::Rect seen = Truth(index);
        if (seen.empty()) return true;
        cv::Mat face;
        cv::resize(m_face, face, place.size(), 0, 0, cv::INTER_AREA);
        // Moves the visible part into the face's own coordinates. With the face at (-20, 120), 80
        // x 80, the part seen is (0, 120, 60, 80), copied from (20, 0, 60, 80) of the face.
        face(seen - place.tl()).copyTo(frame(seen));
        return true;
    }
    // The part of the face in the picture.
    cv::Rect Truth(int index) const { return m_path(index) & cv::Rect(cv::Point(), kPicture); }

private:
    Path m_path;
    int m_cutAt;
    cv::Mat m_match, m_astronaut, m_face;
};

// Stays wholly inside for the whole movie: frame 79 has it at (337, 179), ending at (417, 259).
cv::Rect Drift(int i) {
    return {100 + 3 * i, 100 + i, 80, 80};
}
// Speed and direction change all the time, by up to about 13 pixels a frame across and 8 down. The
// box keeps within x 80 to 560 and y 40 to 320, so it is never clipped.
cv::Rect Curve(int i) {
    return {static_cast<int>(280 + 200 * std::sin(i / 15.0)),
            static_cast<int>(140 + 100 * std::cos(i / 12.0)), 80, 80};
}
// One percent larger each frame, from a side of 60 to 131 in frame 79; followed backward, the same
// path shrinks.
cv::Rect Grow(int i) {
    const int side = static_cast<int>(60 * std::pow(1.01, i));
    return {200 + i, 100, side, side};
}

// Common area over the area of both together, 1 for equal boxes and 0 for separate ones. Two 80 x
// 80 boxes 20 pixels apart sideways share 4800 of 8000, giving 0.6. At least one box must have an
// area, or this divides zero by zero.
double Overlap(const cv::Rect& a, const cv::Rect& b) {
    const double common = (a & b).area();
    return common / (a.area() + b.area() - common);
}

// Starts from the true place of the face, already clipped to the picture, so any later drift comes
// from the following itself.
std::map<int, cv::Rect> Follow(const Movie& movie, int start, FollowDirection direction,
                               int limit) {
    const FrameAt frameAt = [&movie](int index, cv::Mat& frame) {
        return movie.FrameAt(index, frame);
    };
    return FollowBox(frameAt, start, movie.Truth(start), direction, limit);
}

// Frames first to last, each present once.
void ExpectSpan(const std::map<int, cv::Rect>& boxes, int first, int last) {
    // Leaves only this helper when it fails, not the calling test, but that is enough to keep
    // begin and rbegin below from being read on an empty map.
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.begin()->first, first);
    EXPECT_EQ(boxes.rbegin()->first, last);
    // Keys are unique, so the right ends and the right count leave no room for a gap: 40 to 79
    // must hold 40 boxes.
    EXPECT_EQ(static_cast<int>(boxes.size()), last - first + 1);
}

}  // namespace

// Followed for 2.2 s from either end of the movie.
TEST(BoxFollower, StaysOnTheContentEitherWay) {
    constexpr int kSpan = 55;
    const struct {
        const char* name;
        Movie::Path path;
        FollowDirection direction;
    } cases[] = {
        {"drift forward", Drift, FollowDirection::Forward},
        {"drift backward", Drift, FollowDirection::Backward},
        {"curve forward", Curve, FollowDirection::Forward},
        {"growing forward", Grow, FollowDirection::Forward},
        {"shrinking: growing, backward", Grow, FollowDirection::Backward},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Movie movie(c.path);
        const bool forward = c.direction == FollowDirection::Forward;
        const int start = forward ? 0 : kFrames - 1;
        // Both directions cover 55 frames: 0 to 54 forward, 79 down to 25 backward.
        const int limit = forward ? kSpan - 1 : kFrames - kSpan;
        const auto boxes = Follow(movie, start, c.direction, limit);
        ExpectSpan(boxes, std::min(start, limit), std::max(start, limit));
        for (const auto& [index, box] : boxes) {
            EXPECT_GE(Overlap(box, movie.Truth(index)), 0.5) << "frame " << index;
        }
    }
}

TEST(BoxFollower, StopsAtACutOrWhereTheContentVanishes) {
    constexpr int kChange = 40;
    // The face jumps out of the picture while the background stays the same, so the loss of the
    // content has to end the follow without help from a cut.
    const Movie::Path vanishing = [](int i) {
        return i < kChange ? Drift(i) : cv::Rect(-500, -500, 80, 80);
    };
    // The mirror case: going back from the last frame, 40 is the last one that still has the face.
    const Movie::Path appearing = [](int i) {
        return i >= kChange ? Drift(i) : cv::Rect(-500, -500, 80, 80);
    };
    const struct {
        const char* name;
        Movie movie;
        int start;
        FollowDirection direction;
        // In frame order, not in the order followed, so a backward follow ends at first.
        int first, last;
    } cases[] = {
        {"cut ahead", Movie(Drift, kChange), 0, FollowDirection::Forward, 0, kChange - 1},
        {"cut behind", Movie(Drift, kChange), kFrames - 1, FollowDirection::Backward, kChange,
         kFrames - 1},
        {"vanishes ahead", Movie(vanishing), 0, FollowDirection::Forward, 0, kChange - 1},
        {"vanishes behind", Movie(appearing), kFrames - 1, FollowDirection::Backward, kChange,
         kFrames - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The far end of the movie, so that a follow ending at the change was not stopped by its
        // limit.
        const int limit = c.direction == FollowDirection::Forward ? kFrames - 1 : 0;
        ExpectSpan(Follow(c.movie, c.start, c.direction, limit), c.first, c.last);
    }
}

// Followed until hardly any of it shows, clipped to the picture, and no further once it
// has gone. Half out, the box goes on at the speed measured before, so it may outlast
// the content by a frame.
TEST(BoxFollower, StopsOnceTheContentHasLeftThePicture) {
    const struct {
        const char* name;
        Movie::Path path;
        int start;
        FollowDirection direction;
    } cases[] = {
        {"out at the right", [](int i) { return cv::Rect(400 + 4 * i, 150, 80, 80); }, 0,
         FollowDirection::Forward},
        {"out at the top, drifting", [](int i) { return cv::Rect(300 + i, 200 - 5 * i, 80, 80); },
         0, FollowDirection::Forward},
        {"out at the bottom, fast", [](int i) { return cv::Rect(280, 200 + 6 * i, 80, 80); }, 0,
         FollowDirection::Forward},
        {"out at a corner", [](int i) { return cv::Rect(450 + 4 * i, 150 + 3 * i, 80, 80); }, 0,
         FollowDirection::Forward},
        {"in from the left, followed back",
         [](int i) { return cv::Rect(-80 + 3 * i, 120, 80, 80); }, kFrames - 1,
         FollowDirection::Backward},
    };
    const cv::Rect picture(cv::Point(), kPicture);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Movie movie(c.path);
        // The share of the content in the picture.
        const auto shows = [&](int i) {
            // Divides by the area of the unclipped place, so it falls from 1 to 0 as the face
            // leaves.
            return static_cast<double>(movie.Truth(i).area()) / c.path(i).area();
        };
        const int step = c.direction == FollowDirection::Forward ? 1 : -1;
        // Becomes the first frame showing a tenth or less. For the path out at the right, frame 58
        // has 8 of 80 columns left, exactly a tenth.
        int lastTenth = c.start;
        while (shows(lastTenth) > 0.1) lastTenth += step;
        // Becomes the first frame with nothing left: 60 on that same path, where x reaches 640.
        // The follow must then end in 58 to 60.
        int gone = lastTenth;
        while (shows(gone) > 0.0) gone += step;

        // The limit lies one frame beyond the movie, at 80 or -1, so it cannot be what ends the
        // follow.
        const auto boxes = Follow(movie, c.start, c.direction, c.start + kFrames * step);
        ASSERT_FALSE(boxes.empty());
        // The map is sorted by frame, so the last box reached going backward is its first entry.
        const int end = step > 0 ? boxes.rbegin()->first : boxes.begin()->first;
        // Multiplying by step turns the difference into frames along the follow, so one check
        // serves both directions.
        EXPECT_GE((end - lastTenth) * step, 0) << "let go while a tenth of it still showed";
        EXPECT_LE((end - gone) * step, 0) << "followed after it had gone";
        for (const auto& [index, box] : boxes) {
            SCOPED_TRACE("frame " + std::to_string(index));
            EXPECT_EQ(box & picture, box);
            const cv::Rect truth = movie.Truth(index);
            // The demand loosens as the face leaves: a close match while over half shows, half of
            // the visible part covered down to a quarter, and below that only a box within the
            // picture.
            if (shows(index) > 0.5) {
                EXPECT_GE(Overlap(box, truth), 0.5);
            } else if (shows(index) >= 0.25) {
                EXPECT_GE((box & truth).area() * 2, truth.area()) << "half of what shows covered";
            }
        }
    }
}

// The limit, the movie's ends and the caller end the follow, and no frame past the
// limit or before the first is even asked for.
TEST(BoxFollower, EndsWhereTheCallerOrTheMovieSays) {
    const struct {
        const char* name;
        int start;
        FollowDirection direction;
        int limit;
        int lastFrame;    // FrameAt says false after it
        // The frame refused gets no box, so stopping at 25 ends the span at 24. No frame has index
        // -1, which means the caller never stops.
        int stopAt;       // keepFollowing says false there
        int first, last;  // expected span
    } cases[] = {
        {"limit ahead", 10, FollowDirection::Forward, 30, kFrames - 1, -1, 10, 30},
        {"limit behind", 60, FollowDirection::Backward, 45, kFrames - 1, -1, 45, 60},
        {"limit on the start", 20, FollowDirection::Forward, 20, kFrames - 1, -1, 20, 20},
        {"limit on the wrong side", 20, FollowDirection::Forward, 10, kFrames - 1, -1, 20, 20},
        {"movie ends", 30, FollowDirection::Forward, 1000, 44, -1, 30, 44},
        {"movie starts", 15, FollowDirection::Backward, -50, kFrames - 1, -1, 0, 15},
        {"caller stops", 10, FollowDirection::Forward, kFrames - 1, kFrames - 1, 25, 10, 24},
        {"caller stops going back", 50, FollowDirection::Backward, 0, kFrames - 1, 35, 36, 50},
    };
    const Movie movie(Drift);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> asked;
        const FrameAt frameAt = [&](int index, cv::Mat& frame) {
            // Noted before answering, so requests that are refused count too.
            asked.push_back(index);
            return index <= c.lastFrame && movie.FrameAt(index, frame);
        };
        const KeepFollowing keepFollowing = [&](int index) { return index != c.stopAt; };
        const auto boxes =
            FollowBox(frameAt, c.start, movie.Truth(c.start), c.direction, c.limit, keepFollowing);
        ExpectSpan(boxes, c.first, c.last);
        for (const int index : asked) {
            EXPECT_LE(index, std::max(c.start, c.limit));
            // The floor of 0 matters for the limit of -50: asking for frame -1 would fail here,
            // even though the limit allows it.
            EXPECT_GE(index, std::max(std::min(c.start, c.limit), 0));
        }
    }
}

TEST(BoxFollower, ABoxOutsideOrOnNoFrameGivesNothingAndOnePartlyOutIsClipped) {
    const Movie movie(Drift);
    const FrameAt frameAt = [&movie](int index, cv::Mat& frame) {
        return movie.FrameAt(index, frame);
    };
    const FrameAt none = [](int, cv::Mat&) { return false; };
    const struct {
        const char* name;
        // Refers to one of the two functions above, which must outlive the table.
        const FrameAt& frames;
        cv::Rect box;
        int limit;
        // The follow starts on frame 5. Clipping (-20, -10, 80, 60) takes 20 columns and 10 rows
        // away, leaving (0, 0, 60, 50). The 1 x 1 box keeps its starting frame but gets no
        // further, though the limit is 10.
        std::map<int, cv::Rect> expected;
    } cases[] = {
        {"no frame to start on", none, Drift(5), 10, {}},
        {"box wholly outside", frameAt, {700, 10, 50, 50}, 10, {}},
        {"box partly outside, clipped", frameAt, {-20, -10, 80, 60}, 5, {{5, {0, 0, 60, 50}}}},
        {"box too small for the tracker", frameAt, {10, 10, 1, 1}, 10, {{5, {10, 10, 1, 1}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto boxes = FollowBox(c.frames, 5, c.box, FollowDirection::Forward, c.limit);
        EXPECT_EQ(boxes, c.expected);
    }
}
