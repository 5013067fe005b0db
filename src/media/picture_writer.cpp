#include "picture_writer.h"
#include "usable_cores.h"

#include <algorithm>
#include <map>
#include <optional>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "av_handles.h"

EncoderSettings ChooseEncoderSettings(int width, int height) {
    EncoderSettings settings;
    // The encoder takes most of a save's time. Sub-pixel motion refined once and only
    // intra partitions take a third less encoder time at 720p and 44 % less at 1080p,
    // for 0.05-0.15 dB less away from faces and 11-32 % more size (bench/encode_bench.cpp);
    // a 720p save without paced preview then takes under 0.6 of the movie's duration on
    // two cores, instead of 0.7.
    //
    // x264 holds about 25 MB per look-ahead frame at 4K, and a whole frame per frame
    // thread: with its defaults a 4K export peaks near 1.8 GB. Above 1440p it looks
    // ahead 2 frames and shares each frame between the threads, which keeps the whole
    // program saving a 4K movie under 800 MB; measured in bench/export_bench.cpp.
    // A thread a core, up to 8: x264 gains little beyond that.
    const unsigned cores = UsableCores();
    settings.threads = static_cast<int>(std::clamp(cores ? cores : 2u, 1u, 8u));
    const double pixels = static_cast<double>(width) * height;
    if (pixels > 2560.0 * 1440.0) {
        // Each B-frame and look-ahead frame is one more 4K frame held (about 25 MB):
        // one B-frame and 2 frames of look-ahead save 165 MB against the preset's 3
        // and 5; 3 frames of look-ahead and one B-frame gave the same size and 0.6 dB
        // less (51.2 dB) on the benchmark's 4K movie; no B-frames at all would cost
        // 44 % in size.
        settings.lookahead = 2;
        settings.bframes = 1;
        settings.slicedThreads = true;
    } else if (pixels > 1920.0 * 1080.0) {
        settings.lookahead = 20;
    }
    return settings;
}

struct PictureWriter::Encoder {
    av::OutputPtr movie;
    av::CodecPtr codec;
    av::SwsPtr converter;
    av::FramePtr picture;
    av::PacketPtr packet;
    AVStream* stream = nullptr;
    cv::Size size;       // of the frames given
    cv::Size codedSize;  // even, as 4:2:0 needs: an odd last column or row is left out
    int64_t lastPts = AV_NOPTS_VALUE;
    std::map<int64_t, int64_t> durations;  // by pts, until the frame's packet comes out
    const std::string* path = nullptr;

    void Open(const std::string& path, cv::Size frameSize, const PictureTiming& timing,
              const EncoderSettings& settings);
    void Send(const AVFrame* frame);

private:
    void OpenOutput();
    void OpenCodec(const PictureTiming& timing, const EncoderSettings& settings);
    void AddStream();
    void OpenConverter();
    void WriteHeader();
};

namespace {

std::string X264Parameters(const EncoderSettings& settings) {
    return "rc-lookahead=" + std::to_string(settings.lookahead) +
           (settings.slicedThreads ? ":sliced-threads=1" : "") +
           (settings.bframes >= 0 ? ":bframes=" + std::to_string(settings.bframes) : "") +
           (settings.tuning.empty() ? "" : ":" + settings.tuning);
}

// The frame rate the timing averages to; none for a single frame.
std::optional<AVRational> AverageFrameRate(const PictureTiming& timing, AVRational timeBase) {
    if (timing.pts.size() < 2 || timing.pts.back() <= timing.pts.front()) return std::nullopt;
    return av_d2q(
        (timing.pts.size() - 1) / (av_q2d(timeBase) * (timing.pts.back() - timing.pts.front())),
        100000);
}

// The picture's clock, aspect and colour tags, as the source's.
void DescribePicture(AVCodecContext& codec, const PictureTiming& timing) {
    codec.time_base = AVRational{timing.timeBaseNum, timing.timeBaseDen};
    if (const auto rate = AverageFrameRate(timing, codec.time_base)) codec.framerate = *rate;
    codec.sample_aspect_ratio = AVRational{timing.sampleAspectNum, timing.sampleAspectDen};
    codec.color_primaries = static_cast<AVColorPrimaries>(timing.colorPrimaries);
    codec.color_trc = static_cast<AVColorTransferCharacteristic>(timing.colorTransfer);
    codec.colorspace = static_cast<AVColorSpace>(timing.colorSpace);
    codec.color_range =
        timing.decodedFullRange ? AVCOL_RANGE_MPEG : static_cast<AVColorRange>(timing.colorRange);
}

}  // namespace

void PictureWriter::Encoder::Open(const std::string& file, cv::Size frameSize,
                                  const PictureTiming& timing, const EncoderSettings& settings) {
    path = &file;
    size = cv::Size(std::max(2, frameSize.width),
                    std::max(2, frameSize.height));  // a 1-pixel side is stretched
    codedSize = cv::Size(std::max(2, frameSize.width & ~1), std::max(2, frameSize.height & ~1));
    OpenOutput();
    OpenCodec(timing, settings);
    AddStream();
    OpenConverter();
    WriteHeader();
}

void PictureWriter::Encoder::OpenOutput() {
    AVFormatContext* raw = nullptr;
    const int ret = avformat_alloc_output_context2(&raw, nullptr, "mp4", path->c_str());
    if (ret < 0) av::Fail("cannot set up an mp4 movie for", *path, ret);
    movie.reset(raw);
}

void PictureWriter::Encoder::OpenCodec(const PictureTiming& timing,
                                       const EncoderSettings& settings) {
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) av::Fail("no H.264 encoder to write", *path);
    codec.reset(avcodec_alloc_context3(h264));
    if (!codec) av::Fail("cannot set up the H.264 encoder for", *path, AVERROR(ENOMEM));
    codec->width = codedSize.width;
    codec->height = codedSize.height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    DescribePicture(*codec, timing);
    codec->thread_count = settings.threads;
    if (movie->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* rawOptions = nullptr;
    av_dict_set(&rawOptions, "preset", settings.preset.c_str(), 0);
    av_dict_set_int(&rawOptions, "crf", settings.crf, 0);
    av_dict_set(&rawOptions, "x264-params", X264Parameters(settings).c_str(), 0);
    const int ret = avcodec_open2(codec.get(), h264, &rawOptions);
    const std::unique_ptr<AVDictionary, av::DictionaryFree> options(rawOptions);
    if (ret < 0) av::Fail("cannot open the H.264 encoder for", *path, ret);
}

void PictureWriter::Encoder::AddStream() {
    stream = avformat_new_stream(movie.get(), nullptr);
    if (!stream) av::Fail("cannot add the picture to", *path, AVERROR(ENOMEM));
    const int ret = avcodec_parameters_from_context(stream->codecpar, codec.get());
    if (ret < 0) av::Fail("cannot set up the picture of", *path, ret);
    stream->time_base = codec->time_base;
    stream->sample_aspect_ratio = codec->sample_aspect_ratio;
    if (codec->framerate.num) stream->avg_frame_rate = codec->framerate;
}

void PictureWriter::Encoder::OpenConverter() {
    // The colours OpenCV decoded with its default (BT.601) matrix go back through the
    // same matrix, so the copy's values match the source's and its tags still hold.
    converter.reset(sws_getContext(codedSize.width, codedSize.height, AV_PIX_FMT_BGR24,
                                   codedSize.width, codedSize.height, AV_PIX_FMT_YUV420P,
                                   SWS_BICUBIC, nullptr, nullptr, nullptr));
    picture.reset(av_frame_alloc());
    packet.reset(av_packet_alloc());
    if (!converter || !picture || !packet)
        av::Fail("cannot set up the picture of", *path, AVERROR(ENOMEM));
    picture->format = codec->pix_fmt;
    picture->width = codec->width;
    picture->height = codec->height;
    const int ret = av_frame_get_buffer(picture.get(), 0);
    if (ret < 0) av::Fail("cannot set up the picture of", *path, ret);
}

void PictureWriter::Encoder::WriteHeader() {
    int ret = avio_open(&movie->pb, path->c_str(), AVIO_FLAG_WRITE);
    if (ret < 0) av::Fail("cannot create the movie", *path, ret);
    ret = avformat_write_header(movie.get(), nullptr);
    if (ret < 0) av::Fail("cannot write the header of", *path, ret);
}

// Sends one frame (null flushes) and writes the packets that come out, each with the
// duration of its frame.
void PictureWriter::Encoder::Send(const AVFrame* frame) {
    int ret = avcodec_send_frame(codec.get(), frame);
    if (ret < 0) av::Fail("cannot encode the picture for", *path, ret);
    for (;;) {
        ret = avcodec_receive_packet(codec.get(), packet.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
        if (ret < 0) av::Fail("cannot encode the picture for", *path, ret);
        const auto duration = durations.find(packet->pts);
        if (duration != durations.end()) {
            packet->duration = duration->second;
            durations.erase(duration);
        }
        av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        ret = av_interleaved_write_frame(movie.get(), packet.get());
        if (ret >= 0) ret = movie->pb->error;
        if (ret < 0) av::Fail("cannot write the picture to", *path, ret);
    }
}

PictureWriter::PictureWriter(const std::string& path, const PictureTiming& timing)
    : path_(path), timing_(timing) {}

PictureWriter::PictureWriter(const std::string& path, const PictureTiming& timing,
                             const EncoderSettings& settings)
    : path_(path), timing_(timing), settings_(settings), explicitSettings_(true) {}

PictureWriter::~PictureWriter() = default;

void PictureWriter::Write(const cv::Mat& frame, const FrameTime& time) {
    if (frame.empty() || frame.type() != CV_8UC3)
        throw std::runtime_error("the picture for '" + path_ + "' needs 8-bit BGR frames");
    if (!encoder_) {
        const EncoderSettings settings =
            explicitSettings_ ? settings_ : ChooseEncoderSettings(frame.cols, frame.rows);
        auto opened = std::make_unique<Encoder>();
        opened->Open(path_, frame.size(), timing_, settings);
        encoder_ = std::move(opened);
    }
    Encoder& e = *encoder_;
    cv::Mat sized;
    const cv::Mat& bgr = frame.size() == e.size ? frame : (cv::resize(frame, sized, e.size), sized);
    int ret = av_frame_make_writable(e.picture.get());
    if (ret < 0) av::Fail("cannot encode the picture for", path_, ret);
    // 4:2:0 needs even sides: an odd last column or row is left out.
    const cv::Mat even = bgr(cv::Rect(0, 0, e.codedSize.width, e.codedSize.height));
    const uint8_t* source[1] = {even.data};
    const int stride[1] = {static_cast<int>(even.step)};
    sws_scale(e.converter.get(), source, stride, 0, even.rows, e.picture->data,
              e.picture->linesize);
    const int64_t pts = e.lastPts == AV_NOPTS_VALUE ? time.pts : std::max(time.pts, e.lastPts + 1);
    e.lastPts = pts;
    e.picture->pts = pts;
    e.durations[pts] = std::max<int64_t>(1, time.duration - (pts - time.pts));
    e.Send(e.picture.get());
}

void PictureWriter::Finish() {
    if (!encoder_) throw std::runtime_error("no frame to write to '" + path_ + "'");
    Encoder& e = *encoder_;
    e.Send(nullptr);
    int ret = av_write_trailer(e.movie.get());
    if (ret < 0) av::Fail("cannot finish the movie", path_, ret);
    ret = avio_closep(&e.movie->pb);
    if (ret < 0) av::Fail("cannot write the movie", path_, ret);
}
