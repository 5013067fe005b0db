// The remux's tables: what the AAC encoder is given, which sound QuickTime keeps, which
// tags an anonymised copy drops.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "av_handles.h"
#include "remux_choices.h"

namespace {

AVChannelLayout Native(uint64_t mask) {
    AVChannelLayout layout{};
    av_channel_layout_from_mask(&layout, mask);
    return layout;
}

AVChannelLayout Unordered(int channels) {
    AVChannelLayout layout{};
    layout.order = AV_CHANNEL_ORDER_UNSPEC;
    layout.nb_channels = channels;
    return layout;
}

std::string Describe(uint64_t mask) {
    const AVChannelLayout layout = Native(mask);
    char name[128] = {};
    av_channel_layout_describe(&layout, name, sizeof name);
    return name;
}

TEST(RemuxChoices, AacRateIsTheSourceRateOrTheNextUp) {
    const struct {
        int source, chosen;
    } cases[] = {
        {44100, 44100},  {48000, 48000},  {22050, 22050}, {7350, 7350},
        {96000, 96000},                                                   // AAC's own
        {37800, 44100},  {44101, 48000},  {50000, 64000}, {8001, 11025},  // between two
        {4000, 7350},    {1, 7350},                                       // below the lowest
        {192000, 96000}, {352800, 96000},                                 // above the highest
    };
    for (const auto& c : cases) EXPECT_EQ(AacRate(c.source), c.chosen) << c.source << " Hz";
}

TEST(RemuxChoices, AacLayoutKeepsTheChannelsWhereItCan) {
    const struct {
        const char* name;
        AVChannelLayout source;
        uint64_t chosen;
    } cases[] = {
        {"mono", Native(AV_CH_LAYOUT_MONO), AV_CH_LAYOUT_MONO},
        {"stereo", Native(AV_CH_LAYOUT_STEREO), AV_CH_LAYOUT_STEREO},
        {"5.1(back)", Native(AV_CH_LAYOUT_5POINT1_BACK), AV_CH_LAYOUT_5POINT1_BACK},
        {"7.1", Native(AV_CH_LAYOUT_7POINT1), AV_CH_LAYOUT_7POINT1},
        // As many channels, AAC's arrangement.
        {"5.1 (side)", Native(AV_CH_LAYOUT_5POINT1), AV_CH_LAYOUT_5POINT1_BACK},
        {"5.0 (side)", Native(AV_CH_LAYOUT_5POINT0), AV_CH_LAYOUT_5POINT0_BACK},
        {"2.1", Native(AV_CH_LAYOUT_2POINT1), AV_CH_LAYOUT_SURROUND},
        {"quad", Native(AV_CH_LAYOUT_QUAD), AV_CH_LAYOUT_4POINT0},
        {"hexagonal", Native(AV_CH_LAYOUT_HEXAGONAL), AV_CH_LAYOUT_5POINT1_BACK},
        {"7.1(wide)", Native(AV_CH_LAYOUT_7POINT1_WIDE), AV_CH_LAYOUT_7POINT1},
        {"octagonal", Native(AV_CH_LAYOUT_OCTAGONAL), AV_CH_LAYOUT_7POINT1},
        // No AAC layout of that size: mixed down to stereo.
        {"6.1", Native(AV_CH_LAYOUT_6POINT1), AV_CH_LAYOUT_STEREO},
        {"22.2", Native(AV_CH_LAYOUT_22POINT2), AV_CH_LAYOUT_STEREO},
        // Channels without an order: the usual layout for their count.
        {"1 unordered", Unordered(1), AV_CH_LAYOUT_MONO},
        {"2 unordered", Unordered(2), AV_CH_LAYOUT_STEREO},
        {"6 unordered", Unordered(6), AV_CH_LAYOUT_5POINT1_BACK},
        {"8 unordered", Unordered(8), AV_CH_LAYOUT_7POINT1},
        {"16 unordered", Unordered(16), AV_CH_LAYOUT_STEREO},
        {"0 unordered", Unordered(0), AV_CH_LAYOUT_STEREO},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(AacLayout(c.source)), Describe(c.chosen)) << c.name;
}

// The tables name what FFmpeg's AAC encoder takes; a newer FFmpeg must still take it.
TEST(RemuxChoices, AacEncoderTakesEveryRateAndLayoutOfTheTables) {
    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    ASSERT_NE(aac, nullptr);
    std::vector<int> encoderRates;
    for (const int* r = aac->supported_samplerates; r && *r; ++r) encoderRates.push_back(*r);
    for (const int rate : kAacRates)
        EXPECT_NE(std::find(encoderRates.begin(), encoderRates.end(), rate), encoderRates.end())
            << rate;

    // The encoder reports its rate control for every opening; only errors matter here.
    const int logLevel = av_log_get_level();
    av_log_set_level(AV_LOG_ERROR);
    auto opens = [&](int rate, uint64_t mask) {
        av::CodecPtr encoder(avcodec_alloc_context3(aac));
        if (!encoder) return false;
        encoder->sample_rate = rate;
        encoder->ch_layout = Native(mask);
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder->time_base = AVRational{1, rate};
        return avcodec_open2(encoder.get(), aac, nullptr) == 0;
    };
    for (const int rate : kAacRates) EXPECT_TRUE(opens(rate, AV_CH_LAYOUT_STEREO)) << rate;
    for (const uint64_t mask : kAacLayouts) EXPECT_TRUE(opens(48000, mask)) << Describe(mask);
    av_log_set_level(logLevel);
}

TEST(RemuxChoices, MovKeepsSoundThatQuickTimePlayersDecode) {
    const AVOutputFormat* mov = av_guess_format("mov", nullptr, nullptr);
    ASSERT_NE(mov, nullptr);
    const struct {
        AVCodecID codec;
        bool kept;
    } cases[] = {
        {AV_CODEC_ID_AAC, true},
        {AV_CODEC_ID_MP3, true},
        {AV_CODEC_ID_MP2, true},
        {AV_CODEC_ID_AC3, true},
        {AV_CODEC_ID_EAC3, true},
        {AV_CODEC_ID_ALAC, true},
        {AV_CODEC_ID_PCM_S16LE, true},
        {AV_CODEC_ID_PCM_S24BE, true},
        {AV_CODEC_ID_PCM_F64LE, true},
        {AV_CODEC_ID_PCM_U8, true},
        {AV_CODEC_ID_PCM_S8, true},
        {AV_CODEC_ID_PCM_MULAW, true},
        {AV_CODEC_ID_PCM_ALAW, true},
        // The muxer's codec query says yes to these, yet it refuses them or players ignore them.
        {AV_CODEC_ID_OPUS, false},
        {AV_CODEC_ID_FLAC, false},
        {AV_CODEC_ID_TRUEHD, false},
        {AV_CODEC_ID_DTS, false},
        {AV_CODEC_ID_SPEEX, false},
        // QuickTime has no place for these at all.
        {AV_CODEC_ID_VORBIS, false},
        {AV_CODEC_ID_WMAV2, false},
        {AV_CODEC_ID_PCM_S16LE_PLANAR, false},
        {AV_CODEC_ID_NONE, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MovKeepsSound(mov, c.codec), c.kept) << avcodec_get_name(c.codec);
}

TEST(RemuxChoices, TagsOfPlaceAndDeviceAreDroppedWhateverTheirCase) {
    const struct {
        const char* key;
        bool dropped;
    } cases[] = {
        // Where: ISO 6709 in every spelling FFmpeg reads.
        {"location", true},
        {"LOCATION", true},
        {"location-eng", true},
        {"com.apple.quicktime.location.ISO6709", true},
        {"COM.APPLE.QUICKTIME.LOCATION.ISO6709", true},
        {"com.apple.quicktime.location.accuracy.horizontal", true},
        {"xyz", true},
        {"gps", true},
        {"GPSLatitude", true},
        // With what.
        {"make", true},
        {"Make", true},
        {"model", true},
        {"MODEL", true},
        {"software", true},
        {"com.apple.quicktime.make", true},
        {"com.apple.quicktime.model", true},
        {"com.apple.quicktime.software", true},
        {"com.apple.quicktime.camera.lens_model", true},
        {"com.apple.quicktime.camera.identifier", true},
        {"com.apple.photos.originating.signature", true},
        {"com.android.manufacturer", true},
        {"com.android.model", true},
        {"com.android.version", true},
        {"rotate", true},  // the exported frames are upright
        // When, what and in which language stay.
        {"creation_time", false},
        {"com.apple.quicktime.creationdate", false},
        {"title", false},
        {"Title", false},
        {"language", false},
        {"artist", false},
        {"comment", false},
        {"handler_name", false},
        {"major_brand", false},
        {"com.android.capture.fps", false},
        // A device key matches only as a whole: "make" is not "makeup".
        {"makeup", false},
        {"model_railway", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RevealsPlaceOrDevice(c.key), c.dropped) << '"' << c.key << '"';
}

}  // namespace
