#include "movie_reader.h"

#include <cmath>
#include <exception>
#include <memory>

#include <opencv2/core.hpp>

#include "frame_decoder.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace {

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

// The counter-clockwise angle of a display matrix, as FFmpeg's tools turn it into
// a clockwise one of [0, 360).
int ClockwiseDegrees(const int32_t* matrix) {
    double theta = -std::round(av_display_rotation_get(matrix));
    theta -= 360.0 * std::floor(theta / 360.0 + 0.9 / 360.0);
    for (const int quarter : {90, 180, 270}) {
        if (std::fabs(theta - quarter) < 1.0) return quarter;
    }
    return 0;
}

}  // namespace

int DisplayRotation(const std::string& path) {
    AVFormatContext* raw = nullptr;
    // Only the tag is wanted: a playlist among the user's files must not make the
    // reader reach for anything beyond local files.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&raw, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        return 0;
    }
    const std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        return 0;
    }
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        return 0;
    }
    std::size_t size = 0;
    const uint8_t* data =
        av_stream_get_side_data(input->streams[index], AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t)) {
        return 0;
    }
    return ClockwiseDegrees(reinterpret_cast<const int32_t*>(data));
}

void ShowOnlyFfmpegErrors() {
    av_log_set_level(AV_LOG_ERROR);
}

void TurnClockwise(cv::Mat& frame, int degrees) {
    if (frame.empty()) return;
    switch (degrees) {
    case 90:
        cv::rotate(frame, frame, cv::ROTATE_90_CLOCKWISE);
        break;
    case 180:
        cv::rotate(frame, frame, cv::ROTATE_180);
        break;
    case 270:
        cv::rotate(frame, frame, cv::ROTATE_90_COUNTERCLOCKWISE);
        break;
    default:
        break;
    }
}

MovieReader::MovieReader() = default;
MovieReader::~MovieReader() = default;
MovieReader::MovieReader(MovieReader&&) noexcept = default;
MovieReader& MovieReader::operator=(MovieReader&&) noexcept = default;

bool MovieReader::Open(const std::string& path) {
    Release();
    try {
        m_decoder = std::make_unique<FrameDecoder>(path);
    } catch (const std::exception&) {
        return false;
    }
    m_rotation = DisplayRotation(path);
    return true;
}

void MovieReader::Release() {
    m_decoder.reset();
    m_rotation = 0;
}

bool MovieReader::Read(cv::Mat& frame) {
    // A fresh matrix per frame: reading into one the caller still shares (the logo,
    // the last frame shown) would overwrite its pixels.
    cv::Mat picture;
    if (!m_decoder || !m_decoder->Next(picture)) {
        return false;
    }
    TurnClockwise(picture, m_rotation);
    frame = picture;
    return true;
}

double MovieReader::Fps() const {
    return m_decoder ? m_decoder->Fps() : 0.0;
}

int MovieReader::FrameCount() const {
    return m_decoder ? m_decoder->FrameCount() : 0;
}
