// One movie's picture stream decoded with FFmpeg into BGR frames of one size. Internal
// to the media library; MovieReader turns the frames upright.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "av_handles.h"

class FrameDecoder {
public:
    // Throws std::runtime_error when the movie or its picture stream cannot be opened.
    explicit FrameDecoder(const std::string& path);

    // The next frame in showing order, as 8-bit BGR, and its time on the stream's
    // clock (AV_NOPTS_VALUE when it tells none); false at the end.
    bool Next(cv::Mat& frame, int64_t* pts = nullptr);
    // Goes to the keyframe at or before pts, on the stream's clock: the next frames are
    // decoded from there. False when the movie cannot seek.
    bool Seek(int64_t pts);

    double Fps() const;
    int FrameCount() const;

private:
    bool Receive();
    bool Feed();
    bool Convert(cv::Mat& frame);
    cv::Mat FreeBuffer(cv::Size size);

    std::string m_path;
    av::InputPtr m_input;
    AVStream* m_stream = nullptr;
    av::CodecPtr m_codec;
    av::PacketPtr m_packet;
    av::FramePtr m_decoded;
    av::SwsPtr m_scaler;
    cv::Size m_size;  // the first frame's, kept for every frame
    // The buffers of the frames handed out, used again once every holder has let go: a
    // fresh frame-sized buffer for every frame cost the kernel more time handing out
    // pages than the colour conversion took.
    std::vector<cv::Mat> m_buffers;
    bool m_draining = false;
};
