#include "remux_choices.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// avformat_query_codec alone is not enough: it also says yes to Opus, FLAC and TrueHD,
// which the mov muxer then refuses outside mp4, and to DTS or Speex, which players ignore.
constexpr AVCodecID kMovKeptSound[] = {
    AV_CODEC_ID_AAC,       AV_CODEC_ID_MP3,       AV_CODEC_ID_MP2,       AV_CODEC_ID_AC3,
    AV_CODEC_ID_EAC3,      AV_CODEC_ID_ALAC,      AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S16BE,
    AV_CODEC_ID_PCM_S24LE, AV_CODEC_ID_PCM_S24BE, AV_CODEC_ID_PCM_S32LE, AV_CODEC_ID_PCM_S32BE,
    AV_CODEC_ID_PCM_F32LE, AV_CODEC_ID_PCM_F32BE, AV_CODEC_ID_PCM_F64LE, AV_CODEC_ID_PCM_F64BE,
    AV_CODEC_ID_PCM_U8,    AV_CODEC_ID_PCM_S8,    AV_CODEC_ID_PCM_MULAW, AV_CODEC_ID_PCM_ALAW,
};

// ISO 6709 coordinates, make, model, camera and phone software, as FFmpeg names them
// from QuickTime and mp4. "rotate" goes too: the exported frames are upright.
constexpr const char* kPlaceOrDeviceKeys[] = {"location", "make", "model",
                                              "software", "xyz",  "rotate"};
constexpr const char* kPlaceOrDevicePrefixes[] = {
    "location-",  // a location in one language, e.g. location-eng
    "gps",
    "com.apple.quicktime.location.",
    "com.apple.quicktime.make",
    "com.apple.quicktime.model",
    "com.apple.quicktime.software",
    "com.apple.quicktime.camera.",
    "com.apple.photos.",
    "com.android.manufacturer",
    "com.android.model",
    "com.android.version",
};

bool SameLayout(uint64_t mask, const AVChannelLayout& layout) {
    AVChannelLayout candidate{};
    av_channel_layout_from_mask(&candidate, mask);
    return av_channel_layout_compare(&candidate, &layout) == 0;
}

}  // namespace

int AacRate(int sourceRate) {
    for (const int rate : kAacRates)
        if (rate >= sourceRate) return rate;
    return std::end(kAacRates)[-1];
}

uint64_t AacLayout(const AVChannelLayout& source) {
    AVChannelLayout usual{};
    if (source.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&usual, source.nb_channels);
    const AVChannelLayout& wanted = source.order == AV_CHANNEL_ORDER_UNSPEC ? usual : source;
    for (const uint64_t mask : kAacLayouts)
        if (SameLayout(mask, wanted)) return mask;
    for (const uint64_t mask : kAacLayouts)
        if (av_popcount64(mask) == wanted.nb_channels) return mask;
    return AV_CH_LAYOUT_STEREO;
}

bool MovKeepsSound(const AVOutputFormat* format, AVCodecID id) {
    return std::find(std::begin(kMovKeptSound), std::end(kMovKeptSound), id) !=
               std::end(kMovKeptSound) &&
           avformat_query_codec(format, id, FF_COMPLIANCE_NORMAL) == 1;
}

bool RevealsPlaceOrDevice(const char* key) {
    for (const char* exact : kPlaceOrDeviceKeys)
        if (!strcasecmp(key, exact)) return true;
    for (const char* prefix : kPlaceOrDevicePrefixes)
        if (!strncasecmp(key, prefix, std::strlen(prefix))) return true;
    return false;
}
