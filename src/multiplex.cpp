// Puts the source movie's sound under the exported picture.
#include "multiplex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputCloser {
    void operator()(AVFormatContext* c) const {
        if (c->pb) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct FifoFree {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoFree>;

// The file being written beside the output. It is removed on every way out except the
// rename that puts it in place, so a failed export leaves the folder as it was.
struct PartialFile {
    std::string path;
    int fd = -1;
    bool placed = false;
    ~PartialFile() {
        if (fd >= 0) close(fd);
        if (!path.empty() && !placed) std::remove(path.c_str());
    }
};

[[noreturn]] void Fail(const std::string& what, const char* path, int err) {
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, reason, sizeof reason);
    throw std::runtime_error(what + " '" + path + "': " + reason);
}

[[noreturn]] void Fail(const std::string& what, const char* path) {
    throw std::runtime_error(what + " '" + path + "'");
}

// Sound kept as it is: what the mov muxer writes and QuickTime players decode.
// avformat_query_codec alone is not enough: it also says yes to Opus, FLAC and TrueHD,
// which the muxer then refuses outside mp4, and to DTS or Speex, which players ignore.
bool MovKeepsSound(const AVOutputFormat* format, AVCodecID id) {
    switch (id) {
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_EAC3:
    case AV_CODEC_ID_ALAC:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S24BE:
    case AV_CODEC_ID_PCM_S32LE:
    case AV_CODEC_ID_PCM_S32BE:
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F32BE:
    case AV_CODEC_ID_PCM_F64LE:
    case AV_CODEC_ID_PCM_F64BE:
    case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_PCM_S8:
    case AV_CODEC_ID_PCM_MULAW:
    case AV_CODEC_ID_PCM_ALAW:
        return avformat_query_codec(format, id, FF_COMPLIANCE_NORMAL) == 1;
    default:
        return false;
    }
}

// Reads the next packet of one stream, skipping the others. False at the end of the file.
bool ReadPacket(AVFormatContext* input, int stream, AVPacket* packet, const char* path) {
    for (;;) {
        const int ret = av_read_frame(input, packet);
        if (ret == AVERROR_EOF) return false;
        if (ret < 0) Fail("cannot read the movie", path, ret);
        if (packet->stream_index == stream) {
            if (packet->pts == AV_NOPTS_VALUE) packet->pts = packet->dts;
            if (packet->dts == AV_NOPTS_VALUE) packet->dts = packet->pts;
            return true;
        }
        av_packet_unref(packet);
    }
}

}  // namespace

void AVMultiplex(const char* source, const char* temporary, const char* output) {
    if (!source || !*source || !temporary || !*temporary || !output || !*output)
        throw std::runtime_error("AVMultiplex needs a source, a temporary and an output path");

    // The picture: the first video stream of the temporary movie.
    AVFormatContext* raw = nullptr;
    int ret = avformat_open_input(&raw, temporary, nullptr, nullptr);
    if (ret < 0) Fail("cannot open the movie", temporary, ret);
    InputPtr picture(raw);
    ret = avformat_find_stream_info(picture.get(), nullptr);
    if (ret < 0) Fail("cannot read the streams of", temporary, ret);
    AVStream* videoIn = nullptr;
    for (unsigned i = 0; i < picture->nb_streams && !videoIn; ++i) {
        AVStream* st = picture->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            videoIn = st;
    }
    if (!videoIn) Fail("there is no picture in", temporary);

    // The sound: the first audio stream of the source, which may have none.
    raw = nullptr;
    ret = avformat_open_input(&raw, source, nullptr, nullptr);
    if (ret < 0) Fail("cannot open the movie", source, ret);
    InputPtr sound(raw);
    ret = avformat_find_stream_info(sound.get(), nullptr);
    if (ret < 0) Fail("cannot read the streams of", source, ret);
    AVStream* audioIn = nullptr;
    for (unsigned i = 0; i < sound->nb_streams && !audioIn; ++i)
        if (sound->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            audioIn = sound->streams[i];

    // QuickTime whatever the extension says, written beside the output so the final
    // rename stays within one file system.
    raw = nullptr;
    ret = avformat_alloc_output_context2(&raw, nullptr, "mov", output);
    if (ret < 0) Fail("cannot set up a QuickTime movie for", output, ret);
    // The output context closes before the partial file is removed.
    PartialFile part;
    OutputPtr movie(raw);

    AVStream* videoOut = avformat_new_stream(movie.get(), nullptr);
    if (!videoOut) Fail("cannot add the picture to", output, AVERROR(ENOMEM));
    ret = avcodec_parameters_copy(videoOut->codecpar, videoIn->codecpar);
    if (ret < 0) Fail("cannot copy the picture settings of", temporary, ret);
    videoOut->codecpar->codec_tag = 0;
    videoOut->time_base = videoIn->time_base;
    videoOut->avg_frame_rate = videoIn->avg_frame_rate;
    videoOut->r_frame_rate = videoIn->r_frame_rate;
    videoOut->sample_aspect_ratio = videoIn->sample_aspect_ratio;

    // Sound the container cannot hold is decoded and encoded to AAC.
    AVStream* audioOut = nullptr;
    CodecPtr decoder, encoder;
    if (audioIn) {
        audioOut = avformat_new_stream(movie.get(), nullptr);
        if (!audioOut) Fail("cannot add the sound to", output, AVERROR(ENOMEM));
        if (MovKeepsSound(movie->oformat, audioIn->codecpar->codec_id)) {
            ret = avcodec_parameters_copy(audioOut->codecpar, audioIn->codecpar);
            if (ret < 0) Fail("cannot copy the sound settings of", source, ret);
            audioOut->codecpar->codec_tag = 0;
            audioOut->time_base = audioIn->time_base;
        } else {
            const AVCodec* decoding = avcodec_find_decoder(audioIn->codecpar->codec_id);
            if (!decoding)
                Fail(std::string("no decoder for the ") +
                         avcodec_get_name(audioIn->codecpar->codec_id) + " sound of",
                     source);
            decoder.reset(avcodec_alloc_context3(decoding));
            if (!decoder) Fail("cannot set up a sound decoder for", source, AVERROR(ENOMEM));
            ret = avcodec_parameters_to_context(decoder.get(), audioIn->codecpar);
            if (ret < 0) Fail("cannot set up a sound decoder for", source, ret);
            decoder->pkt_timebase = audioIn->time_base;
            ret = avcodec_open2(decoder.get(), decoding, nullptr);
            if (ret < 0) Fail("cannot open the sound decoder for", source, ret);

            const AVCodec* encoding = avcodec_find_encoder_by_name("aac");
            if (!encoding) Fail("no AAC encoder to write the sound of", output);
            encoder.reset(avcodec_alloc_context3(encoding));
            if (!encoder) Fail("cannot set up the AAC encoder for", output, AVERROR(ENOMEM));
            // The source's rate where AAC has it, else the next one up, so nothing
            // audible is lost.
            int rate = 0, highest = 0;
            for (const int* r = encoding->supported_samplerates; r && *r; ++r) {
                highest = std::max(highest, *r);
                if (*r >= decoder->sample_rate && (!rate || *r < rate)) rate = *r;
            }
            if (!rate) rate = highest;
            encoder->sample_rate = rate ? rate : decoder->sample_rate;
            // The source's channel layout where AAC has it, else one with as many
            // channels, else stereo.
            AVChannelLayout wanted;
            if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                av_channel_layout_default(&wanted, decoder->ch_layout.nb_channels);
            else
                av_channel_layout_copy(&wanted, &decoder->ch_layout);
            // FFmpeg 5.1's AAC encoder lists no layouts; these are the ones it codes
            // without a program config element.
            AVChannelLayout aacLayouts[8] = {};
            const uint64_t aacMasks[] = {AV_CH_LAYOUT_MONO,    AV_CH_LAYOUT_STEREO,       AV_CH_LAYOUT_SURROUND,
                                         AV_CH_LAYOUT_4POINT0, AV_CH_LAYOUT_5POINT0_BACK, AV_CH_LAYOUT_5POINT1_BACK,
                                         AV_CH_LAYOUT_7POINT1};
            for (size_t i = 0; i < sizeof aacMasks / sizeof aacMasks[0]; ++i)
                av_channel_layout_from_mask(&aacLayouts[i], aacMasks[i]);
            const AVChannelLayout* layouts = encoding->ch_layouts ? encoding->ch_layouts : aacLayouts;
            const AVChannelLayout* chosen = nullptr;
            for (const AVChannelLayout* l = layouts; l->nb_channels && !chosen; ++l)
                if (!av_channel_layout_compare(l, &wanted)) chosen = l;
            for (const AVChannelLayout* l = layouts; l->nb_channels && !chosen; ++l)
                if (l->nb_channels == wanted.nb_channels) chosen = l;
            const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            ret = av_channel_layout_copy(&encoder->ch_layout, chosen ? chosen : &stereo);
            av_channel_layout_uninit(&wanted);
            if (ret < 0) Fail("cannot set up the AAC encoder for", output, ret);
            encoder->sample_fmt = encoding->sample_fmts ? encoding->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
            encoder->time_base = AVRational{1, encoder->sample_rate};
            if (movie->oformat->flags & AVFMT_GLOBALHEADER)
                encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            ret = avcodec_open2(encoder.get(), encoding, nullptr);
            if (ret < 0) Fail("cannot open the AAC encoder for", output, ret);
            ret = avcodec_parameters_from_context(audioOut->codecpar, encoder.get());
            if (ret < 0) Fail("cannot set up the sound of", output, ret);
            audioOut->time_base = encoder->time_base;
        }
    }

    // A fresh name beside the output; O_EXCL so two exports never share one. An output
    // name near the file system's limit leaves no room for the suffix, so the partial
    // file's name is cut short instead.
    constexpr size_t kSuffixLength = 13;  // ".part" and eight hex digits
    std::string stem = output;
    const size_t nameStart = stem.rfind('/') + 1;  // 0 when there is no folder
    if (stem.size() - nameStart > NAME_MAX - kSuffixLength)
        stem.resize(nameStart + NAME_MAX - kSuffixLength);
    std::random_device entropy;
    for (;;) {
        char suffix[kSuffixLength + 1];
        std::snprintf(suffix, sizeof suffix, ".part%08x", static_cast<unsigned>(entropy()));
        part.path = stem + suffix;
        part.fd = open(part.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (part.fd >= 0 || errno != EEXIST) break;
    }
    if (part.fd < 0) {
        const int err = errno;
        part.path.clear();  // not ours to remove
        Fail("cannot create the output file", output, AVERROR(err));
    }
    // A replaced movie keeps its permissions.
    struct stat existing;
    if (stat(output, &existing) == 0 && fchmod(part.fd, existing.st_mode & 07777) != 0)
        Fail("cannot set the permissions of the output file", output, AVERROR(errno));
    ret = avio_open(&movie->pb, part.path.c_str(), AVIO_FLAG_WRITE);
    if (ret < 0) Fail("cannot create the output file", output, ret);
    ret = avformat_write_header(movie.get(), nullptr);
    if (ret < 0) Fail("cannot write the header of the output file", output, ret);

    // Resampling into the encoder's format, and a queue that hands it whole frames.
    SwrPtr resampler;
    FifoPtr queue;
    int64_t samplesEncoded = 0;
    if (encoder) {
        resampler.reset(swr_alloc());
        if (!resampler) Fail("cannot set up the sound conversion for", output, AVERROR(ENOMEM));
        queue.reset(av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels,
                                        encoder->frame_size));
        if (!queue) Fail("cannot set up the sound conversion for", output, AVERROR(ENOMEM));
    }

    PacketPtr encoded(av_packet_alloc());
    if (!encoded) Fail("cannot write", output, AVERROR(ENOMEM));
    // Sends one frame (null flushes) to the encoder and writes what comes out.
    auto encode = [&](AVFrame* frame) {
        int r = avcodec_send_frame(encoder.get(), frame);
        if (r < 0) Fail("cannot encode the sound for", output, r);
        for (;;) {
            r = avcodec_receive_packet(encoder.get(), encoded.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            if (r < 0) Fail("cannot encode the sound for", output, r);
            av_packet_rescale_ts(encoded.get(), encoder->time_base, audioOut->time_base);
            encoded->stream_index = audioOut->index;
            r = av_interleaved_write_frame(movie.get(), encoded.get());
            if (r >= 0) r = movie->pb->error;
            if (r < 0) Fail("cannot write to the output file", output, r);
        }
    };
    // Encodes the queued sound in encoder-sized frames; the last one may be shorter.
    auto encodeQueued = [&](bool all) {
        while (av_audio_fifo_size(queue.get()) >= (all ? 1 : encoder->frame_size)) {
            FramePtr frame(av_frame_alloc());
            if (!frame) Fail("cannot encode the sound for", output, AVERROR(ENOMEM));
            frame->nb_samples = std::min(av_audio_fifo_size(queue.get()), encoder->frame_size);
            frame->format = encoder->sample_fmt;
            frame->sample_rate = encoder->sample_rate;
            int r = av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
            if (r >= 0) r = av_frame_get_buffer(frame.get(), 0);
            if (r < 0) Fail("cannot encode the sound for", output, r);
            if (av_audio_fifo_read(queue.get(), reinterpret_cast<void**>(frame->data),
                                   frame->nb_samples) != frame->nb_samples)
                Fail("cannot encode the sound for", output, AVERROR_BUG);
            // Counted from zero: the transcoded sound starts at the output's start.
            frame->pts = samplesEncoded;
            samplesEncoded += frame->nb_samples;
            encode(frame.get());
        }
    };
    // Resamples decoded sound (null drains the resampler) onto the queue. The
    // resampler takes its input format from the first frame, and again should it change.
    auto enqueue = [&](const AVFrame* frame) {
        if (!frame && !swr_is_initialized(resampler.get())) return;  // nothing was decoded
        FramePtr converted(av_frame_alloc());
        if (!converted) Fail("cannot convert the sound of", source, AVERROR(ENOMEM));
        converted->format = encoder->sample_fmt;
        converted->sample_rate = encoder->sample_rate;
        int r = av_channel_layout_copy(&converted->ch_layout, &encoder->ch_layout);
        if (r >= 0) r = swr_convert_frame(resampler.get(), converted.get(), frame);
        if (r == AVERROR_INPUT_CHANGED) {
            resampler.reset(swr_alloc());
            if (!resampler) Fail("cannot convert the sound of", source, AVERROR(ENOMEM));
            r = swr_convert_frame(resampler.get(), converted.get(), frame);
        }
        if (r < 0) Fail("cannot convert the sound of", source, r);
        if (av_audio_fifo_write(queue.get(), reinterpret_cast<void**>(converted->data),
                                converted->nb_samples) < converted->nb_samples)
            Fail("cannot convert the sound of", source, AVERROR(ENOMEM));
    };
    FramePtr decoded(av_frame_alloc());
    if (!decoded) Fail("cannot decode the sound of", source, AVERROR(ENOMEM));
    // Decodes one packet (null flushes) and passes the sound on to the encoder.
    auto transcode = [&](const AVPacket* packet) {
        int r = avcodec_send_packet(decoder.get(), packet);
        // A damaged packet costs a moment of sound, not the export.
        if (r == AVERROR_INVALIDDATA) return;
        if (r < 0) Fail("cannot decode the sound of", source, r);
        for (;;) {
            r = avcodec_receive_frame(decoder.get(), decoded.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            if (r == AVERROR_INVALIDDATA) continue;
            if (r < 0) Fail("cannot decode the sound of", source, r);
            enqueue(decoded.get());
            av_frame_unref(decoded.get());
            encodeQueued(false);
        }
    };

    // Both streams start at zero, each shifted by its own start. Shifting pts and dts
    // alike keeps B-frame decode order (dts below zero) and AAC priming (packets before
    // zero that the muxer's edit list hides) as they were.
    PacketPtr videoPacket(av_packet_alloc()), audioPacket(av_packet_alloc());
    if (!videoPacket || !audioPacket) Fail("cannot read", temporary, AVERROR(ENOMEM));
    int64_t lastDts[2] = {AV_NOPTS_VALUE, AV_NOPTS_VALUE};
    bool videoLeft = ReadPacket(picture.get(), videoIn->index, videoPacket.get(), temporary);
    bool audioLeft = audioIn && ReadPacket(sound.get(), audioIn->index, audioPacket.get(), source);
    // A cut AC-3 stream can begin with the tail of a frame, which the mov muxer drops;
    // dropped here, the sound still starts at zero with its first whole frame.
    const AVCodecID soundCodec = audioIn ? audioIn->codecpar->codec_id : AV_CODEC_ID_NONE;
    while (audioLeft && !decoder && (soundCodec == AV_CODEC_ID_AC3 || soundCodec == AV_CODEC_ID_EAC3) &&
           (audioPacket->size < 2 || audioPacket->data[0] != 0x0B || audioPacket->data[1] != 0x77)) {
        av_packet_unref(audioPacket.get());
        audioLeft = ReadPacket(sound.get(), audioIn->index, audioPacket.get(), source);
    }
    // A stream starts at its first packet, or later where the file says the first
    // samples only prime the decoder (AAC's edit list).
    auto startOf = [](const AVStream* stream, const AVPacket* first, bool any) {
        int64_t start = any ? first->pts : AV_NOPTS_VALUE;
        if (stream && stream->start_time != AV_NOPTS_VALUE && (start == AV_NOPTS_VALUE || stream->start_time > start))
            start = stream->start_time;
        return start == AV_NOPTS_VALUE ? 0 : start;
    };
    const int64_t videoStart = startOf(videoIn, videoPacket.get(), videoLeft);
    const int64_t audioStart = startOf(audioIn, audioPacket.get(), audioLeft);
    // Merged by time so the file interleaves and neither input is held in memory.
    while (videoLeft || audioLeft) {
        const bool takeVideo =
            videoLeft && (!audioLeft || (audioPacket->dts != AV_NOPTS_VALUE &&
                                         av_compare_ts(videoPacket->dts - videoStart, videoIn->time_base,
                                                       audioPacket->dts - audioStart, audioIn->time_base) <= 0));
        AVPacket* packet = takeVideo ? videoPacket.get() : audioPacket.get();
        AVStream* in = takeVideo ? videoIn : audioIn;
        AVStream* out = takeVideo ? videoOut : audioOut;
        const int64_t start = takeVideo ? videoStart : audioStart;

        if (!takeVideo && decoder) {
            transcode(packet);
            av_packet_unref(packet);
        } else if (packet->dts != AV_NOPTS_VALUE) {
            packet->pts -= start;
            packet->dts -= start;
            av_packet_rescale_ts(packet, in->time_base, out->time_base);
            // The muxer refuses a dts that does not grow; rounding into a coarser time
            // base or a sloppy source can produce one.
            int64_t& last = lastDts[takeVideo ? 0 : 1];
            if (last != AV_NOPTS_VALUE && packet->dts <= last) {
                packet->dts = last + 1;
                if (packet->pts < packet->dts) packet->pts = packet->dts;
            }
            last = packet->dts;
            packet->stream_index = out->index;
            packet->pos = -1;
            // A full disk shows only in the I/O context's error; stop at once rather
            // than at the trailer.
            ret = av_interleaved_write_frame(movie.get(), packet);
            if (ret >= 0) ret = movie->pb->error;
            if (ret < 0) Fail("cannot write to the output file", output, ret);
        } else {
            av_packet_unref(packet);  // no time at all: nowhere to put it
        }

        if (takeVideo)
            videoLeft = ReadPacket(picture.get(), videoIn->index, videoPacket.get(), temporary);
        else
            audioLeft = ReadPacket(sound.get(), audioIn->index, audioPacket.get(), source);
    }
    if (decoder) {
        transcode(nullptr);
        enqueue(nullptr);
        encodeQueued(true);
        encode(nullptr);
    }

    ret = av_write_trailer(movie.get());
    if (ret < 0) Fail("cannot finish the output file", output, ret);
    ret = avio_closep(&movie->pb);
    if (ret < 0) Fail("cannot write the output file", output, ret);
    // On disk before it takes the old file's place, so a crash cannot leave an empty movie.
    if (fsync(part.fd) != 0) Fail("cannot write the output file", output, AVERROR(errno));
    if (std::rename(part.path.c_str(), output) != 0)
        Fail("cannot replace the output file", output, AVERROR(errno));
    part.placed = true;
}
