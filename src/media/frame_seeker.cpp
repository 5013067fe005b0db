#include "frame_seeker.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "frame_decoder.h"
#include "movie_reader.h"
#include "picture_timing.h"

namespace {

// Frames decoded on instead of seeking: seeking lands on a keyframe that is usually
// further back than this.
constexpr int kReadOn = 48;

}  // namespace

FrameSeeker::FrameSeeker() = default;
FrameSeeker::~FrameSeeker() = default;
FrameSeeker::FrameSeeker(FrameSeeker&&) noexcept = default;
FrameSeeker& FrameSeeker::operator=(FrameSeeker&&) noexcept = default;

bool FrameSeeker::Open(const std::string& path) {
    Release();
    m_path = path;
    try {
        m_times = ReadPictureTiming(path).pts;
    } catch (const std::exception&) {
        m_times.clear();
    }
    m_rotation = DisplayRotation(path);
    if (!Restart()) {
        Release();
        return false;
    }
    // The decoder may drop leading frames the packets list (an open GOP's): index 0 is
    // the first frame it gives.
    int64_t first = 0;
    cv::Mat frame;
    if (!m_decoder->Next(frame, &first)) {
        Release();
        return false;
    }
    const auto at = std::lower_bound(m_times.begin(), m_times.end(), first);
    if (at == m_times.end() || *at != first) {
        m_times.clear();  // times that do not match the frames cannot guide a seek
    } else {
        m_timeOffset = static_cast<int>(at - m_times.begin());
    }
    TurnClockwise(frame, m_rotation);
    Keep(0, frame, 0);
    m_next = 1;
    return true;
}

void FrameSeeker::Release() {
    m_decoder.reset();
    m_cache.clear();
    m_times.clear();
    m_timeOffset = 0;
    m_next = 0;
    m_counting = true;
    m_rotation = 0;
}

bool FrameSeeker::Frame(int index, cv::Mat& frame) {
    if (!m_decoder || index < 0) return false;
    auto hit = m_cache.find(index);
    if (hit == m_cache.end()) {
        const bool readOn = m_next <= index && index - m_next <= kReadOn;
        if (!readOn && !SeekNear(index)) return false;
        if (!DecodeUpTo(index)) return false;
        hit = m_cache.find(index);
        if (hit == m_cache.end() && !m_counting) {
            // The seek landed past the frame (a keyframe shown after frames decoded
            // after it): counting from the start always finds it.
            if (!Restart() || !DecodeUpTo(index)) return false;
            hit = m_cache.find(index);
        }
        if (hit == m_cache.end()) return false;
    }
    frame = hit->second;
    return true;
}

bool FrameSeeker::Take(int index, cv::Mat& frame) {
    if (!Frame(index, frame)) return false;
    m_cache.erase(index);
    return true;
}

bool FrameSeeker::Restart() {
    try {
        m_decoder = std::make_unique<FrameDecoder>(m_path);
    } catch (const std::exception&) {
        m_decoder.reset();
        return false;
    }
    m_next = 0;
    m_counting = true;
    return true;
}

// Puts the decoder on a keyframe at or before index; from the start when the movie
// tells no usable times.
bool FrameSeeker::SeekNear(int index) {
    const std::size_t at = static_cast<std::size_t>(index) + m_timeOffset;
    if (at < m_times.size() && m_decoder->Seek(m_times[at])) {
        m_counting = false;
        m_next = -1;  // known from the first frame decoded
        return true;
    }
    return Restart();
}

// Decodes until the frame at index or a later one; false when the movie ends first.
bool FrameSeeker::DecodeUpTo(int index) {
    for (;;) {
        cv::Mat frame;
        int64_t pts = 0;
        if (!m_decoder->Next(frame, &pts)) return false;
        int got = m_counting ? m_next : IndexOf(pts);
        if (got < 0) {
            // A frame whose time is not in the list: indices by time cannot be trusted,
            // so the frames are counted from the start.
            if (!Restart()) return false;
            continue;
        }
        TurnClockwise(frame, m_rotation);
        Keep(got, frame, index);
        m_next = got + 1;
        if (got >= index) return true;
    }
}

int FrameSeeker::IndexOf(int64_t pts) const {
    const auto at = std::lower_bound(m_times.begin(), m_times.end(), pts);
    if (at == m_times.end() || *at != pts) return -1;
    const int index = static_cast<int>(at - m_times.begin()) - m_timeOffset;
    return index >= 0 ? index : -1;
}

// Keeps a decoded frame, then drops the frames furthest from the one wanted until the
// cache fits its bytes again; the wanted one always stays.
void FrameSeeker::Keep(int index, const cv::Mat& frame, int wanted) {
    m_cache[index] = frame;
    const std::size_t each = frame.total() * frame.elemSize();
    while (m_cache.size() > 1 && m_cache.size() * each > m_cacheBytes) {
        const auto first = m_cache.begin();
        const auto last = std::prev(m_cache.end());
        const bool dropFirst = std::abs(first->first - wanted) >= std::abs(last->first - wanted);
        const auto drop = dropFirst ? first : last;
        if (drop->first == wanted) break;
        m_cache.erase(drop);
    }
}
