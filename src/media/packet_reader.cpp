/*
 * Holds one packet of a demuxer ready, skipping streams the predicate refuses, so a merge can
 * compare the times of two inputs before taking from either.
 */
#include "packet_reader.h"

#include <utility>

PacketReader::PacketReader(AVFormatContext* movie, std::string path,
                           std::function<bool(int)> wanted)
    : movie_(movie),
      path_(std::move(path)),
      wanted_(std::move(wanted)),
      packet_(av_packet_alloc()) {
    if (!packet_) av::Fail("cannot read", path_, AVERROR(ENOMEM));
    left_ = Next();
}

bool PacketReader::Next() {
    for (;;) {
        const int ret = av_read_frame(movie_, packet_.get());
        if (ret == AVERROR_EOF) return false;
        if (ret < 0) av::Fail("cannot read the movie", path_, ret);
        if (wanted_(packet_->stream_index)) {
            if (packet_->pts == AV_NOPTS_VALUE) packet_->pts = packet_->dts;
            // With neither time known, both stay AV_NOPTS_VALUE, which PictureFirst and Pass test
            // for.
            if (packet_->dts == AV_NOPTS_VALUE) packet_->dts = packet_->pts;
            return true;
        }
        // av_read_frame does not release what the packet already holds, so a skipped one would
        // leak.
        av_packet_unref(packet_.get());
    }
}
