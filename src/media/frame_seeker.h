// Any frame of a movie by its index, upright, as the analysis read it: for looking back
// at frames the analysis has passed and for following a drawn box both ways. It seeks
// by the movie's index (to the keyframe before, then decodes forward) and keeps the
// frames it decoded near the last one asked for.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

class FrameDecoder;

class FrameSeeker {
public:
    FrameSeeker();
    ~FrameSeeker();
    FrameSeeker(FrameSeeker&&) noexcept;
    FrameSeeker& operator=(FrameSeeker&&) noexcept;

    // False when the movie cannot be decoded; the source is then empty.
    bool Open(const std::string& path);
    void Release();
    bool IsOpened() const { return m_decoder != nullptr; }

    // Frame index, upright BGR, shared with the cache: copy it before drawing on it.
    // False past the movie's end or when the movie cannot be read there.
    bool Frame(int index, cv::Mat& frame);
    // The same frame, no longer kept: the caller's own to change, without a copy.
    bool Take(int index, cv::Mat& frame);

    // The movie's frames as its packets count them; 0 when they do not tell.
    int FrameCount() const { return static_cast<int>(m_times.size()); }

    // Bytes of decoded frames kept; the nearest to the last asked for stay.
    void SetCacheBytes(std::size_t bytes) { m_cacheBytes = bytes; }

private:
    bool Restart();
    bool SeekNear(int index);
    bool DecodeUpTo(int index);
    int IndexOf(int64_t pts) const;
    void Keep(int index, const cv::Mat& frame, int wanted);

    std::string m_path;
    std::unique_ptr<FrameDecoder> m_decoder;
    int m_rotation = 0;
    // Every frame's time in showing order, from the packets; empty when unknown, and
    // the source then only decodes from the start.
    std::vector<int64_t> m_times;
    int m_timeOffset = 0;    // times before the first frame the decoder gives
    int m_next = 0;          // index of the frame the decoder gives next
    bool m_counting = true;  // indices by counting from the start, not by time
    std::map<int, cv::Mat> m_cache;
    std::size_t m_cacheBytes = 256u << 20;
};
