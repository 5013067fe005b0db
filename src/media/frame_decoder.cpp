#include "frame_decoder.h"

#include <cmath>
#include <limits>

namespace {

double Rate(AVRational r) {
    return r.num > 0 && r.den > 0 ? av_q2d(r) : 0.0;
}

av::InputPtr OpenLocalInput(const std::string& path) {
    // A playlist or session description among the user's files must not make the
    // demuxer reach for anything beyond local files.
    // The demuxer takes the options and leaves back those it did not use.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* context = nullptr;
    int ret = avformat_open_input(&context, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (ret < 0) av::Fail("cannot open the movie", path, ret);
    av::InputPtr input(context);
    ret = avformat_find_stream_info(input.get(), nullptr);
    if (ret < 0) av::Fail("cannot read the streams of", path, ret);
    return input;
}

}  // namespace

FrameDecoder::FrameDecoder(const std::string& path)
    : m_path(path),
      m_input(OpenLocalInput(path)),
      m_packet(av_packet_alloc()),
      m_decoded(av_frame_alloc()) {
    m_stream = av::FindPicture(m_input.get());
    if (!m_stream) {
        // Sound whose only picture is its cover: that picture is the movie's one frame.
        const int cover =
            av_find_best_stream(m_input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (cover < 0) av::Fail("no picture in", path);
        m_stream = m_input->streams[cover];
    }
    const AVCodec* codec = avcodec_find_decoder(m_stream->codecpar->codec_id);
    if (!codec) av::Fail("no decoder for the picture of", path);
    m_codec.reset(avcodec_alloc_context3(codec));
    if (!m_codec || !m_packet || !m_decoded) av::Fail("out of memory opening", path);
    int ret = avcodec_parameters_to_context(m_codec.get(), m_stream->codecpar);
    if (ret < 0) av::Fail("cannot read the picture settings of", path, ret);
    m_codec->pkt_timebase = m_stream->time_base;
    m_codec->thread_count = 0;  // as many as the machine has
    ret = avcodec_open2(m_codec.get(), codec, nullptr);
    if (ret < 0) av::Fail("cannot open the picture decoder of", path, ret);
    // Other streams' packets are not even read apart.
    for (unsigned i = 0; i < m_input->nb_streams; ++i) {
        if (m_input->streams[i] != m_stream) m_input->streams[i]->discard = AVDISCARD_ALL;
    }
}

bool FrameDecoder::Next(cv::Mat& frame, int64_t* pts) {
    while (Receive()) {
        const int64_t time = m_decoded->best_effort_timestamp;
        if (Convert(frame)) {
            if (pts) *pts = time;
            return true;
        }
    }
    return false;
}

bool FrameDecoder::Seek(int64_t pts) {
    if (av_seek_frame(m_input.get(), m_stream->index, pts, AVSEEK_FLAG_BACKWARD) < 0) {
        return false;
    }
    avcodec_flush_buffers(m_codec.get());
    m_draining = false;
    return true;
}

// Takes the next decoded picture from the decoder, feeding it packets as it asks.
bool FrameDecoder::Receive() {
    for (;;) {
        const int ret = avcodec_receive_frame(m_codec.get(), m_decoded.get());
        if (ret == 0) return true;
        if (ret != AVERROR(EAGAIN)) return false;  // the end, or a decoder that gave up
        if (!Feed()) return false;
    }
}

// Gives the decoder one packet of the picture stream, or the end of the stream.
bool FrameDecoder::Feed() {
    if (m_draining) return false;
    for (;;) {
        if (av_read_frame(m_input.get(), m_packet.get()) < 0) {
            m_draining = true;
            avcodec_send_packet(m_codec.get(), nullptr);
            return true;
        }
        const bool ours = m_packet->stream_index == m_stream->index;
        // A damaged packet is skipped, as players do; the decoder finds its feet again.
        const int ret = ours ? avcodec_send_packet(m_codec.get(), m_packet.get()) : -1;
        av_packet_unref(m_packet.get());
        if (ret == 0) return true;
    }
}

// The decoded picture as BGR at the movie's size. False for a picture with no pixels.
bool FrameDecoder::Convert(cv::Mat& frame) {
    const AVFrame& picture = *m_decoded;
    if (picture.width <= 0 || picture.height <= 0 || picture.format < 0) return false;
    if (m_size.empty()) m_size = cv::Size(picture.width, picture.height);
    m_scaler.reset(sws_getCachedContext(m_scaler.release(), picture.width, picture.height,
                                        static_cast<AVPixelFormat>(picture.format), m_size.width,
                                        m_size.height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr,
                                        nullptr, nullptr));
    if (!m_scaler) return false;
    // The scaler's vector code writes whole blocks: rows padded to 32 pixels and a row
    // more give it room, as FFmpeg's own picture buffers do.
    const int paddedWidth = (m_size.width + 31) / 32 * 32;
    cv::Mat padded = FreeBuffer(cv::Size(paddedWidth, m_size.height + 1));
    uint8_t* planes[4] = {padded.data, nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(padded.step[0]), 0, 0, 0};
    const int rows = sws_scale(m_scaler.get(), picture.data, picture.linesize, 0, picture.height,
                               planes, strides);
    av_frame_unref(m_decoded.get());
    if (rows <= 0) return false;
    const cv::Mat picturePart = padded(cv::Rect(0, 0, m_size.width, m_size.height));
    // Callers read frames as one block of rows.
    frame = paddedWidth == m_size.width ? picturePart : picturePart.clone();
    return true;
}

cv::Mat FrameDecoder::FreeBuffer(cv::Size size) {
    for (const cv::Mat& buffer : m_buffers) {
        // Held by this list alone, nobody else can take it up again meanwhile.
        if (buffer.size() == size && __atomic_load_n(&buffer.u->refcount, __ATOMIC_ACQUIRE) == 1) {
            return buffer;
        }
    }
    // As many as are held at once, which the readers' look-ahead bounds.
    constexpr std::size_t kMostBuffers = 64;
    cv::Mat made(size, CV_8UC3);
    if (m_buffers.size() < kMostBuffers) m_buffers.push_back(made);
    return made;
}

double FrameDecoder::Fps() const {
    const double average = Rate(m_stream->avg_frame_rate);
    if (average > 0.0) return average;
    return Rate(av_guess_frame_rate(m_input.get(), m_stream, nullptr));
}

int FrameDecoder::FrameCount() const {
    double count = static_cast<double>(m_stream->nb_frames);
    if (count <= 0.0) {
        double seconds =
            m_input->duration > 0 ? static_cast<double>(m_input->duration) / AV_TIME_BASE : 0.0;
        if (seconds <= 0.0 && m_stream->duration > 0) {
            seconds = static_cast<double>(m_stream->duration) * Rate(m_stream->time_base);
        }
        count = std::floor(seconds * Fps() + 0.5);
    }
    return count >= 1.0 && count < std::numeric_limits<int>::max() ? static_cast<int>(count) : 0;
}
