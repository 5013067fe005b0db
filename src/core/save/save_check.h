// The check of a saved movie: the saved copy is read again and the face detector, at
// its finest plan, looks at its frames on its own (a sample of them by default). Every face it
// finds there is one the copy may show, unless the user chose to leave it visible or it lies under
// the blur (UnderAppliedBlur, then kKeptDetail): a face the analysis missed, or one a track's box
// left partly bare, is listed.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "detect/detection_pipeline.h"
#include "common/blur_margin.h"
#include "common/face_records.h"
#include "detect/scale_plan.h"

// A face the detector found in the saved copy outside every track left visible.
struct CheckFinding {
    int frame = 0;       // 0 for the movie's first, as the analysis counts them
    double seconds = 0;  // when a player shows it: frame / frames per second
    cv::Rect box;        // in the saved picture, upright
    float confidence = 0.0f;
    double keptDetail = 1.0;        // KeptDetail of its box
    bool underAppliedBlur = false;  // what UnderAppliedBlur says of it
    bool besideTrack = false;       // BesideABlurredTrack: a face the analysis lost there
    bool notAFace = false;          // the user looked and marked it so
};

struct SaveCheck {
    std::vector<CheckFinding> findings;  // in frame order
    // Faces found under the blur the export applied (UnderAppliedBlur) and so let pass,
    // in frame order: what the detector still sees in a blurred face.
    std::vector<CheckFinding> underBlur;
    int framesChecked = 0;
    double seconds = 0;    // spent on the check, reading included
    bool stopped = false;  // the stop flag ended it before the movie's end
    std::string failure;   // why it could not run to the end (English); empty when it did
};

constexpr double kCheckThreshold = 0.5;

struct CheckSettings {
    // Make the face networks; called once for each network of the setting.
    NetworkLoaders networks;
    // The small-face network, whatever the analysis ran: it finds what the SSD's plan
    // finds and the small faces it misses, at a fraction of its price.
    Detector faceDetector = Detector::SmallFace;
    DetectorSetting detector;
    // Its findings are for the user to act on: at its finest plan the network takes a
    // shirt's fold for a 17-px face at 0.40 in the crowd movie, none above 0.5 on the
    // ground-truth movies.
    double threshold = kCheckThreshold;
    // The finest plan there is: the check is there for the faces the analysis, at the
    // user's coarser and faster plan, did not find.
    int smallestFace = kFinestFace;
    // The margin the export grew the tracks' boxes by.
    BlurMargin margin = kDefaultMargin;
    // Checks the frames whose index is a multiple of it; 1: every frame.
    int every = 1;
    // When set, only these frames are checked (CheckSample), and the frames after each
    // cut the check sees in the saved movie.
    std::optional<std::set<int>> sample;
};

// The frames a check looks at by default: spacing apart over the movie's frames (its
// first and last among them), and the frame before each track's first and after its
// last, where a face the analysis lost shows before it is found and after it is lost.
// The frames after every cut are added as the check meets them.
std::set<int> CheckSample(const std::map<int, Centroid>& tracks, int frames, int spacing);

// The spacing that keeps the default check's network work at kCheckShare of the default
// analysis's on a movie of this picture and length: the finest plan's pixels over the
// analysis's, less the frames the tracks' ends take. The rest of half the analysis's
// time is the check's reading of the saved movie and the source.
constexpr double kCheckShare = 0.35;
int CheckSpacing(const std::map<int, Centroid>& tracks, int frames, cv::Size picture);

// CheckSample at CheckSpacing.
std::set<int> DefaultCheckSample(const std::map<int, Centroid>& tracks, int frames,
                                 cv::Size picture);

// Frames checked after a cut the check sees in the saved movie, the cut's own first.
constexpr int kFramesAfterCut = 2;

// Frames a sampled check reads ahead while its networks look at a few: most are not
// looked at and wait as a pixel, so reading need not stop at each frame sampled. Those
// looked at are held whole, so fewer are read ahead of large pictures: the bytes of
// kReadAheadBytes at most (three 4K frames; twelve took the window's check of a short
// 4K movie from 736 MB after its save to 880 MB).
constexpr int kSampledReadAhead = 12;
constexpr std::size_t kReadAheadBytes = std::size_t{96} << 20;

// The check's progress: frames of the saved movie read, and how many it claims (0:
// it does not tell).
using CheckProgress = std::function<void(int done, int total)>;

// Whether a face found in frame is one the user left visible: its centre lies inside
// the box (grown by the normal blur margin) that a track not blurred has there. The
// centre, not the boxes' overlap: the finest plan boxes the same face tighter or
// looser than the analysis did, so their overlap over their union varies with the
// face's size, while its centre stays on the face; another person's face would have
// to lie on this one's to be taken for it.
bool LeftVisible(const cv::Rect& found, int frame, const std::map<int, Centroid>& tracks,
                 cv::Size picture);

// Whether found shares a third of its box (SharesAThird) with a blurred track's box in a
// frame at most kBesideSeconds from it: the analysis saw a face there, and lost it too
// early, found it too late, or boxed it too small.
constexpr double kBesideSeconds = 2.0;
bool BesideABlurredTrack(const cv::Rect& found, int frame, double fps,
                         const std::map<int, Centroid>& tracks);

// The share of the middle of box (kDetailCore of it across and down) that the export's
// blur covered in frame: each pixel's weight in the feathered blur of the tracks blurred
// there, over their boxes grown by margin, averaged.
double BlurCover(const cv::Rect& box, int frame, const std::map<int, Centroid>& tracks,
                 BlurMargin margin, cv::Size picture);

// A face found counts as under the blur the export applied when at least kBlurCover of
// its middle lies under it and the saved picture there does show that blur: where the
// blur weighs at least half, the saved pixels differ from the source blurred as the
// export blurs it by at most kBlurShown of what they differ from the source. The detector
// sometimes finds a blurred face (0.42 on Megamind's background man), whose soft source
// leaves the detail rule below undecided; the pixels still decide whether the blur is
// there, so a copy that failed to blur what its tracks say is still caught.
// A face found whose centre lies in the blur of a track (CentredOnBlur) counts as
// under it too, as for LeftVisible: the finest plan boxes a blurred face looser than
// the analysis did (a close-up with its hair, a face cut by the top with the shirt
// below), so that less than kBlurCover of the box's middle is blurred.
constexpr double kBlurCover = 0.5;
constexpr double kBlurShown = 0.5;
bool CentredOnBlur(const cv::Rect& found, int frame, const std::map<int, Centroid>& tracks,
                   BlurMargin margin, cv::Size picture);
bool UnderAppliedBlur(const cv::Rect& found, int frame, const std::map<int, Centroid>& tracks,
                      BlurMargin margin, const cv::Mat& source, const cv::Mat& saved);

// Otherwise a face found counts as under the blur when the middle of its box (kDetailCore of it
// across and down) keeps less than this share of the source's detail there (the
// variance of the grey picture's Laplacian), the rule the privacy measure judges a
// face hidden by. The network still finds a blurred face now and then: at 0.40 to 0.95
// on the ground-truth movies, most in 4K. The pixels decide, not the tracks: a copy
// that failed to blur what its tracks say it blurred is still caught.
constexpr double kKeptDetail = 0.6;
constexpr double kDetailCore = 0.7;

// The saved picture's detail in the middle of box over the source's (1 where the
// source has none there).
double KeptDetail(const cv::Mat& source, const cv::Mat& saved, const cv::Rect& box);

// Checks the saved movie against the tracks it was saved with (frame indices as the
// analysis counted them) and the source it was saved from, read beside it. Stops between two frames
// once stop is set. Never throws: a movie that cannot be read or a detector that fails is a failure
// in the result.
SaveCheck CheckSavedMovie(const std::string& saved, const std::string& source,
                          const std::map<int, Centroid>& tracks, const CheckSettings& settings,
                          const CheckProgress& progress, const std::atomic<bool>& stop);
