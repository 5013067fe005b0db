// The remux's conversions for streams QuickTime cannot hold as they are: sound to AAC,
// text subtitles to QuickTime's text format. Internal to the export's core.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "av_handles.h"

// Receives each converted packet, its times in the output stream's time base.
using PacketSink = std::function<void(AVPacket*)>;

class StreamConverter {
public:
    virtual ~StreamConverter() = default;
    // Converts one packet of the source stream (null: the end, flush everything).
    // shift (in the source stream's time base) is taken off every time.
    virtual void Convert(const AVPacket* packet, const PacketSink& sink) = 0;
};

// Both set up the output stream's parameters and throw std::runtime_error naming the
// file that failed.
std::unique_ptr<StreamConverter> MakeSoundToAac(const AVStream* in, AVStream* out,
                                                const AVFormatContext* movie, int64_t shift,
                                                const std::string& source,
                                                const std::string& output);
std::unique_ptr<StreamConverter> MakeTextToMovText(const AVStream* in, AVStream* out, int64_t shift,
                                                   const std::string& source,
                                                   const std::string& output);

// Whether a decoder exists for these text subtitles and they are text, not pictures.
bool IsConvertibleText(AVCodecID id);
