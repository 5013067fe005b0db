/*
 * Runs a movie with known faces through the pipeline and decides, face by face, whether the export
 * still shows them. While the pipeline runs, a callback reads the matching source frame, undoes
 * any quarter turn of the export and records the share of detail kept in the core of each true
 * face. After the run a second pass uses the finished tracks to explain each record. The counting
 * methods then summarise those records.
 */
#include "privacy_measure.h"

#include <utility>

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace {

std::vector<cv::Point2f> Polygon(const FaceQuad& quad) {
    return {quad.begin(), quad.end()};
}

// Both shapes must be convex; shapes that do not meet give 0.
double OverlapArea(const FaceQuad& a, const std::vector<cv::Point2f>& b) {
    std::vector<cv::Point2f> common;
    return cv::intersectConvexConvex(Polygon(a), b, common, true);
}

// Corners in the same turning order as a face box's, which no transform here mirrors.
std::vector<cv::Point2f> RectPolygon(const cv::Rect2f& rect) {
    return {rect.tl(), {rect.x + rect.width, rect.y}, rect.br(), {rect.x, rect.y + rect.height}};
}

// The quarter turn (clockwise) that makes the shown export look most like the source,
// or -1 when no turn gives the source's size.
int BestTurn(const cv::Mat& source, const cv::Mat& shown) {
    // Averaging down to 32 x 32 drops the fine detail that blurring changes, so the comparison
    // rests on the overall layout.
    const cv::Size thumb(32, 32);
    cv::Mat small;
    cv::resize(source, small, thumb, 0, 0, cv::INTER_AREA);
    int best = -1;
    double bestDifference = 0.0;
    for (const int turn : {0, 90, 180, 270}) {
        const cv::Mat turned = TurnClockwise(shown, turn);
        // A 320 x 240 source and an export of the same size leave 0 and 180 to compare; a square
        // picture leaves all four.
        if (turned.size() != source.size()) {
            continue;
        }
        cv::Mat smallTurned;
        cv::resize(turned, smallTurned, thumb, 0, 0, cv::INTER_AREA);
        const double difference = cv::norm(small, smallTurned, cv::NORM_L1);
        // The strict comparison keeps the earlier turn on a tie, so an unturned export wins over
        // an equally good turn.
        if (best < 0 || difference < bestDifference) {
            best = turn;
            bestDifference = difference;
        }
    }
    return best;
}

// What the tracks' boxes did to a face in a frame the export did not turn.
void Explain(FaceFrame& face, const FaceQuad& box, const CentroidTracker& tracker) {
    const FaceQuad core = FaceCore(box);
    // Not zero here: a face is recorded when at least about half of its core area is in the
    // picture, which a core without area cannot reach.
    const double coreArea = cv::contourArea(Polygon(core));
    double blurred = 0.0;
    double unmasked = 0.0;
    for (const auto& [id, track] : tracker.Tracks()) {
        const auto entry = track.Faces().find(face.frame);
        if (entry == track.Faces().end() || track.IsSetAside()) {
            continue;
        }
        const double share = OverlapArea(core, RectPolygon(entry->second.rect)) / coreArea;
        // The best single box counts, not the union: two blur boxes over separate halves of the
        // core give 0.5, not 1.
        double& best = track.Masked() ? blurred : unmasked;
        best = std::max(best, share);
    }
    face.blurCover = blurred;
    // Checked first, so an unmasked track over more than half of the core is named even where a
    // blur box covers it too.
    if (unmasked > 0.5) {
        face.why = "unmasked track";
    } else if (blurred == 0.0) {
        face.why = "no blur box on it";
    } else if (blurred < 0.9) {
        face.why = "blur box covers part";
    } else {
        face.why = "blur box covers it";
    }
}

}  // namespace

FaceQuad FaceCore(const FaceQuad& box) {
    const cv::Point2f centre = (box[0] + box[1] + box[2] + box[3]) * 0.25f;
    FaceQuad core;
    for (int k = 0; k < 4; ++k) {
        // Shrinks towards the centre, so a rolled box keeps its angle. A 100 x 100 box at the
        // origin gives corners at 15 and 85, about half of its area.
        core[k] = centre + (box[k] - centre) * static_cast<float>(kCoreShare);
    }
    return core;
}

double ShareInside(const FaceQuad& polygon, cv::Size picture) {
    const double area = cv::contourArea(Polygon(polygon));
    if (area <= 0.0) {
        return 0.0;
    }
    return OverlapArea(polygon, RectPolygon(cv::Rect2f(0, 0, picture.width, picture.height))) /
           area;
}

double SharpnessInside(const cv::Mat& picture, const FaceQuad& polygon) {
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    cv::Mat laplacian;
    // Filtered over the whole picture before masking, so pixels at the polygon's edge are measured
    // with their real neighbours and the mask's outline adds no false edge.
    cv::Laplacian(grey, laplacian, CV_32F);

    // Corners in sixteenths of a pixel; filling clips the polygon to the picture.
    constexpr int kShift = 4;
    cv::Point corners[4];
    for (int k = 0; k < 4; ++k) {
        // A corner at 10.5 becomes 168, which keeps the fraction that whole pixels would lose.
        corners[k] =
            cv::Point(cvRound(polygon[k].x * (1 << kShift)), cvRound(polygon[k].y * (1 << kShift)));
    }
    cv::Mat mask = cv::Mat::zeros(picture.size(), CV_8U);
    cv::fillConvexPoly(mask, corners, 4, cv::Scalar(255), cv::LINE_8, kShift);
    if (cv::countNonZero(mask) == 0) {
        return 0.0;
    }
    cv::Scalar mean;
    cv::Scalar deviation;
    cv::meanStdDev(laplacian, mean, deviation, mask);
    return deviation[0] * deviation[0];
}

std::optional<double> KeptSharpness(const cv::Mat& source, const cv::Mat& exported,
                                    const FaceQuad& box) {
    const FaceQuad core = FaceCore(box);
    // Half inside counts; the tolerance keeps a core exactly on an edge from flickering.
    if (ShareInside(core, source.size()) < 0.5 - 1e-6) {
        return std::nullopt;
    }
    const double before = SharpnessInside(source, core);
    const double after = SharpnessInside(exported, core);
    // A source core without detail gives 0, so that face still counts but is not visible. With 200
    // before and 130 after the result is 0.65, just above kVisibleShare.
    return before > 0.0 ? after / before : 0.0;
}

int PrivacyMeasure::Counted(Person person) const {
    return static_cast<int>(std::count_if(faceFrames.begin(), faceFrames.end(),
                                          [&](const FaceFrame& f) { return f.person == person; }));
}

int PrivacyMeasure::Visible(Person person) const {
    return static_cast<int>(
        std::count_if(faceFrames.begin(), faceFrames.end(),
                      [&](const FaceFrame& f) { return f.person == person && f.visible; }));
}

int PrivacyMeasure::TurnedFrames() const {
    // An export of another size is stored as -1 and counts here too; a frame that was never
    // exported keeps its 0 and does not.
    return static_cast<int>(
        std::count_if(exportTurns.begin(), exportTurns.end(), [](int turn) { return turn != 0; }));
}

int PrivacyMeasure::Counted() const {
    return static_cast<int>(faceFrames.size());
}

int PrivacyMeasure::Visible() const {
    return static_cast<int>(std::count_if(faceFrames.begin(), faceFrames.end(),
                                          [](const FaceFrame& f) { return f.visible; }));
}

PrivacyMeasure MeasurePrivacy(const GroundTruthMovie& movie, cv::dnn::Net& net,
                              PipelineOptions options) {
    return MeasurePrivacy(movie, NetworkDetection(net, kConfidenceThreshold), std::move(options));
}

PrivacyMeasure MeasurePrivacy(const GroundTruthMovie& movie, FaceDetection detection,
                              PipelineOptions options) {
    PrivacyMeasure measure;
    const int truthFrames = static_cast<int>(movie.faces.size());
    // One entry per frame of truth, so the callback must turn away later frames before it writes.
    measure.exportTurns.assign(movie.faces.size(), 0);
    DisplayedFrames sources(movie);
    cv::Mat source;
    int sourceFrame = -1;

    // Replaces any callback the caller put there. It holds references to locals of this function,
    // which the pipeline run below uses before they go.
    options.onExportedFrame = [&](int frame, const cv::Mat& shown) {
        // The source can be read forwards but not back, so a jump from frame 0 to 3 reads three
        // frames and keeps the last. Exported frames must arrive in rising order to be matched.
        while (sourceFrame < frame && sources.Read(source)) {
            ++sourceFrame;
        }
        // The source ended early, is already past this frame, or has no truth for it: not compared
        // and not counted as exported.
        if (sourceFrame != frame || frame >= truthFrames) {
            return;
        }
        ++measure.exportedFrames;
        const int turn = BestTurn(source, shown);
        // BestTurn gives the turn that undoes the export's, so the opposite is stored: if 90
        // clockwise puts it right, the export was turned by 270.
        measure.exportTurns[static_cast<std::size_t>(frame)] = turn < 0 ? -1 : (360 - turn) % 360;
        const cv::Mat aligned = turn >= 0 ? TurnClockwise(shown, turn) : cv::Mat();
        const std::vector<TrueFace>& faces = movie.faces[frame];
        for (int k = 0; k < static_cast<int>(faces.size()); ++k) {
            const TrueFace& face = faces[static_cast<std::size_t>(k)];
            if (turn < 0) {
                // Nothing to compare with: a face that may show counts as shown.
                if (ShareInside(FaceCore(face.box), source.size()) >= 0.5 - 1e-6) {
                    measure.faceFrames.push_back(
                        {frame, k, face.person, 1.0, true, "export of another size"});
                }
                continue;
            }
            // No value means that too little of the core is in the picture, so no record is made
            // and neither count changes.
            if (const auto kept = KeptSharpness(source, aligned, face.box)) {
                measure.faceFrames.push_back(
                    {frame, k, face.person, *kept, *kept > kVisibleShare, ""});
            }
        }
    };
    std::vector<FaceDetection> detections;
    detections.push_back(std::move(detection));
    // Single-threaded, as each network runs in the window on two cores.
    const PipelineRun run = RunPipeline(movie.path.string(), std::move(detections), 1, options);
    measure.frames = run.frames;
    measure.boxesPerFrame = run.boxesPerFrame;

    // A second pass, because the tracker comes with the result of the run and is not at hand in
    // the callback.
    for (FaceFrame& face : measure.faceFrames) {
        if (!face.why.empty()) {
            continue;
        }
        const int turn = measure.exportTurns[static_cast<std::size_t>(face.frame)];
        // An export of another size cannot get here with its -1, as its reason was filled in by
        // the callback.
        if (turn != 0) {
            face.why = "export turned " + std::to_string(turn) + " deg clockwise";
            continue;
        }
        const TrueFace& truth =
            movie.faces[static_cast<std::size_t>(face.frame)][static_cast<std::size_t>(face.face)];
        Explain(face, truth.box, run.tracker);
    }
    return measure;
}
