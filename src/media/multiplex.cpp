// Puts the source movie's sound, subtitles, chapters and tags around the exported picture.

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "multiplex.h"

#include "av_handles.h"
#include "packet_reader.h"
#include "partial_file.h"
#include "remux_choices.h"

// Marks a text for the catalogs without translating it here.
#define N_(text) text

const char* LostStreamKindName(LostStream::Kind kind) {
    switch (kind) {
    case LostStream::Kind::Sound:
        return N_("sound");
    case LostStream::Kind::Subtitles:
        return N_("subtitles");
    case LostStream::Kind::Picture:
        return N_("picture");
    case LostStream::Kind::Attachment:
        return N_("attachment");
    }
    return "";
}
#include "stream_converters.h"

namespace {

struct Paths {
    std::string source, temporary, output;
};

// A stream of the saved movie and where its packets come from.
struct Track {
    const AVStream* in = nullptr;  // in the source, or the temporary's picture
    AVStream* out = nullptr;
    int64_t shift = 0;                           // taken off every time, in the input's time base
    std::unique_ptr<StreamConverter> converter;  // null: the packets are copied
    // A cut AC-3 stream can begin with the tail of a frame, which the mov muxer drops;
    // dropped here, the sound starts with its first whole frame, at that frame's time.
    bool awaitSyncword = false;
    int64_t lastDts = AV_NOPTS_VALUE;
};

struct Plan {
    Track picture;
    std::vector<Track> tracks;  // the source's streams that are kept, in order
    std::vector<int> trackOf;   // by source stream index: index in tracks, or -1
    std::vector<LostStream> lost;
};

// The exported picture and the file it is read from.
struct PictureSource {
    av::InputPtr file;
    const AVStream* stream = nullptr;
};

// ---- Opening the inputs and the output

Paths CheckPaths(const char* source, const char* temporary, const char* output) {
    if (!source || !*source || !temporary || !*temporary || !output || !*output)
        throw std::runtime_error("AVMultiplex needs a source, a temporary and an output path");
    return Paths{source, temporary, output};
}

PictureSource OpenPictureSource(const Paths& paths) {
    PictureSource picture{av::OpenInput(paths.temporary)};
    picture.stream = av::FindPicture(picture.file.get());
    if (!picture.stream) av::Fail("there is no picture in", paths.temporary);
    return picture;
}

// The source gives the sound, the subtitles, the chapters and the tags.
av::InputPtr OpenSoundSource(const Paths& paths) {
    return av::OpenInput(paths.source);
}

av::OutputPtr CreateQuickTime(const Paths& paths) {
    // QuickTime whatever the extension says.
    AVFormatContext* raw = nullptr;
    const int ret = avformat_alloc_output_context2(&raw, nullptr, "mov", paths.output.c_str());
    if (ret < 0) av::Fail("cannot set up a QuickTime movie for", paths.output, ret);
    return av::OutputPtr(raw);
}

// ---- Adding the streams

// The earliest start of the picture and the sound, on AV_TIME_BASE: the saved movie
// starts there, every stream moved by the same amount. Subtitles do not count; a cue
// before it is shown from the start. Sound before zero only primes its decoder (Opus
// states its pre-skip so), and is heard from zero on.
int64_t EarliestStart(const AVStream* picture, const AVFormatContext* source) {
    int64_t earliest = AV_NOPTS_VALUE;
    auto consider = [&](const AVStream* st) {
        if (st->start_time == AV_NOPTS_VALUE) return;
        int64_t start = av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q);
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) start = std::max<int64_t>(start, 0);
        if (earliest == AV_NOPTS_VALUE || start < earliest) earliest = start;
    };
    consider(picture);
    for (unsigned i = 0; i < source->nb_streams; ++i)
        if (source->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            consider(source->streams[i]);
    return earliest == AV_NOPTS_VALUE ? 0 : earliest;
}

// The tags of from that say nothing of place or device. A title also names the track
// in QuickTime, whose muxer keeps a track's name only as its handler's.
void CopyTags(const AVDictionary* from, AVDictionary** to, bool track) {
    const AVDictionaryEntry* tag = nullptr;
    while ((tag = av_dict_get(from, "", tag, AV_DICT_IGNORE_SUFFIX)))
        if (!RevealsPlaceOrDevice(tag->key)) av_dict_set(to, tag->key, tag->value, 0);
    if (const AVDictionaryEntry* title = track ? av_dict_get(from, "title", nullptr, 0) : nullptr)
        av_dict_set(to, "handler_name", title->value, 0);
}

AVStream* AddStream(AVFormatContext* movie, const Paths& paths) {
    AVStream* out = avformat_new_stream(movie, nullptr);
    if (!out) av::Fail("cannot add a stream to", paths.output, AVERROR(ENOMEM));
    return out;
}

void CopyParameters(const AVStream* in, AVStream* out, const std::string& path) {
    const int ret = avcodec_parameters_copy(out->codecpar, in->codecpar);
    if (ret < 0) av::Fail("cannot copy the stream settings of", path, ret);
    out->codecpar->codec_tag = 0;  // the muxer picks QuickTime's own
    out->time_base = in->time_base;
}

// The exported picture, with the source picture's tags and flags (but no rotation:
// its frames are upright).
void AddPicture(Plan* plan, const AVStream* picture, const AVStream* sourcePicture,
                AVFormatContext* movie, int64_t earliest, const Paths& paths) {
    Track& track = plan->picture;
    track.in = picture;
    track.out = AddStream(movie, paths);
    CopyParameters(picture, track.out, paths.temporary);
    track.out->avg_frame_rate = picture->avg_frame_rate;
    track.out->r_frame_rate = picture->r_frame_rate;
    track.out->sample_aspect_ratio = picture->sample_aspect_ratio;
    track.shift = av_rescale_q(earliest, AV_TIME_BASE_Q, picture->time_base);
    if (sourcePicture) {
        CopyTags(sourcePicture->metadata, &track.out->metadata, true);
        track.out->disposition = sourcePicture->disposition & ~AV_DISPOSITION_ATTACHED_PIC;
    }
}

enum class Carriage { Copied, Converted, Lost };

// How QuickTime carries a sound or subtitle stream: as it is, converted (sound to AAC,
// text subtitles to QuickTime text), or not at all (picture subtitles, no decoder).
Carriage CarriageOf(const AVStream* in, const AVOutputFormat* format) {
    const AVCodecID codec = in->codecpar->codec_id;
    if (in->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        if (MovKeepsSound(format, codec)) return Carriage::Copied;
        return avcodec_find_decoder(codec) ? Carriage::Converted : Carriage::Lost;
    }
    if (codec == AV_CODEC_ID_MOV_TEXT) return Carriage::Copied;
    return IsConvertibleText(codec) ? Carriage::Converted : Carriage::Lost;
}

std::unique_ptr<StreamConverter> MakeConverter(const Track& track, const AVFormatContext* movie,
                                               const Paths& paths) {
    if (track.in->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
        return MakeSoundToAac(track.in, track.out, movie, track.shift, paths.source, paths.output);
    return MakeTextToMovText(track.in, track.out, track.shift, paths.source, paths.output);
}

// Adds one sound or subtitle stream of the source, copied or converted, with its tags
// and flags; false when QuickTime can hold it neither way.
bool AddSoundOrText(Plan* plan, const AVStream* in, AVFormatContext* movie, int64_t earliest,
                    const Paths& paths) {
    const Carriage carriage = CarriageOf(in, movie->oformat);
    if (carriage == Carriage::Lost) return false;
    Track track;
    track.in = in;
    track.out = AddStream(movie, paths);
    track.shift = av_rescale_q(earliest, AV_TIME_BASE_Q, in->time_base);
    if (carriage == Carriage::Copied)
        CopyParameters(in, track.out, paths.source);
    else
        track.converter = MakeConverter(track, movie, paths);
    const AVCodecID codec = in->codecpar->codec_id;
    track.awaitSyncword =
        carriage == Carriage::Copied && (codec == AV_CODEC_ID_AC3 || codec == AV_CODEC_ID_EAC3);
    CopyTags(in->metadata, &track.out->metadata, true);
    track.out->disposition = in->disposition;
    plan->trackOf[in->index] = static_cast<int>(plan->tracks.size());
    plan->tracks.push_back(std::move(track));
    return true;
}

LostStream Lost(const AVStream* in, LostStream::Kind kind) {
    LostStream lost;
    lost.index = in->index;
    lost.kind = kind;
    lost.codec = avcodec_get_name(in->codecpar->codec_id);
    if (const AVDictionaryEntry* language = av_dict_get(in->metadata, "language", nullptr, 0))
        lost.language = language->value;
    return lost;
}

// Adds a stream of the source, or names it as lost. Cover pictures and data streams
// (time codes, a camera's own records) are left out without a word.
void AddSourceStream(Plan* plan, const AVStream* in, const AVStream* sourcePicture,
                     AVFormatContext* movie, int64_t earliest, const Paths& paths) {
    switch (in->codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        if (!AddSoundOrText(plan, in, movie, earliest, paths))
            plan->lost.push_back(Lost(in, LostStream::Kind::Sound));
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        if (!AddSoundOrText(plan, in, movie, earliest, paths))
            plan->lost.push_back(Lost(in, LostStream::Kind::Subtitles));
        break;
    case AVMEDIA_TYPE_VIDEO:
        // A cover picture is left out on purpose: nothing blurs the faces in it.
        if (in != sourcePicture && !(in->disposition & AV_DISPOSITION_ATTACHED_PIC))
            plan->lost.push_back(Lost(in, LostStream::Kind::Picture));
        break;
    case AVMEDIA_TYPE_ATTACHMENT:
        plan->lost.push_back(Lost(in, LostStream::Kind::Attachment));
        break;
    default:
        break;
    }
}

// Every stream of the saved movie: the exported picture, then the source's sound and
// subtitles in their order.
Plan AddStreams(const PictureSource& picture, const AVFormatContext* source, AVFormatContext* movie,
                int64_t earliest, const Paths& paths) {
    Plan plan;
    plan.trackOf.assign(source->nb_streams, -1);
    const AVStream* sourcePicture = av::FindPicture(source);
    AddPicture(&plan, picture.stream, sourcePicture, movie, earliest, paths);
    for (unsigned i = 0; i < source->nb_streams; ++i)
        AddSourceStream(&plan, source->streams[i], sourcePicture, movie, earliest, paths);
    return plan;
}

void AddChapter(const AVChapter* in, AVFormatContext* movie, int64_t shift, const Paths& paths) {
    void* grown =
        av_realloc_array(movie->chapters, movie->nb_chapters + 1, sizeof *movie->chapters);
    if (!grown) av::Fail("cannot copy the chapters to", paths.output, AVERROR(ENOMEM));
    movie->chapters = static_cast<AVChapter**>(grown);
    AVChapter* out = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!out) av::Fail("cannot copy the chapters to", paths.output, AVERROR(ENOMEM));
    movie->chapters[movie->nb_chapters++] = out;
    out->id = in->id;
    out->time_base = in->time_base;
    out->start = std::max<int64_t>(0, in->start - shift);
    out->end = in->end - shift;
    CopyTags(in->metadata, &out->metadata, false);
}

// The movie's own tags (creation time included) and its chapters, on the saved
// movie's clock; a chapter that ends before the saved movie starts is left out.
void CopyMovieFacts(const AVFormatContext* source, AVFormatContext* movie, int64_t earliest,
                    const Paths& paths) {
    CopyTags(source->metadata, &movie->metadata, false);
    for (unsigned i = 0; i < source->nb_chapters; ++i) {
        const AVChapter* in = source->chapters[i];
        const int64_t shift = av_rescale_q(earliest, AV_TIME_BASE_Q, in->time_base);
        if (in->end != AV_NOPTS_VALUE && in->end - shift <= 0) continue;
        AddChapter(in, movie, shift, paths);
    }
}

// ---- Writing the interleaved packets

void WriteHeader(AVFormatContext* movie, const PartialFile& part, const Paths& paths) {
    int ret = avio_open(&movie->pb, part.Path().c_str(), AVIO_FLAG_WRITE);
    if (ret < 0) av::Fail("cannot create the output file", paths.output, ret);
    ret = avformat_write_header(movie, nullptr);
    if (ret < 0) av::Fail("cannot write the header of the output file", paths.output, ret);
}

// Writes a packet already on the output stream's clock. The muxer refuses a dts that
// does not grow; rounding into a coarser time base or a sloppy source can produce one.
void WriteOut(Track& track, AVPacket* packet, AVFormatContext* movie, const Paths& paths) {
    if (track.out->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE && packet->pts < 0)
        packet->pts = packet->dts = 0;
    if (track.lastDts != AV_NOPTS_VALUE && packet->dts <= track.lastDts) {
        packet->dts = track.lastDts + 1;
        if (packet->pts < packet->dts) packet->pts = packet->dts;
    }
    track.lastDts = packet->dts;
    packet->stream_index = track.out->index;
    packet->pos = -1;
    // A full disk shows only in the I/O context's error; stop at once rather than at the trailer.
    int ret = av_interleaved_write_frame(movie, packet);
    if (ret >= 0) ret = movie->pb->error;
    if (ret < 0) av::Fail("cannot write to the output file", paths.output, ret);
}

bool StartsAc3Frame(const AVPacket* packet) {
    return packet->size >= 2 && packet->data[0] == 0x0B && packet->data[1] == 0x77;
}

// Copies or converts one packet. Shifting pts and dts alike keeps B-frame decode order
// (dts below zero) and AAC priming (packets before zero that the muxer's edit list
// hides) as they were.
void Pass(Track& track, AVPacket* packet, AVFormatContext* movie, const Paths& paths) {
    if (track.awaitSyncword && !StartsAc3Frame(packet)) return av_packet_unref(packet);
    track.awaitSyncword = false;
    if (track.converter) {
        track.converter->Convert(packet, [&](AVPacket* p) { WriteOut(track, p, movie, paths); });
        return av_packet_unref(packet);
    }
    if (packet->dts == AV_NOPTS_VALUE)
        return av_packet_unref(packet);  // no time at all: nowhere to put it
    packet->pts -= track.shift;
    packet->dts -= track.shift;
    av_packet_rescale_ts(packet, track.in->time_base, track.out->time_base);
    WriteOut(track, packet, movie, paths);
}

Track& TrackOf(Plan& plan, const AVPacket* sourcePacket) {
    return plan.tracks[plan.trackOf[sourcePacket->stream_index]];
}

// Whether the picture's next packet goes before the source's: the earlier on the saved
// movie's clock, the picture on a tie. A source packet without a time goes at once.
bool PictureFirst(const Plan& plan, const PacketReader& picture, const PacketReader& source) {
    if (!picture.Left()) return false;
    if (!source.Left()) return true;
    const AVPacket* next = source.Packet();
    if (next->dts == AV_NOPTS_VALUE) return false;
    const Track& other = plan.tracks[plan.trackOf[next->stream_index]];
    return av_compare_ts(picture.Packet()->dts - plan.picture.shift, plan.picture.in->time_base,
                         next->dts - other.shift, other.in->time_base) <= 0;
}

// Writes the header, then the picture and the source's streams merged by time, so the
// file interleaves and neither input is held in memory, then what the conversions
// still hold.
void WriteInterleaved(Plan& plan, const PictureSource& picture, AVFormatContext* source,
                      AVFormatContext* movie, const PartialFile& part, const Paths& paths) {
    WriteHeader(movie, part, paths);
    PacketReader pictures(picture.file.get(), paths.temporary,
                          [&](int i) { return i == picture.stream->index; });
    PacketReader sources(source, paths.source, [&](int i) { return plan.trackOf[i] >= 0; });
    while (pictures.Left() || sources.Left()) {
        if (PictureFirst(plan, pictures, sources)) {
            Pass(plan.picture, pictures.Packet(), movie, paths);
            pictures.Advance();
        } else {
            Pass(TrackOf(plan, sources.Packet()), sources.Packet(), movie, paths);
            sources.Advance();
        }
    }
    for (Track& track : plan.tracks)
        if (track.converter)
            track.converter->Convert(nullptr,
                                     [&](AVPacket* p) { WriteOut(track, p, movie, paths); });
}

// ---- Committing the partial file

// Finishes the movie, then puts it in the output's place: only a complete movie
// replaces what was there.
void Commit(AVFormatContext* movie, PartialFile& part, const Paths& paths) {
    int ret = av_write_trailer(movie);
    if (ret < 0) av::Fail("cannot finish the output file", paths.output, ret);
    ret = avio_closep(&movie->pb);
    if (ret < 0) av::Fail("cannot write the output file", paths.output, ret);
    part.Place();
}

}  // namespace

std::vector<LostStream> AVMultiplex(const char* source, const char* temporary, const char* output) {
    const Paths paths = CheckPaths(source, temporary, output);
    const PictureSource picture = OpenPictureSource(paths);
    const av::InputPtr original = OpenSoundSource(paths);
    // Declared before the movie, so it is removed only once the movie has let go of it.
    PartialFile part(paths.output);
    const av::OutputPtr movie = CreateQuickTime(paths);

    const int64_t earliest = EarliestStart(picture.stream, original.get());
    Plan plan = AddStreams(picture, original.get(), movie.get(), earliest, paths);
    CopyMovieFacts(original.get(), movie.get(), earliest, paths);

    WriteInterleaved(plan, picture, original.get(), movie.get(), part, paths);
    Commit(movie.get(), part, paths);
    return plan.lost;
}
