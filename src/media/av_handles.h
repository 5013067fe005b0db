// FFmpeg objects owned by std::unique_ptr with the library's own free functions, and
// the error that names the failed step and its file. Shared by the export's core files.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace av {

// Gives each FFmpeg object a single owner that releases it on every way out, including a thrown
// error. The deleters wrap the library's free functions, and the pointer aliases pair them with
// their types. OpenInput hands its context to such a pointer before the next step that can fail,
// and FindPicture then picks a stream out of that context. Both forms of Fail end in
// std::runtime_error.
struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputCloser {
    void operator()(AVFormatContext* c) const {
        // Freeing the context does not close its file, so the file goes first, while c->pb can
        // still be reached; pb is null when none was opened.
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
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct FifoFree {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct DictionaryFree {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoFree>;

// Takes FFmpeg's negative error code: AVERROR(ENOENT) for a.mp4 ends the message with "'a.mp4': No
// such file or directory".
[[noreturn]] inline void Fail(const std::string& what, const std::string& path, int err) {
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, reason, sizeof reason);
    throw std::runtime_error(what + " '" + path + "': " + reason);
}

[[noreturn]] inline void Fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " '" + path + "'");
}

// Opens a movie and reads its streams' settings.
inline InputPtr OpenInput(const std::string& path) {
    AVFormatContext* raw = nullptr;
    int ret = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    // A failed open has already freed the context, so nothing needs closing here.
    if (ret < 0) Fail("cannot open the movie", path, ret);
    // Owned from here on, so the Fail below closes the movie as it throws.
    InputPtr input(raw);
    ret = avformat_find_stream_info(input.get(), nullptr);
    if (ret < 0) Fail("cannot read the streams of", path, ret);
    return input;
}

// The first picture stream that is not cover art, or null.
inline AVStream* FindPicture(const AVFormatContext* movie) {
    for (unsigned i = 0; i < movie->nb_streams; ++i) {
        AVStream* st = movie->streams[i];
        // Cover art is also a video stream, told apart only by its disposition flag. The stream
        // returned belongs to movie and dies with it.
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return st;
    }
    return nullptr;
}

}  // namespace av
