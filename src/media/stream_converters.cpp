/*
 * Turns decoded sound into AAC packets and text subtitles into QuickTime text packets, one source
 * packet at a time, handing each result to a caller's sink. Both converters open their decoder
 * first, because the encoder is set up from what the decoder reports, and fill in the output
 * stream's codec parameters while being constructed. Sound passes through decoder, resampler,
 * sample queue and encoder, any of which may hold data back, so it needs a closing null packet; a
 * subtitle goes straight through in one call. Damaged input is skipped, while other decoding
 * errors and setup failures go to av::Fail.
 */
#include "stream_converters.h"

#include <algorithm>
#include <vector>

#include "remux_choices.h"

namespace {

// Shared by both converters; what is the noun put into the error messages, "sound" or "subtitles".
// The context is held by a smart pointer from the start, so a failure at a later step still frees
// it.
av::CodecPtr OpenDecoder(const AVStream* in, const std::string& source, const char* what) {
    const AVCodec* decoding = avcodec_find_decoder(in->codecpar->codec_id);
    if (!decoding)
        av::Fail(std::string("no decoder for the ") + avcodec_get_name(in->codecpar->codec_id) +
                     " " + what + " of",
                 source);
    av::CodecPtr decoder(avcodec_alloc_context3(decoding));
    if (!decoder)
        av::Fail(std::string("cannot set up a ") + what + " decoder for", source, AVERROR(ENOMEM));
    int ret = avcodec_parameters_to_context(decoder.get(), in->codecpar);
    if (ret < 0) av::Fail(std::string("cannot set up a ") + what + " decoder for", source, ret);
    // Tells the decoder the unit of the packet times. Subtitle decoding needs it to fill
    // subtitle.pts, and TextToMovText drops a subtitle that has no pts.
    decoder->pkt_timebase = in->time_base;
    ret = avcodec_open2(decoder.get(), decoding, nullptr);
    if (ret < 0) av::Fail(std::string("cannot open the ") + what + " decoder for", source, ret);
    return decoder;
}

// Decodes, resamples into AAC's format, queues, and encodes in the encoder's frame size.
class SoundToAac : public StreamConverter {
public:
    SoundToAac(const AVStream* in, AVStream* out, const AVFormatContext* movie, int64_t shift,
               const std::string& source, const std::string& output)
        : in_(in), out_(out), shift_(shift), source_(source), output_(output) {
        // The order matters: OpenEncoder reads the decoder's rate and layout, and the queue needs
        // the sample format, channel count and frame size that are settled only once the encoder
        // is open.
        decoder_ = OpenDecoder(in, source, "sound");
        OpenEncoder(movie);
        // Left unconfigured on purpose: swr_convert_frame sets it up from the first frame, and
        // Enqueue uses that state to tell whether anything was decoded.
        resampler_.reset(swr_alloc());
        // One frame is only the starting capacity; the queue grows when more is written.
        queue_.reset(av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels,
                                         encoder_->frame_size));
        decoded_.reset(av_frame_alloc());
        encoded_.reset(av_packet_alloc());
        if (!resampler_ || !queue_ || !decoded_ || !encoded_)
            av::Fail("cannot set up the sound conversion for", output, AVERROR(ENOMEM));
    }

    // At the end each stage is emptied in the order the sound flows: decoder, resampler, queue,
    // encoder. Draining a later stage first would lose the tail still held in an earlier one. Null
    // may come only once, as a drained codec refuses further input.
    void Convert(const AVPacket* packet, const PacketSink& sink) override {
        Decode(packet, sink);
        if (packet) return;
        Enqueue(nullptr);
        EncodeQueued(true, sink);
        Encode(nullptr, sink);
    }

private:
    void OpenEncoder(const AVFormatContext* movie) {
        const AVCodec* aac = avcodec_find_encoder_by_name("aac");
        if (!aac) av::Fail("no AAC encoder to write the sound of", output_);
        encoder_.reset(avcodec_alloc_context3(aac));
        if (!encoder_) av::Fail("cannot set up the AAC encoder for", output_, AVERROR(ENOMEM));
        // Rate and layout may differ from the decoder's; the resampler bridges the difference.
        encoder_->sample_rate = AacRate(decoder_->sample_rate);
        av_channel_layout_uninit(&encoder_->ch_layout);
        int ret = av_channel_layout_from_mask(&encoder_->ch_layout, AacLayout(decoder_->ch_layout));
        if (ret < 0) av::Fail("cannot set up the AAC encoder for", output_, ret);
        encoder_->sample_fmt = aac->sample_fmts ? aac->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        // One tick is one sample, so a frame's pts is simply a sample count: at 48000 Hz a frame
        // of 1024 samples moves the time on by 1024.
        encoder_->time_base = AVRational{1, encoder_->sample_rate};
        // Such a container keeps the codec setup in its own header instead of in the packets. The
        // flag has to be set before the encoder is opened.
        if (movie->oformat->flags & AVFMT_GLOBALHEADER)
            encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ret = avcodec_open2(encoder_.get(), aac, nullptr);
        if (ret < 0) av::Fail("cannot open the AAC encoder for", output_, ret);
        // Copied after opening, because opening is what produces the encoder's extradata and frame
        // size.
        ret = avcodec_parameters_from_context(out_->codecpar, encoder_.get());
        if (ret < 0) av::Fail("cannot set up the sound of", output_, ret);
        out_->time_base = encoder_->time_base;
    }

    // Sends one frame (null flushes) to the encoder and hands on what comes out.
    void Encode(AVFrame* frame, const PacketSink& sink) {
        // The loop below empties the encoder each time, so it has room for the next frame and
        // EAGAIN is not expected here.
        int r = avcodec_send_frame(encoder_.get(), frame);
        if (r < 0) av::Fail("cannot encode the sound for", output_, r);
        for (;;) {
            r = avcodec_receive_packet(encoder_.get(), encoded_.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            if (r < 0) av::Fail("cannot encode the sound for", output_, r);
            // The output time base is read for each packet rather than remembered, since a muxer
            // may replace it when it writes its header.
            av_packet_rescale_ts(encoded_.get(), encoder_->time_base, out_->time_base);
            sink(encoded_.get());
            av_packet_unref(encoded_.get());
        }
    }

    // Encodes the queued sound in encoder-sized frames; the last one may be shorter.
    void EncodeQueued(bool all, const PacketSink& sink) {
        // With 2500 samples queued and a frame size of 1024, two full frames go out and 452
        // samples wait for more sound. With all set, those 452 follow as the short last frame, and
        // an empty queue yields nothing.
        while (av_audio_fifo_size(queue_.get()) >= (all ? 1 : encoder_->frame_size)) {
            av::FramePtr frame(av_frame_alloc());
            if (!frame) av::Fail("cannot encode the sound for", output_, AVERROR(ENOMEM));
            frame->nb_samples = std::min(av_audio_fifo_size(queue_.get()), encoder_->frame_size);
            frame->format = encoder_->sample_fmt;
            frame->sample_rate = encoder_->sample_rate;
            int r = av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout);
            if (r >= 0) r = av_frame_get_buffer(frame.get(), 0);
            if (r < 0) av::Fail("cannot encode the sound for", output_, r);
            if (av_audio_fifo_read(queue_.get(), reinterpret_cast<void**>(frame->data),
                                   frame->nb_samples) != frame->nb_samples)
                av::Fail("cannot encode the sound for", output_, AVERROR_BUG);
            frame->pts = nextPts_;
            nextPts_ += frame->nb_samples;
            Encode(frame.get(), sink);
        }
    }

    // Resamples decoded sound (null drains the resampler) onto the queue. The resampler
    // takes its input format from the first frame, and again should it change.
    void Enqueue(const AVFrame* frame) {
        if (!frame && !swr_is_initialized(resampler_.get())) return;  // nothing was decoded
        // It carries only the wanted format and no buffer, so swr_convert_frame allocates one
        // large enough and sets nb_samples to what it really produced.
        av::FramePtr converted(av_frame_alloc());
        if (!converted) av::Fail("cannot convert the sound of", source_, AVERROR(ENOMEM));
        converted->format = encoder_->sample_fmt;
        converted->sample_rate = encoder_->sample_rate;
        int r = av_channel_layout_copy(&converted->ch_layout, &encoder_->ch_layout);
        if (r >= 0) r = swr_convert_frame(resampler_.get(), converted.get(), frame);
        // The resampler refuses a frame whose rate, layout or format differs from its setup. A
        // fresh one configures itself from this frame, and since the output side stays the
        // encoder's, the queue keeps a single format.
        if (r == AVERROR_INPUT_CHANGED) {
            resampler_.reset(swr_alloc());
            if (!resampler_) av::Fail("cannot convert the sound of", source_, AVERROR(ENOMEM));
            r = swr_convert_frame(resampler_.get(), converted.get(), frame);
        }
        if (r < 0) av::Fail("cannot convert the sound of", source_, r);
        if (av_audio_fifo_write(queue_.get(), reinterpret_cast<void**>(converted->data),
                                converted->nb_samples) < converted->nb_samples)
            av::Fail("cannot convert the sound of", source_, AVERROR(ENOMEM));
    }

    // Decodes one packet (null flushes) and passes the sound on to the encoder. The
    // converted sound starts where the source's first decoded sound did.
    void Decode(const AVPacket* packet, const PacketSink& sink) {
        int r = avcodec_send_packet(decoder_.get(), packet);
        // A damaged packet costs a moment of sound, not the export.
        if (r == AVERROR_INVALIDDATA) return;
        if (r < 0) av::Fail("cannot decode the sound of", source_, r);
        for (;;) {
            r = avcodec_receive_frame(decoder_.get(), decoded_.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            // Damage can also surface here; asking again moves on to whatever else the decoder
            // holds.
            if (r == AVERROR_INVALIDDATA) continue;
            if (r < 0) av::Fail("cannot decode the sound of", source_, r);
            // Only the first frame's timestamp is used; from there EncodeQueued counts samples.
            // With a source time base of 1/1000, a shift of 500 and a first time of 1500, the
            // sound starts at 1000 ms, which is 48000 ticks at 48000 Hz. Without a timestamp it
            // starts at zero.
            if (!started_) {
                started_ = true;
                const int64_t first = decoded_->best_effort_timestamp;
                if (first != AV_NOPTS_VALUE)
                    nextPts_ = av_rescale_q(first - shift_, in_->time_base, encoder_->time_base);
            }
            Enqueue(decoded_.get());
            av_frame_unref(decoded_.get());
            // Run after every decoded frame, so less than one encoder frame stays queued between
            // calls.
            EncodeQueued(false, sink);
        }
    }

    // Both streams are borrowed and must outlive the converter.
    const AVStream* in_;
    AVStream* out_;
    const int64_t shift_;
    const std::string source_, output_;
    av::CodecPtr decoder_, encoder_;
    av::SwrPtr resampler_;
    av::FifoPtr queue_;
    av::FramePtr decoded_;
    av::PacketPtr encoded_;
    bool started_ = false;
    // Time of the next frame to encode, in samples at the encoder's rate.
    int64_t nextPts_ = 0;
};

// Decodes each subtitle to its text and styling and encodes it as QuickTime text,
// shown at the same moment for the same time.
class TextToMovText : public StreamConverter {
public:
    TextToMovText(const AVStream* in, AVStream* out, int64_t shift, const std::string& source,
                  const std::string& output)
        : in_(in), out_(out), shift_(shift), source_(source), output_(output) {
        decoder_ = OpenDecoder(in, source, "subtitles");
        const AVCodec* movText = avcodec_find_encoder(AV_CODEC_ID_MOV_TEXT);
        if (!movText) av::Fail("no QuickTime text encoder to write the subtitles of", output);
        encoder_.reset(avcodec_alloc_context3(movText));
        if (!encoder_) av::Fail("cannot set up the subtitles of", output, AVERROR(ENOMEM));
        encoder_->time_base = AVRational{1, 1000};
        // The encoder reads the decoder's styles from its header.
        if (decoder_->subtitle_header) {
            // Allocated with FFmpeg's allocator because the codec context frees it. The extra
            // zeroed byte ends the text and is not counted in the size. It must be in place before
            // avcodec_open2, where the encoder parses it.
            encoder_->subtitle_header =
                static_cast<uint8_t*>(av_mallocz(decoder_->subtitle_header_size + 1));
            if (!encoder_->subtitle_header)
                av::Fail("cannot set up the subtitles of", output, AVERROR(ENOMEM));
            std::copy_n(decoder_->subtitle_header, decoder_->subtitle_header_size,
                        encoder_->subtitle_header);
            encoder_->subtitle_header_size = decoder_->subtitle_header_size;
        }
        int ret = avcodec_open2(encoder_.get(), movText, nullptr);
        if (ret < 0) av::Fail("cannot open the QuickTime text encoder for", output, ret);
        ret = avcodec_parameters_from_context(out->codecpar, encoder_.get());
        if (ret < 0) av::Fail("cannot set up the subtitles of", output, ret);
        out->time_base = in->time_base;
        packet_.reset(av_packet_alloc());
        if (!packet_) av::Fail("cannot set up the subtitles of", output, AVERROR(ENOMEM));
    }

    void Convert(const AVPacket* packet, const PacketSink& sink) override {
        if (!packet) return;  // text decoders hold nothing back
        AVSubtitle subtitle{};
        int got = 0;
        const int used = avcodec_decode_subtitle2(decoder_.get(), &subtitle, &got,
                                                  const_cast<AVPacket*>(packet));
        if (used < 0 || !got) return;  // a damaged subtitle is left out, not the export
        // Frees the rectangles on every way out, including a throw; the struct itself lives on the
        // stack.
        std::unique_ptr<AVSubtitle, void (*)(AVSubtitle*)> owned(&subtitle, avsubtitle_free);
        if (subtitle.pts == AV_NOPTS_VALUE || subtitle.num_rects == 0) return;
        // Shown from start_display_time on, for end - start milliseconds.
        const int64_t start = subtitle.pts + av_rescale_q(subtitle.start_display_time,
                                                          AVRational{1, 1000}, AV_TIME_BASE_Q);
        // In milliseconds: a start of 200 and an end of 1700 give 1500. Where the decoder gives no
        // later end, the packet's own duration is used.
        const int64_t duration =
            subtitle.end_display_time > subtitle.start_display_time
                ? subtitle.end_display_time - subtitle.start_display_time
                : av_rescale_q(packet->duration, in_->time_base, AVRational{1, 1000});
        // The start offset is already part of start, and avcodec_encode_subtitle refuses a nonzero
        // start_display_time. This has to follow the two calculations above, which need the
        // original values.
        subtitle.end_display_time -= subtitle.start_display_time;
        subtitle.start_display_time = 0;
        std::vector<uint8_t> buffer(1 << 16);
        const int size = avcodec_encode_subtitle(encoder_.get(), buffer.data(),
                                                 static_cast<int>(buffer.size()), &subtitle);
        // A subtitle that cannot be encoded, for instance because it overflows the buffer, is left
        // out like a damaged one.
        if (size <= 0) return;
        // Resets the packet's fields as well as allocating its data, so times and flags are set
        // afterwards.
        int ret = av_new_packet(packet_.get(), size);
        if (ret < 0) av::Fail("cannot convert the subtitles of", source_, ret);
        std::copy_n(buffer.data(), size, packet_->data);
        // Brought to microseconds to match start. With both time bases 1/1000, a shift of 500
        // becomes 500000; a start of 2200000 then gives 1700000, written as 1700.
        const int64_t shift = av_rescale_q(shift_, in_->time_base, AV_TIME_BASE_Q);
        packet_->pts = packet_->dts = av_rescale_q(start - shift, AV_TIME_BASE_Q, out_->time_base);
        packet_->duration = av_rescale_q(duration, AVRational{1, 1000}, out_->time_base);
        packet_->flags |= AV_PKT_FLAG_KEY;
        sink(packet_.get());
        av_packet_unref(packet_.get());
    }

private:
    const AVStream* in_;
    AVStream* out_;
    const int64_t shift_;
    const std::string source_, output_;
    av::CodecPtr decoder_, encoder_;
    av::PacketPtr packet_;
};

}  // namespace

// Keeps in and out for the converter's lifetime; movie is read only during construction, and the
// two names are copied.
std::unique_ptr<StreamConverter> MakeSoundToAac(const AVStream* in, AVStream* out,
                                                const AVFormatContext* movie, int64_t shift,
                                                const std::string& source,
                                                const std::string& output) {
    return std::make_unique<SoundToAac>(in, out, movie, shift, source, output);
}

std::unique_ptr<StreamConverter> MakeTextToMovText(const AVStream* in, AVStream* out, int64_t shift,
                                                   const std::string& source,
                                                   const std::string& output) {
    return std::make_unique<TextToMovText>(in, out, shift, source, output);
}

// False for an unknown id. It does not look for the QuickTime text encoder; the TextToMovText
// constructor does that and fails without one.
bool IsConvertibleText(AVCodecID id) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
    return descriptor && descriptor->type == AVMEDIA_TYPE_SUBTITLE &&
           (descriptor->props & AV_CODEC_PROP_TEXT_SUB) && avcodec_find_decoder(id);
}
