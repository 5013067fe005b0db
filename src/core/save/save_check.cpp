#include "save/save_check.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "save/blur_mask.h"
#include "save/export_pass.h"
#include "detect/face_detector.h"
#include "detect/frame_light.h"
#include "movie_reader.h"
#include "detect/shot_change.h"
#include "detect/small_face_detector.h"
#include "common/utilities.h"

namespace {

// Which frames the check looks at. Frames are read in order, one at a time, before
// their detection starts, so a cut seen while reading marks the frames after it in
// time for their turn.
class CheckedFrames {
public:
    explicit CheckedFrames(const CheckSettings& settings)
        : m_every(std::max(settings.every, 1)), m_sample(settings.sample) {}

    // Called by the reader for each frame in turn.
    void Read(const cv::Mat& frame, int index) {
        if (!m_sample || frame.empty()) return;
        if (m_cuts.IsCut(frame)) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            for (int k = 0; k < kFramesAfterCut; ++k) m_sample->insert(index + k);
        }
    }

    bool Wanted(int index) const {
        if (index % m_every != 0) return false;
        if (!m_sample) return true;
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_sample->count(index) != 0;
    }

private:
    const int m_every;
    std::optional<std::set<int>> m_sample;
    ShotChangeDetector m_cuts;
    mutable std::mutex m_mutex;
};

// One worker's detector: the small-face network (or the one asked for) at the check's
// smallest face, on the frames wanted. Its plan keeps each level to its band of face
// widths, and the suppression makes one face one finding.
FaceDetection CheckDetection(const CheckSettings& settings, const CheckedFrames& wanted) {
    // Without the mirrored band: in a saved movie it turned blurred patches at the
    // border into faces (a false face the analysis had hidden, found again at 0.50).
    FaceDetection detect = ChosenDetection(settings.networks, settings.faceDetector,
                                           settings.threshold, settings.smallestFace,
                                           /*borderBand=*/false);
    return
        [detect, &wanted](const cv::Mat& image, int index, std::vector<Detection>& found) mutable {
            if (image.empty() || !wanted.Wanted(index)) return;
            detect(image, index, found);
            NonMaximaSuppress(found);
        };
}

std::vector<FaceDetection> CheckDetections(const CheckSettings& settings,
                                           const CheckedFrames& wanted) {
    std::vector<FaceDetection> detections;
    for (int n = 0; n < std::max(settings.detector.networks, 1); ++n) {
        detections.push_back(CheckDetection(settings, wanted));
    }
    return detections;
}

// Variance of the grey picture's Laplacian: how much fine detail it holds.
double Detail(const cv::Mat& picture) {
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    cv::Mat laplacian;
    cv::Laplacian(grey, laplacian, CV_32F);
    cv::Scalar mean;
    cv::Scalar deviation;
    cv::meanStdDev(laplacian, mean, deviation);
    return deviation[0] * deviation[0];
}

// The middle of a found box (kDetailCore of it), in the picture.
cv::Rect Middle(const cv::Rect& box, cv::Size picture) {
    const cv::Size2d core(box.width * kDetailCore, box.height * kDetailCore);
    return cv::Rect(cvRound(box.x + (box.width - core.width) / 2),
                    cvRound(box.y + (box.height - core.height) / 2), cvRound(core.width),
                    cvRound(core.height)) &
           cv::Rect(cv::Point(), picture);
}

// Each pixel's weight in the blur the export applied in frame, over area; where blurs
// overlap, the strongest.
cv::Mat AppliedWeights(const cv::Rect& area, int frame, const std::map<int, Centroid>& tracks,
                       BlurMargin margin, cv::Size picture) {
    cv::Mat weights = cv::Mat::zeros(area.size(), CV_32F);
    for (const auto& [id, track] : tracks) {
        if (!track.Blurred()) continue;
        const auto face = track.Faces().find(frame);
        if (face == track.Faces().end()) continue;
        const cv::Rect region = WithMargin(face->second.rect, margin, picture);
        const cv::Rect overlap = region & area;
        if (overlap.empty()) continue;
        cv::Mat into = weights(overlap - area.tl());
        const cv::Mat blur = BlurWeights(region.size(), SidesOnBorder(region, picture));
        cv::max(into, blur(overlap - region.tl()), into);
    }
    return weights;
}

// Mean absolute difference of two pictures where mask is set.
double Distance(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask) {
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    const cv::Scalar mean = cv::mean(difference, mask);
    return (mean[0] + mean[1] + mean[2]) / 3.0;
}

// Frame index of the source, read on from where it was (sourceIndex, the last read);
// empty when the source ends before it.
cv::Mat SourceFrame(MovieReader& original, int index, int& sourceIndex) {
    cv::Mat source;
    while (sourceIndex < index && original.Read(source)) ++sourceIndex;
    if (sourceIndex != index) source.release();
    return source;
}

void CheckFrames(MovieReader& reader, MovieReader& original, const std::map<int, Centroid>& tracks,
                 const CheckSettings& settings, const CheckProgress& progress,
                 const std::atomic<bool>& stop, SaveCheck& check) {
    const double fps = ExportFrameRate(reader.Fps());
    const int total = reader.FrameCount();
    CheckedFrames wanted(settings);
    cv::Mat source;
    int sourceIndex = -1;
    int read = 0;
    // The first frame is read here, as the read-ahead is sized by its bytes.
    cv::Mat first;
    if (!reader.Read(first)) return;
    const std::size_t frameBytes = std::max<std::size_t>(first.total() * first.elemSize(), 1);
    const int spare = settings.sample ? static_cast<int>(std::clamp<std::size_t>(
                                            kReadAheadBytes / frameBytes, 2, kSampledReadAhead))
                                      : DetectionPipeline::kSpareFrames;
    DetectionPipeline pipeline(
        [&reader, &wanted, &read, &first](cv::Mat& frame) {
            if (!first.empty()) {
                frame = std::move(first);
                first.release();
            } else if (!reader.Read(frame)) {
                return false;
            }
            wanted.Read(frame, read);
            // A frame not looked at waits for its turn as a pixel, so that many can.
            if (!wanted.Wanted(read)) frame = cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(0));
            ++read;
            return true;
        },
        CheckDetections(settings, wanted), settings.detector.threadsPerNetwork, 0, spare);
    for (;;) {
        if (stop.load()) {
            check.stopped = true;
            return;
        }
        const std::optional<DetectedFrame> frame = pipeline.Next();
        if (!frame) return;
        if (!frame->error.empty()) {
            // Told to people: the frame as they count it.
            throw std::runtime_error("the face detector failed on frame " +
                                     std::to_string(frame->index + 1) + ": " + frame->error);
        }
        if (progress) progress(frame->index + 1, total);
        if (!wanted.Wanted(frame->index)) continue;
        ++check.framesChecked;
        if (frame->detections.empty()) continue;
        // The source's frame of the same index, read on only where a face was found.
        if (sourceIndex != frame->index) source = SourceFrame(original, frame->index, sourceIndex);
        for (const Detection& found : frame->detections) {
            // A faint box at the border opens no track, so it is no finding either.
            if (found.weak) continue;
            if (LeftVisible(found.box, frame->index, tracks, frame->image.size())) continue;
            CheckFinding finding{frame->index, frame->index / fps, found.box, found.confidence};
            finding.keptDetail = KeptDetail(source, frame->image, found.box);
            finding.underAppliedBlur = UnderAppliedBlur(found.box, frame->index, tracks,
                                                        settings.margin, source, frame->image);
            finding.besideTrack = BesideABlurredTrack(found.box, frame->index, fps, tracks);
            const bool hidden = finding.underAppliedBlur || finding.keptDetail < kKeptDetail;
            (hidden ? check.underBlur : check.findings).push_back(finding);
        }
    }
}

}  // namespace

std::set<int> CheckSample(const std::map<int, Centroid>& tracks, int frames, int spacing) {
    std::set<int> sample;
    if (frames <= 0) return sample;
    for (int index = 0; index < frames; index += std::max(spacing, 1)) sample.insert(index);
    sample.insert(frames - 1);
    for (const auto& [id, track] : tracks) {
        if (track.Faces().empty()) continue;
        for (const int index :
             {track.Faces().begin()->first - 1, track.Faces().rbegin()->first + 1}) {
            if (index >= 0 && index < frames) sample.insert(index);
        }
    }
    return sample;
}

int CheckSpacing(const std::map<int, Centroid>& tracks, int frames, cv::Size picture) {
    const double finest = PlanSmallFaceScales(picture, kFinestFace).InputPixelsPerFrame();
    const double analysis = PlanSmallFaceScales(picture, 0).InputPixelsPerFrame();
    if (frames <= 0 || finest <= 0 || analysis <= 0) return 1;
    const double budget = kCheckShare * frames * analysis / finest;
    const double ends = static_cast<double>(CheckSample(tracks, frames, frames).size());
    const double spread = std::max(budget - ends, 2.0);
    return std::max(1, static_cast<int>(std::ceil(frames / spread)));
}

std::set<int> DefaultCheckSample(const std::map<int, Centroid>& tracks, int frames,
                                 cv::Size picture) {
    return CheckSample(tracks, frames, CheckSpacing(tracks, frames, picture));
}

namespace {

// Whether found's centre lies in the box (grown by margin) of a track in frame that is
// blurred, or not, as asked.
bool CentredOnTrack(const cv::Rect& found, int frame, const std::map<int, Centroid>& tracks,
                    BlurMargin margin, cv::Size picture, bool blurred) {
    const cv::Point centre = RectCentre(found);
    for (const auto& [id, track] : tracks) {
        if (track.Blurred() != blurred) continue;
        const auto face = track.Faces().find(frame);
        if (face == track.Faces().end()) continue;
        if (WithMargin(face->second.rect, margin, picture).contains(centre)) return true;
    }
    return false;
}

}  // namespace

bool BesideABlurredTrack(const cv::Rect& found, int frame, double fps,
                         const std::map<int, Centroid>& tracks) {
    const int reach = static_cast<int>(std::lround(kBesideSeconds * std::max(fps, 1.0)));
    for (const auto& [id, track] : tracks) {
        if (!track.Blurred()) continue;
        const auto& faces = track.Faces();
        for (auto face = faces.lower_bound(frame - reach);
             face != faces.end() && face->first <= frame + reach; ++face) {
            if (SharesAThird(face->second.rect, found)) return true;
        }
    }
    return false;
}

bool LeftVisible(const cv::Rect& found, int frame, const std::map<int, Centroid>& tracks,
                 cv::Size picture) {
    return CentredOnTrack(found, frame, tracks, BlurMargin::Normal, picture, false);
}

bool CentredOnBlur(const cv::Rect& found, int frame, const std::map<int, Centroid>& tracks,
                   BlurMargin margin, cv::Size picture) {
    return CentredOnTrack(found, frame, tracks, margin, picture, true);
}

double BlurCover(const cv::Rect& box, int frame, const std::map<int, Centroid>& tracks,
                 BlurMargin margin, cv::Size picture) {
    const cv::Rect middle = Middle(box, picture);
    if (middle.empty()) return 0.0;
    return cv::mean(AppliedWeights(middle, frame, tracks, margin, picture))[0];
}

bool UnderAppliedBlur(const cv::Rect& found, int frame, const std::map<int, Centroid>& tracks,
                      BlurMargin margin, const cv::Mat& source, const cv::Mat& saved) {
    if (source.empty() || source.size() != saved.size() || source.type() != saved.type()) {
        return false;
    }
    const cv::Rect middle = Middle(found, saved.size());
    if (middle.area() < 4) return false;
    const cv::Mat weights = AppliedWeights(middle, frame, tracks, margin, saved.size());
    if (cv::mean(weights)[0] < kBlurCover &&
        !CentredOnBlur(found, frame, tracks, margin, saved.size())) {
        return false;
    }
    const cv::Mat blurred = weights >= 0.5f;
    if (cv::countNonZero(blurred) == 0) return false;
    cv::Mat expected = source.clone();
    BlurTracksInFrame(expected, frame, tracks, margin);
    const double fromBlur = Distance(saved(middle), expected(middle), blurred);
    const double fromSource = Distance(saved(middle), source(middle), blurred);
    return fromBlur <= kBlurShown * fromSource;
}

double KeptDetail(const cv::Mat& source, const cv::Mat& saved, const cv::Rect& box) {
    const cv::Rect middle = Middle(box, saved.size());
    if (middle.area() < 4 || source.size() != saved.size()) return 1.0;
    const double before = Detail(source(middle));
    return before > 0 ? Detail(saved(middle)) / before : 1.0;
}

SaveCheck CheckSavedMovie(const std::string& saved, const std::string& source,
                          const std::map<int, Centroid>& tracks, const CheckSettings& settings,
                          const CheckProgress& progress, const std::atomic<bool>& stop) {
    const auto start = std::chrono::steady_clock::now();
    SaveCheck check;
    try {
        MovieReader reader;
        if (!reader.Open(saved)) throw std::runtime_error("the saved movie cannot be read");
        MovieReader original;
        if (!original.Open(source)) throw std::runtime_error("the source movie cannot be read");
        CheckFrames(reader, original, tracks, settings, progress, stop, check);
        if (!check.stopped && check.framesChecked == 0) {
            throw std::runtime_error("the saved movie has no picture that can be read");
        }
    } catch (const std::exception& error) {
        check.failure = error.what();
    }
    check.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return check;
}
