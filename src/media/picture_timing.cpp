#include "picture_timing.h"

#include <algorithm>
#include <cstring>

#include "av_handles.h"

namespace {

// Decoders drop the frames of packets that an edit list cuts away, so they have no time.
void CollectTimes(AVFormatContext* movie, const AVStream* picture, const std::string& path,
                  std::vector<int64_t>* pts, std::vector<int64_t>* durations) {
    av::PacketPtr packet(av_packet_alloc());
    if (!packet) av::Fail("cannot read", path, AVERROR(ENOMEM));
    for (;;) {
        const int ret = av_read_frame(movie, packet.get());
        if (ret == AVERROR_EOF) break;
        if (ret < 0) av::Fail("cannot read the movie", path, ret);
        const bool ours =
            packet->stream_index == picture->index && !(packet->flags & AV_PKT_FLAG_DISCARD);
        int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (ours && time == AV_NOPTS_VALUE && !pts->empty())
            time = pts->back() + std::max<int64_t>(durations->back(), 1);
        if (ours && time != AV_NOPTS_VALUE) {
            pts->push_back(time);
            durations->push_back(packet->duration);
        }
        av_packet_unref(packet.get());
    }
}

// The last frame lasts as its packet says, else as long as the frame before it, else
// one frame at the stream's stated rate.
int64_t LastDuration(const AVStream* picture, const std::vector<int64_t>& pts,
                     const std::vector<int64_t>& durations) {
    const auto last = std::max_element(pts.begin(), pts.end());
    if (last != pts.end() && durations[last - pts.begin()] > 0)
        return durations[last - pts.begin()];
    if (pts.size() >= 2) {
        std::vector<int64_t> sorted(pts);
        std::sort(sorted.begin(), sorted.end());
        const int64_t step = sorted.back() - sorted[sorted.size() - 2];
        if (step > 0) return step;
    }
    AVRational rate =
        picture->avg_frame_rate.num > 0 ? picture->avg_frame_rate : picture->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
    return std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), picture->time_base));
}

// A colour tag as the file states it, or unspecified when it states none FFmpeg knows.
// A damaged file can put any number in these enum fields, so they are read as bytes:
// loading an enum that holds no value of it is undefined.
template <typename Tag>
int KnownTag(const Tag& field, int count, int unspecified) {
    int value = 0;
    static_assert(sizeof field == sizeof value, "FFmpeg's colour tags are ints");
    std::memcpy(&value, &field, sizeof value);
    return value >= 0 && value < count ? value : unspecified;
}

}  // namespace

FrameTime PictureTiming::Frame(size_t i) const {
    if (pts.empty()) return FrameTime{static_cast<int64_t>(i) * lastDuration, lastDuration};
    if (i + 1 < pts.size()) return FrameTime{pts[i], std::max<int64_t>(1, pts[i + 1] - pts[i])};
    return FrameTime{pts.back() + static_cast<int64_t>(i + 1 - pts.size()) * lastDuration,
                     lastDuration};
}

PictureTiming ReadPictureTiming(const std::string& movie) {
    av::InputPtr input = av::OpenInput(movie);
    const AVStream* picture = av::FindPicture(input.get());
    if (!picture) av::Fail("there is no picture in", movie);

    PictureTiming timing;
    timing.timeBaseNum = picture->time_base.num;
    timing.timeBaseDen = picture->time_base.den;
    std::vector<int64_t> durations;
    CollectTimes(input.get(), picture, movie, &timing.pts, &durations);
    timing.lastDuration = LastDuration(picture, timing.pts, durations);
    std::sort(timing.pts.begin(), timing.pts.end());

    const AVCodecParameters* p = picture->codecpar;
    const AVRational aspect =
        picture->sample_aspect_ratio.num ? picture->sample_aspect_ratio : p->sample_aspect_ratio;
    timing.sampleAspectNum = aspect.num;
    timing.sampleAspectDen = aspect.den ? aspect.den : 1;
    timing.colorPrimaries = KnownTag(p->color_primaries, AVCOL_PRI_NB, AVCOL_PRI_UNSPECIFIED);
    timing.colorTransfer = KnownTag(p->color_trc, AVCOL_TRC_NB, AVCOL_TRC_UNSPECIFIED);
    timing.colorSpace = KnownTag(p->color_space, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED);
    timing.colorRange = KnownTag(p->color_range, AVCOL_RANGE_NB, AVCOL_RANGE_UNSPECIFIED);
    const AVPixelFormat format = static_cast<AVPixelFormat>(p->format);
    timing.decodedFullRange = format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
                              format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ440P ||
                              format == AV_PIX_FMT_YUVJ411P;
    return timing;
}

PictureTiming ConstantRateTiming(double fps) {
    PictureTiming timing;
    timing.timeBaseNum = 1;
    timing.timeBaseDen = 90000;
    timing.lastDuration = std::max<int64_t>(1, static_cast<int64_t>(90000 / fps + 0.5));
    return timing;
}
