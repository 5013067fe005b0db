// The check of a saved movie: a face the user left visible is not a finding, the same
// face is one when the tracks say it should have been blurred, and a blurred face is
// not found at all, nor one found under the blur the copy shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <opencv2/imgproc.hpp>

#include "bundled_networks.h"
#include "save/export_pass.h"
#include "face_network.h"
#include "save/save_check.h"
#include "document/session.h"
#include "moving_object.h"
#include "test_files.h"

namespace {

// A track with a face in this one frame only, so a question about another frame must find nothing.
Centroid TrackAt(int frame, cv::Rect box, bool masked, bool aside = false) {
    Centroid track;
    track.SetExist(frame, Face{box});
    track.SetMasked(masked);
    track.SetAside(aside);
    return track;
}

TEST(LeftVisible, OnlyAFaceCentredOnATrackNotBlurredInThatFrame) {
    const cv::Size picture(320, 240);
    const cv::Rect face(100, 60, 40, 50);  // centre (120, 85)
    struct Case {
        const char* what;
        Centroid track;
        cv::Rect found;
        int frame;
        bool visible;
    };
    const Case cases[] = {
        {"unticked track, same box", TrackAt(5, face, false), face, 5, true},
        {"unticked track, a tighter box", TrackAt(5, face, false), cv::Rect(110, 72, 20, 24), 5,
         true},
        {"unticked track, centre within the margin", TrackAt(5, face, false),
         cv::Rect(122, 60, 40, 50), 5, true},
        {"set aside, tick kept", TrackAt(5, face, true, true), face, 5, true},
        {"blurred track", TrackAt(5, face, true), face, 5, false},
        {"unticked track in another frame", TrackAt(5, face, false), face, 6, false},
        {"a face beside the unticked one", TrackAt(5, face, false), cv::Rect(150, 60, 40, 50), 5,
         false},
    };
    // What counts is the centre of the found box. The tighter box is centred on (120, 84), inside
    // the track's box. The one at x = 122 is centred on x = 142, 2 pixels past the right edge at
    // 140, and passes only through the margin; the one at x = 150 is centred on 170, too far out.
    for (const Case& c : cases) {
        const std::map<int, Centroid> tracks{{0, c.track}};
        EXPECT_EQ(LeftVisible(c.found, c.frame, tracks, picture), c.visible) << c.what;
    }
}

// A face found where the analysis had a blurred face a moment before or after: it lost
// that face, or boxed it too small, and the finding is likely a face.
TEST(BesideABlurredTrack, ATrackedFaceAtThatPlaceWithinTwoSeconds) {
    const cv::Rect face(100, 60, 40, 50);
    const struct {
        const char* what;
        Centroid track;
        cv::Rect found;
        int frame;
        bool beside;
    } cases[] = {
        {"the same frame, a larger box", TrackAt(10, face, true), cv::Rect(90, 50, 60, 70), 10,
         true},
        {"two seconds after the track's frame", TrackAt(10, face, true), face, 60, true},
        {"two seconds before it", TrackAt(60, face, true), face, 10, true},
        {"more than two seconds after", TrackAt(10, face, true), face, 61, false},
        {"a box beside the track's", TrackAt(10, face, true), cv::Rect(141, 60, 40, 50), 10, false},
        {"a track left visible", TrackAt(10, face, false), face, 10, false},
    };
    for (const auto& c : cases) {
        const std::map<int, Centroid> tracks{{0, c.track}};
        EXPECT_EQ(BesideABlurredTrack(c.found, c.frame, 25.0, tracks), c.beside) << c.what;
    }
}

TEST(KeptDetail, TheMiddleOfTheBoxSavedAgainstTheSource) {
    cv::Mat source(120, 160, CV_8UC3);
    // Random noise has fine detail everywhere, so a blur takes away a great deal of it wherever it
    // is applied.
    cv::randu(source, 0, 255);
    const cv::Rect box(40, 30, 60, 50);
    cv::Mat blurred = source.clone();
    cv::GaussianBlur(source(box), blurred(box), cv::Size(15, 15), 0);
    cv::Mat edgeBlurred = source.clone();  // a blur that covers only the box's rim
    edgeBlurred(box).setTo(cv::Scalar(0, 0, 0));
    // Puts the middle back after the whole box was blackened. The 42 by 36 patch at (49, 37)
    // leaves a rim of 9 columns on each side and 7 rows above and below, so only the rim differs
    // from the source.
    source(cv::Rect(box.x + 9, box.y + 7, 42, 36)).copyTo(edgeBlurred(cv::Rect(49, 37, 42, 36)));
    const cv::Mat flat(120, 160, CV_8UC3, cv::Scalar(90, 90, 90));
    struct Case {
        const char* what;
        const cv::Mat& source;
        const cv::Mat& saved;
        bool hidden;
    };
    const Case cases[] = {
        {"saved as it was", source, source, false},
        {"blurred", source, blurred, true},
        {"only its rim blurred", source, edgeBlurred, false},
        {"nothing to hide in the source", flat, flat, false},
    };
    for (const Case& c : cases) {
        // Below kKeptDetail a face counts as hidden. A flat source has no detail to lose, and that
        // must not be taken as proof of a blur, so it has to stay at or above the limit.
        EXPECT_EQ(KeptDetail(c.source, c.saved, box) < kKeptDetail, c.hidden) << c.what;
    }
}

// A textured face in a picture, as the export saves it: blurred over its track's box
// with the margin (or not at all, as a copy that failed to), then a little noise, as the
// encoder leaves; the same against a soft source, where the detail rule cannot tell.
TEST(UnderAppliedBlur, AFaceFoundMostlyUnderTheBlurTheCopyShows) {
    const cv::Size picture(320, 240);
    cv::Mat sharp(picture, CV_8UC3);
    cv::randu(sharp, 0, 255);
    cv::Mat soft;
    cv::GaussianBlur(sharp, soft, cv::Size(0, 0), 6);
    const cv::Rect face(120, 80, 60, 70);
    const auto saved = [&](const cv::Mat& source, const std::map<int, Centroid>& tracks,
                           BlurMargin margin) {
        cv::Mat copy = source.clone();
        BlurTracksInFrame(copy, 5, tracks, margin);
        cv::Mat noise(picture, CV_8UC3);
        cv::randn(noise, 0, 1);
        return cv::Mat(copy + noise);
    };
    const std::map<int, Centroid> blurred{{0, TrackAt(5, face, true)}};
    const std::map<int, Centroid> notBlurred{{0, TrackAt(5, face, false)}};
    struct Case {
        const char* what;
        const cv::Mat& source;
        std::map<int, Centroid> savedWith;  // the tracks the copy was blurred by
        BlurMargin margin;
        cv::Rect found;
        int frame;
        bool hidden;
    };
    const Case cases[] = {
        {"the track's box", sharp, blurred, BlurMargin::Normal, face, 5, true},
        {"no margin", sharp, blurred, BlurMargin::None, face, 5, true},
        {"wide margin, a looser box", sharp, blurred, BlurMargin::Wide, cv::Rect(105, 62, 90, 105),
         5, true},
        {"a soft face", soft, blurred, BlurMargin::Normal, face, 5, true},
        {"a box mostly beside the blur", sharp, blurred, BlurMargin::Normal,
         cv::Rect(165, 80, 60, 70), 5, false},
        // The finest plan's box of a blurred close-up with its hair, or of a face cut by
        // the top with the shirt below: loose, so that little of its middle is blurred.
        {"a loose box centred on the blur", sharp, blurred, BlurMargin::Normal,
         cv::Rect(60, 40, 180, 160), 5, true},
        {"a loose box, the copy not blurred", sharp, notBlurred, BlurMargin::Normal,
         cv::Rect(60, 40, 180, 160), 5, false},
        {"the copy not blurred", sharp, notBlurred, BlurMargin::Normal, face, 5, false},
        {"a soft face not blurred", soft, notBlurred, BlurMargin::Normal, face, 5, false},
        {"another frame", sharp, blurred, BlurMargin::Normal, face, 6, false},
    };
    for (const Case& c : cases) {
        const cv::Mat copy = saved(c.source, c.savedWith, c.margin);
        // The check is told every track was blurred, as the tracks say.
        EXPECT_EQ(UnderAppliedBlur(c.found, c.frame, blurred, c.margin, c.source, copy), c.hidden)
            << c.what << ": blur over " << BlurCover(c.found, c.frame, blurred, c.margin, picture)
            << " of its middle, detail kept " << KeptDetail(c.source, copy, c.found);
    }
    // The soft face is the one the detail rule alone let through.
    EXPECT_GE(KeptDetail(soft, saved(soft, blurred, BlurMargin::Normal), face), kKeptDetail);
}

// Takes the map by value and changes that copy, so the analysed tracks can be used again for the
// next case.
std::map<int, Centroid> WithBlur(std::map<int, Centroid> tracks, bool masked) {
    for (auto& [id, track] : tracks) track.SetMasked(masked);
    return tracks;
}

// A set counts a frame once, even if the check found several faces in it, so the result can be
// compared with the frames of the analysis.
std::set<int> FoundFrames(const SaveCheck& check) {
    std::set<int> frames;
    for (const CheckFinding& finding : check.findings) frames.insert(finding.frame);
    return frames;
}

// The whole path with the real networks: analyse a movie, save it with or without blur, then check
// the saved file against the source. What was saved and what the check is told are set apart, so a
// mismatch between them can be staged.
TEST(SaveCheck, ListsTheFramesOfAFaceSavedVisibleOnlyWhenItShouldHaveBeenBlurred) {
    const TemporaryFolder folder("veloram_save_check_");
    const std::string movie = MakeAstronautMovie(folder.path() / "astronaut.mp4");
    Session session(NetworkDetectors(BuiltNetworks(), DetectorSetting{}));
    session.LoadDetector();
    ASSERT_TRUE(session.Open(movie));
    while (!session.Step().Ends()) {}
    // The tracks are copied here, before the cases change the blur ticks in the session.
    const std::map<int, Centroid> analysed = session.View().Tracks();
    ASSERT_FALSE(analysed.empty());
    std::set<int> faceFrames;
    for (const auto& [id, track] : analysed) {
        for (const auto& [frame, face] : track.Faces()) faceFrames.insert(frame);
    }
    // The movie has 20 frames. With too few faces found here, the comparison below would pass or
    // fail for reasons that have nothing to do with the check.
    ASSERT_GE(faceFrames.size(), 18u) << "the analysis lost the astronaut";

    CheckSettings settings;
    settings.networks = BuiltNetworks();
    const std::atomic<bool> go{false};
    struct Case {
        const char* what;
        bool savedBlurred;
        bool checkedBlurred;  // the choice the check is given
        bool found;
    };
    const Case cases[] = {
        {"left visible on purpose", false, false, false},
        {"left visible, then ticked again", false, true, true},
        {"blurred", true, true, false},
    };
    // savedBlurred decides the pixels of the file, checkedBlurred only the tracks handed to the
    // check. Each case writes over the same saved.mp4, so the save has to come before the check in
    // every round.
    for (const Case& c : cases) {
        NoObserver observer;
        const std::string saved = (folder.path() / "saved.mp4").string();
        for (const auto& [id, track] : analysed)
            session.Edit().Tracker().SetMasked(id, c.savedBlurred);
        session.Save(saved, observer);
        const SaveCheck check =
            CheckSavedMovie(saved, movie, WithBlur(analysed, c.checkedBlurred), settings, {}, go);
        std::printf("%s: %zu findings in %d frames, %.3f s a frame\n", c.what,
                    check.findings.size(), check.framesChecked,
                    check.seconds / std::max(check.framesChecked, 1));
        EXPECT_EQ(check.failure, "") << c.what;
        // No sample is set in the settings, so all 20 frames must be looked at.
        EXPECT_EQ(check.framesChecked, 20) << c.what;
        if (!c.found) {
            EXPECT_TRUE(check.findings.empty())
                << c.what << ": first at frame " << check.findings.front().frame;
            // A case that expects nothing ends here; the comparisons below need findings.
            continue;
        }
        // Most of the face's frames, and none where it was not.
        const std::set<int> found = FoundFrames(check);
        // Nine tenths in whole numbers: with the face in 20 frames, 18 must be found, as 18 * 10 =
        // 20 * 9. The small allowance is for faces that the encoded copy makes harder to find.
        EXPECT_GE(found.size() * 10, faceFrames.size() * 9) << c.what;
        for (const int frame : found) EXPECT_EQ(faceFrames.count(frame), 1u) << frame;
        for (const CheckFinding& finding : check.findings) {
            // The movie runs at 25 frames a second, so the time is the index over 25, counted from
            // 0.
            EXPECT_NEAR(finding.seconds, finding.frame / 25.0, 1e-9);
        }
    }
}

// The default check: frames spread over the movie, and where a face the analysis lost
// shows, just before each track's first frame and just after its last.
TEST(CheckSample, SpreadsOverTheMovieAndHoldsTheEndsOfEveryTrack) {
    // Track 0 has faces at frames 5 and 40 only, so its ends ask for frames 4 and 41. Track 1 lies
    // on the last frame, 129: it asks for 128, and 130 must be left out because it is past the
    // end.
    std::map<int, Centroid> tracks;
    tracks.emplace(0, TrackAt(5, {10, 10, 30, 40}, true));
    tracks[0].SetExist(40, Face{cv::Rect(10, 10, 30, 40)});
    tracks.emplace(1, TrackAt(129, {10, 10, 30, 40}, false));
    const std::set<int> sample = CheckSample(tracks, 130, 12);
    for (const int frame : {0, 12, 24, 120, 129, 4, 41, 128}) {
        EXPECT_EQ(sample.count(frame), 1u) << frame;
    }
    // A step of 12 over 130 frames gives 0 to 120, which is 11 frames; then come the last one, 4
    // and 41, and 128, 15 in all. The exact size shows that no other frames slip in.
    EXPECT_EQ(sample.size(), 11u + 1u + 2u + 1u) << "spread, the last, around two tracks";
    EXPECT_EQ(*sample.rbegin(), 129) << "nothing beyond the movie";
    // With no frames there is nothing to sample, not even frame 0, and a movie of one frame gives
    // just that frame, though it is both the first and the last.
    EXPECT_TRUE(CheckSample(tracks, 0, 12).empty());
    EXPECT_EQ(CheckSample({}, 1, 12), std::set<int>{0});
    // The default keeps to about half the analysis's work: wider apart where the finest
    // plan costs more against the analysis's, as in 4K.
    const int hd = CheckSpacing({}, 10000, {1280, 720});
    const int uhd = CheckSpacing({}, 10000, {3840, 2160});
    EXPECT_GE(hd, 4);
    // The 4K picture has nine times the pixels of the 1280 by 720 one.
    EXPECT_GT(uhd, hd);
    // Frames around the tracks' ends are extra work within the same limit, so the spread can get
    // wider but not closer.
    EXPECT_GE(CheckSpacing(tracks, 10000, {1280, 720}), hd) << "the tracks' ends take their share";
}

// Two very different pictures of one second each are joined, which puts a hard cut at frame 25. No
// tracks are given, so frames beyond the sample can only come from the cut.
TEST(SaveCheck, ASampledCheckAlsoLooksJustAfterEveryCut) {
    const TemporaryFolder folder("veloram_save_check_");
    const std::string movie = (folder.path() / "cut.mp4").string();
    // Needs an ffmpeg program with libx264 on the machine that runs the tests.
    RunProgram({"ffmpeg",
                "-v",
                "error",
                "-y",
                "-f",
                "lavfi",
                "-i",
                "testsrc2=size=320x240:rate=25:duration=1",
                "-f",
                "lavfi",
                "-i",
                "smptebars=size=320x240:rate=25:duration=1",
                "-filter_complex",
                "[0][1]concat=n=2:v=1[v]",
                "-map",
                "[v]",
                "-c:v",
                "libx264",
                "-pix_fmt",
                "yuv420p",
                movie});
    CheckSettings settings;
    settings.networks = BuiltNetworks();
    // Asking for frame 0 alone leaves the cut's frames as the only other ones that can be counted.
    settings.sample = std::set<int>{0};
    const std::atomic<bool> go{false};
    // The movie is checked against itself, as only the choice of frames matters here, not what is
    // found in them.
    const SaveCheck check = CheckSavedMovie(movie, movie, {}, settings, {}, go);
    EXPECT_EQ(check.failure, "");
    EXPECT_EQ(check.framesChecked, 1 + kFramesAfterCut) << "the first frame and the cut's";
}

// Both a file that is no movie and a path with no file must come back as a reason in failure, with
// no findings and no exception. A caller must therefore read failure before taking an empty list
// to mean that no face was found.
TEST(SaveCheck, AMovieThatCannotBeReadIsAFailureNotACrash) {
    const TemporaryFolder folder("veloram_save_check_");
    const std::string notes = (folder.path() / "notes.mp4").string();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the check opens the file.
    std::ofstream(notes) << "not a movie at all\n";
    CheckSettings settings;
    settings.networks = BuiltNetworks();
    const std::atomic<bool> go{false};
    for (const std::string& path : {notes, (folder.path() / "missing.mp4").string()}) {
        const SaveCheck check = CheckSavedMovie(path, path, {}, settings, {}, go);
        EXPECT_NE(check.failure, "") << path;
        EXPECT_TRUE(check.findings.empty()) << path;
    }
}

}  // namespace
