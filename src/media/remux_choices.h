// What the remux keeps as it is, what it drops, and what it asks of the AAC encoder,
// written as tables so each choice can be read, and tested, at a glance.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

// The sample rates FFmpeg's AAC encoder codes, lowest first.
inline constexpr int kAacRates[] = {7350,  8000,  11025, 12000, 16000, 22050, 24000,
                                    32000, 44100, 48000, 64000, 88200, 96000};

// The channel layouts FFmpeg's AAC encoder codes without a program config element,
// which not every player reads. FFmpeg 5.1's encoder lists none of its own.
inline constexpr uint64_t kAacLayouts[] = {AV_CH_LAYOUT_MONO,         AV_CH_LAYOUT_STEREO,
                                           AV_CH_LAYOUT_SURROUND,     AV_CH_LAYOUT_4POINT0,
                                           AV_CH_LAYOUT_5POINT0_BACK, AV_CH_LAYOUT_5POINT1_BACK,
                                           AV_CH_LAYOUT_7POINT1};

// The source's rate where AAC has it, else the next one up so nothing audible is lost,
// else the highest.
int AacRate(int sourceRate);

// The source's channel layout where AAC has it, else one with as many channels, else
// stereo. A layout with no channel order is taken as the usual one for its count.
uint64_t AacLayout(const AVChannelLayout& source);

// Whether format (QuickTime) takes this sound as it is: players decode it and the muxer
// writes it. The rest is converted to AAC.
bool MovKeepsSound(const AVOutputFormat* format, AVCodecID id);

// Whether a tag says where a movie was shot or with which device; an anonymised copy
// does not carry it. Keys are matched whatever their case.
bool RevealsPlaceOrDevice(const char* key);
