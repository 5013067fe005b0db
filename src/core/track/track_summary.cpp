/*
 * Gives each track its span of frames and a small picture of its clearest face. During analysis,
 * UpdateSummaries cuts that picture from the current frame. For frames already past, DueThumbnails
 * plans which one to read for each track, and RestoreThumbnails works through that plan. Both ways
 * cut with FaceThumbnail and raise the version on every replacement.
 */
#include "track/track_summary.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

cv::Mat FaceThumbnail(const cv::Mat& picture, const cv::Rect& box) {
    const cv::Rect inside = box & cv::Rect(0, 0, picture.cols, picture.rows);
    if (inside.empty()) {
        return cv::Mat();
    }
    const double scale = static_cast<double>(kThumbnailHeight) / inside.height;
    // A face 50 wide and 100 high scales by 0.64 to 32 columns. One 300 wide would need 192 and is
    // squeezed into 128; the lower bound keeps a sliver from rounding to no columns, which resize
    // rejects.
    const int width =
        std::clamp(static_cast<int>(std::lround(inside.width * scale)), 1, 2 * kThumbnailHeight);
    cv::Mat thumbnail;
    // resize writes a new matrix, so the thumbnail never shares the frame's pixels.
    cv::resize(picture(inside), thumbnail, cv::Size(width, kThumbnailHeight), 0, 0,
               scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
    return thumbnail;
}

namespace {

// The confidence of the track's face detected in frame, or a negative number when the
// tracker did not match a detection to it there.
float DetectedConfidence(const Centroid& track, int frame) {
    const auto face = track.Faces().find(frame);
    if (face == track.Faces().end() || face->second.added) {
        return -1.0f;
    }
    return track.Score();  // the tracker keeps the latest match's confidence
}

}  // namespace

void UpdateSummaries(std::map<int, TrackSummary>& summaries, const CentroidTracker& tracker,
                     int frame, const cv::Mat& picture) {
    for (const auto& [id, track] : tracker.Tracks()) {
        TrackSummary& summary = summaries[id];
        if (!track.Faces().empty()) {
            summary.firstFrame = track.Faces().begin()->first;
            summary.lastFrame = track.Faces().rbegin()->first;
        }
        if (picture.empty()) {
            continue;
        }
        const float confidence = DetectedConfidence(track, frame);
        // Without a detection here the confidence is -1, which never exceeds clearest, so the
        // at(frame) below finds a face.
        if (confidence <= summary.clearest) {
            continue;
        }
        cv::Mat thumbnail = FaceThumbnail(picture, track.Faces().at(frame).rect);
        // clearest rises only along with a picture, so a face wholly outside the frame does not
        // shut out a weaker one later.
        if (!thumbnail.empty()) {
            summary.clearest = confidence;
            summary.thumbnail = std::move(thumbnail);
            ++summary.thumbnailVersion;
        }
    }
}

ThumbnailsDue DueThumbnails(const CentroidTracker& tracker) {
    ThumbnailsDue due;
    for (const auto& [id, track] : tracker.Tracks()) {
        int best = -1;
        float clearest = -1.0f;
        for (const auto& [frame, face] : track.Faces()) {
            // The first face is taken whatever it is, but an added one counts as -1, so a later
            // detection displaces it. Added at 3, detected with 0.6 at 5 and 0.9 at 8 and 9: frame
            // 8 is chosen.
            if (best < 0 || (!face.added && face.confidence > clearest)) {
                best = frame;
                clearest = face.added ? -1.0f : face.confidence;
            }
        }
        if (best >= 0) due[best].emplace_back(id, clearest);
    }
    return due;
}

void RestoreThumbnails(std::map<int, TrackSummary>& summaries, const CentroidTracker& tracker,
                       ThumbnailsDue& due, const FrameAt& read, int frames) {
    cv::Mat picture;
    for (; !due.empty() && frames != 0; --frames) {
        // A copy, since the entry is erased before its tracks are used. A frame that cannot be
        // read is not tried again, yet counts towards frames.
        const auto [frame, tracks] = *due.begin();
        due.erase(due.begin());
        if (!read(frame, picture)) continue;
        for (const auto& [id, clearest] : tracks) {
            const Centroid* track = tracker.Find(id);
            if (!track || track->Faces().count(frame) == 0) continue;
            TrackSummary& summary = summaries[id];
            if (!summary.thumbnail.empty() && summary.clearest > clearest) continue;
            cv::Mat thumbnail = FaceThumbnail(picture, track->Faces().at(frame).rect);
            if (thumbnail.empty()) continue;
            summary.clearest = clearest;
            summary.thumbnail = std::move(thumbnail);
            ++summary.thumbnailVersion;
        }
    }
}
