#include "blur_movie.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "analysis_step.h"
#include "batch_text.h"
#include "centroid_tracker.h"
#include "face_detector.h"
#include "movie_reader.h"
#include "partial_file.h"
#include "picture_timing.h"
#include "picture_writer.h"
#include "scratch_file.h"
#include "shot_change.h"

namespace {

// A failure whose text is already meant for the user.
struct MovieFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The user pressed Ctrl+C (or the job was cancelled).
struct Stopped {};

void CheckStop(const std::atomic<bool>& stop)
{
    if (stop.load()) throw Stopped{};
}

// The tracker after the whole movie, with the detector's confidence for each frame a
// track was seen in (the tracker keeps only the latest).
struct Analysis {
    CentroidTracker tracker;
    std::map<std::pair<int, int>, float> confidences;  // (track, frame)
    int frames = 0;
    cv::Size picture;
    double fps = 0;
};

void RecordConfidences(int frame, const CentroidTracker& tracker, Analysis& analysis)
{
    for (const auto& [id, track] : tracker.m_objects) {
        const auto seen = track.m_exist.find(frame);
        if (seen != track.m_exist.end() && !seen->second.added) {
            analysis.confidences[{id, frame}] = track.m_score;
        }
    }
}

// Frames in flight for the fine pass, which every frame needs; the coarse pass of
// every kCoarseEvery-th frame runs here, in frame order, so the detections are the
// window's (DetectFacesInFrame) exactly.
Analysis Analyse(const std::string& source, const BlurOptions& options,
                 const ProgressReport& progress, const std::atomic<bool>& stop)
{
    MovieReader reader;
    if (!reader.Open(source)) throw MovieFailure(_("it cannot be read as a movie"));
    Analysis analysis;
    analysis.tracker._init();
    analysis.fps = reader.Fps();
    const int total = reader.FrameCount();

    std::vector<FaceDetection> detections;
    for (int i = 0; i < std::max(options.detector.networks, 1); ++i) {
        detections.push_back(NetworkDetection(options.loadNetwork(), options.threshold, kFineInput));
    }
    cv::dnn::Net coarse = options.loadNetwork();
    ShotChangeDetector shots;
    DetectionPipeline pipeline([&reader](cv::Mat& frame) { return reader.Read(frame); },
                               std::move(detections), options.detector.threadsPerNetwork);
    while (std::optional<DetectedFrame> frame = pipeline.Next()) {
        CheckStop(stop);
        if (!frame->error.empty()) {
            // A frame without its detections could show a face: the movie fails.
            throw MovieFailure(Format(_("the face detector failed on frame %d: %s"), frame->index,
                                      frame->error.c_str()));
        }
        if (frame->index % kCoarseEvery == 0) {
            DetectFacesWith(coarse, frame->image, kCoarseInput, options.threshold, frame->faces,
                            frame->scores);
        }
        FollowFaces(frame->index, frame->image, frame->faces, frame->scores, shots,
                    analysis.tracker);
        RecordConfidences(frame->index, analysis.tracker, analysis);
        analysis.picture = frame->image.size();
        analysis.frames = frame->index + 1;
        if (progress) progress({BlurProgress::Phase::Analysis, analysis.frames, total});
    }
    if (analysis.frames == 0) throw MovieFailure(_("it has no picture that can be read"));
    analysis.tracker.Correction(analysis.picture);
    return analysis;
}

PictureTiming TimingFor(const std::string& source, double fps, int rotation)
{
    PictureTiming timing;
    try {
        timing = ReadPictureTiming(source);
    } catch (const std::exception&) {
        timing = ConstantRateTiming(ExportFrameRate(fps));
    }
    // Frames are written upright: a quarter turn turns the pixels' shape too.
    if ((rotation == 90 || rotation == 270) && timing.sampleAspectNum > 0) {
        std::swap(timing.sampleAspectNum, timing.sampleAspectDen);
    }
    return timing;
}

// Re-reads the movie from its first frame, blurs every track, writes the picture to a
// nameless scratch file, then puts it together with the source's sound into output.
std::vector<LostStream> Export(const std::string& source, const std::string& output,
                               const Analysis& analysis, const BlurOptions& options,
                               const ProgressReport& progress, const std::atomic<bool>& stop)
{
    MovieReader reader;
    if (!reader.Open(source)) throw MovieFailure(_("it cannot be read again"));
    const PictureTiming timing = TimingFor(source, analysis.fps, reader.Rotation());
    const ScratchFile picture;
    {
        PictureWriter writer(picture.Path(), timing);
        cv::Mat frame;
        for (int i = 0; i < analysis.frames; ++i) {
            CheckStop(stop);
            if (!reader.Read(frame)) continue;
            BlurTracksInFrame(frame, i, analysis.tracker.m_objects, options.margin);
            writer.Write(frame, timing.Frame(i));
            if (progress) progress({BlurProgress::Phase::Export, i + 1, analysis.frames});
        }
        writer.Finish();
    }
    CheckStop(stop);
    return AVMultiplex(source.c_str(), picture.Path().c_str(), output.c_str());
}

std::vector<TrackRecord> Records(const Analysis& analysis)
{
    std::vector<TrackRecord> records;
    for (const auto& [id, track] : analysis.tracker.m_objects) {
        TrackRecord record;
        record.id = id;
        for (const auto& [frame, face] : track.m_exist) {
            TrackFrame entry{frame, face.rect, std::nullopt};
            const auto confidence = analysis.confidences.find({id, frame});
            if (!face.added && confidence != analysis.confidences.end()) {
                entry.confidence = confidence->second;
            }
            record.frames.push_back(entry);
        }
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace

BlurResult BlurMovie(const std::string& source, const std::string& output,
                     const BlurOptions& options, const ProgressReport& progress,
                     const std::atomic<bool>& stop)
{
    BlurResult result;
    try {
        // Hours of analysis are not spent on a movie whose copy cannot be written.
        { const PartialFile probe(output); }
        const Analysis analysis = Analyse(source, options, progress, stop);
        result.frames = analysis.frames;
        result.picture = analysis.picture;
        result.fps = analysis.fps;
        result.tracks = Records(analysis);
        result.lost = Export(source, output, analysis, options, progress, stop);
        result.status = BlurResult::Status::Done;
    } catch (const Stopped&) {
        result.status = BlurResult::Status::Stopped;
    } catch (const std::exception& error) {
        result.status = BlurResult::Status::Failed;
        result.failure = error.what();
    }
    return result;
}
