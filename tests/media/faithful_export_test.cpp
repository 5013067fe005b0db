// The export's core path (picture times from the source, frames decoded by OpenCV,
// PictureWriter into a scratch file, AVMultiplex) against movies made here by ffmpeg:
// the saved movie must be the source with its timing, every stream and its tags, less
// where and with what it was shot.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/videoio.hpp>

#include "folder_listing.h"
#include "multiplex.h"
#include "partial_file.h"
#include "picture_timing.h"
#include "picture_writer.h"
#include "scratch_file.h"
#include "shell_command.h"
#include "test_files.h"
#include "tmpdir_setting.h"

namespace fs = std::filesystem;

namespace {

using Facts = std::map<std::string, std::string>;

// ffprobe's flat output, quotes removed: streams.stream.1.tags.language -> eng.
Facts Probe(const fs::path& movie) {
    return ProbeFlat(movie.string(),
                     "-show_entries format=format_name:format_tags:stream=index,codec_type,"
                     "codec_name,start_time,duration,pix_fmt,width,height:stream_tags:"
                     "stream_disposition=default,forced -show_chapters");
}

std::string Get(const Facts& facts, const std::string& key) {
    const auto it = facts.find(key);
    return it == facts.end() ? "" : it->second;
}

double Seconds(const Facts& facts, const std::string& key) {
    return std::atof(Get(facts, key).c_str());
}

// Key prefixes ("streams.stream.2.") of the streams of one type, in order. QuickTime's
// chapter track shows as a data stream and is not counted.
std::vector<std::string> StreamsOf(const Facts& facts, const std::string& type) {
    std::vector<std::string> prefixes;
    for (int i = 0;; ++i) {
        const std::string prefix = "streams.stream." + std::to_string(i) + ".";
        if (!facts.count(prefix + "codec_type")) return prefixes;
        if (facts.at(prefix + "codec_type") == type) prefixes.push_back(prefix);
    }
}

// The presentation times of a stream's packets, in order.
std::vector<double> PacketTimes(const fs::path& movie, const std::string& stream) {
    std::istringstream lines(Capture("ffprobe -v error -select_streams " + stream +
                                     " -show_entries packet=pts_time -of csv=p=0 " +
                                     Quote(movie.string())));
    std::vector<double> times;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line != "N/A") times.push_back(std::atof(line.c_str()));
    std::sort(times.begin(), times.end());
    return times;
}

// How long a stream lasts, from its packets: first shown to last gone. Matroska
// states no stream durations.
double Span(const fs::path& movie, const std::string& stream) {
    std::istringstream lines(Capture("ffprobe -v error -select_streams " + stream +
                                     " -show_entries packet=pts_time,duration_time -of csv=p=0 " +
                                     Quote(movie.string())));
    double first = 1e9, end = -1e9;
    for (std::string line; std::getline(lines, line);) {
        double pts = 0, duration = 0;
        if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) < 1) continue;
        first = std::min(first, pts);
        end = std::max(end, pts + duration);
    }
    return end - first;
}

// What File > Save does, without the window: every decoded frame written at its
// source frame's time, then the remux.
std::vector<LostStream> ExportCopy(const fs::path& source, const fs::path& output,
                                   size_t* frames = nullptr) {
    const PictureTiming timing = ReadPictureTiming(source.string());
    cv::VideoCapture capture(source.string(), cv::CAP_FFMPEG);
    ScratchFile picture;
    PictureWriter writer(picture.Path(), timing);
    cv::Mat frame;
    size_t i = 0;
    for (; capture.read(frame); ++i) writer.Write(frame, timing.Frame(i));
    writer.Finish();
    if (frames) *frames = i;
    return AVMultiplex(source.c_str(), picture.Path().c_str(), output.c_str());
}

class FaithfulExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir_ / "tmp");
        // The scratch picture goes here, so the test sees whatever it leaves behind.
        tmpdir_.emplace((dir_ / "tmp").string());
    }
    // {dir} in arguments stands for the test's folder.
    void Make(std::string arguments, const fs::path& file) {
        for (size_t at; (at = arguments.find("{dir}")) != std::string::npos;)
            arguments.replace(at, 5, Quote(dir_.string()));
        const std::string command =
            "ffmpeg -nostdin -v error -y " + arguments + " " + Quote(file.string());
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    const TemporaryFolder folder_{"veloram_faithful_"};
    const fs::path& dir_ = folder_.path();
    std::optional<TmpDirSetting> tmpdir_;
};

struct MovieCase {
    const char* name;
    const char* file;
    const char* arguments;  // ffmpeg's inputs and settings for the source
    bool hasPlace = false;  // the source says where or with what it was shot
    bool hasChapters = false;
};

void PrintTo(const MovieCase& c, std::ostream* os) {
    *os << c.name;
}

class FaithfulMovie : public FaithfulExportTest, public ::testing::WithParamInterface<MovieCase> {};

// Offsets are measured from the picture's first frame, in both movies.
double OffsetFromPicture(const Facts& facts, const std::string& stream) {
    return Seconds(facts, stream + "start_time") -
           Seconds(facts, StreamsOf(facts, "video")[0] + "start_time");
}

TEST_P(FaithfulMovie, SavedMovieIsTheSourceInTimeStreamsAndTags) {
    const MovieCase& c = GetParam();
    const fs::path source = dir_ / c.file, output = dir_ / "saved.mov";
    std::ofstream(dir_ / "cues.srt") << "1\n00:00:00,500 --> 00:00:01,500\nHello\n\n"
                                        "2\n00:00:02,000 --> 00:00:02,800\nWorld\n";
    std::ofstream(dir_ / "chapters.ffmeta")
        << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\n"
           "title=Opening\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\n"
           "END=3000\ntitle=Close\n";
    Make(c.arguments, source);

    size_t frames = 0;
    std::vector<LostStream> lost;
    ASSERT_NO_THROW(lost = ExportCopy(source, output, &frames));
    EXPECT_TRUE(lost.empty());

    const Facts in = Probe(source), out = Probe(output);
    EXPECT_NE(Get(out, "format.format_name").find("mov"), std::string::npos);
    EXPECT_EQ(Get(out, "format.tags.major_brand"), "qt  ");
    ASSERT_EQ(StreamsOf(out, "video").size(), 1u);
    const std::string vi = StreamsOf(in, "video")[0], vo = StreamsOf(out, "video")[0];
    EXPECT_EQ(Get(out, vo + "width"), Get(in, vi + "width"));
    EXPECT_EQ(Get(out, vo + "height"), Get(in, vi + "height"));
    EXPECT_EQ(Get(out, vo + "pix_fmt"), "yuv420p");  // 8-bit, also from a 10-bit source
    EXPECT_TRUE(Get(out, vo + "tags.rotate").empty());

    // Frame i is shown when the source showed frame i.
    const std::vector<double> shownIn = PacketTimes(source, "v:0"),
                              shownOut = PacketTimes(output, "v:0");
    ASSERT_EQ(frames, shownIn.size()) << "OpenCV decodes every frame once";
    ASSERT_EQ(shownOut.size(), shownIn.size());
    double worst = 0;
    for (size_t i = 0; i < shownIn.size(); ++i)
        worst = std::max(worst, std::abs((shownOut[i] - shownOut[0]) - (shownIn[i] - shownIn[0])));
    EXPECT_LT(worst, 0.001) << "a frame moved";
    const double frame = shownIn.size() > 1 ? shownIn.back() - shownIn[shownIn.size() - 2] : 0.04;
    EXPECT_NEAR(Span(output, "v:0"), Span(source, "v:0"), frame + 1e-3);

    // Every sound and subtitle stream, in order, at its offset from the picture, with
    // its tags and flags.
    for (const char* type : {"audio", "subtitle"}) {
        const auto streamsIn = StreamsOf(in, type), streamsOut = StreamsOf(out, type);
        ASSERT_EQ(streamsOut.size(), streamsIn.size()) << type;
        for (size_t s = 0; s < streamsIn.size(); ++s) {
            const std::string si = streamsIn[s], so = streamsOut[s];
            SCOPED_TRACE(si + " -> " + so);
            if (std::string(type) == "audio") {
                // Sound before zero only primes the decoder: heard from zero on.
                const double expected =
                    std::max(0.0, Seconds(in, si + "start_time")) - Seconds(in, vi + "start_time");
                EXPECT_NEAR(OffsetFromPicture(out, so), expected, 0.002);
                const std::string a = "a:" + std::to_string(s);
                EXPECT_NEAR(Span(output, a), Span(source, a), 0.05);
                EXPECT_EQ(Get(out, so + "disposition.default"),
                          Get(in, si + "disposition.default"));
            }
            const std::string language = Get(in, si + "tags.language");
            EXPECT_EQ(Get(out, so + "tags.language"),
                      language == "und" ? "" : language);  // QuickTime leaves und unsaid
            const std::string title = Get(in, si + "tags.title");
            if (!title.empty()) EXPECT_EQ(Get(out, so + "tags.handler_name"), title);
        }
    }
    // Cues keep their times.
    if (!StreamsOf(in, "subtitle").empty()) {
        const auto cuesIn = PacketTimes(source, "s:0"), cuesOut = PacketTimes(output, "s:0");
        std::vector<double> shown;  // QuickTime fills the gaps between cues with empty ones
        for (double t : cuesOut)
            if (std::none_of(shown.begin(), shown.end(),
                             [&](double u) { return std::abs(u - t) < 1e-3; }))
                shown.push_back(t);
        for (double t : cuesIn) {
            const double expected = t - shownIn[0] + shownOut[0];
            EXPECT_TRUE(std::any_of(cuesOut.begin(), cuesOut.end(),
                                    [&](double u) { return std::abs(u - expected) < 0.002; }))
                << "cue at " << t;
        }
    }

    // Where and with what it was shot is left out; when it was shot is kept.
    for (const auto& [key, value] : out) {
        EXPECT_EQ(std::regex_search(
                      key, std::regex("location|\\.make$|\\.model$|quicktime\\.(make|model)",
                                      std::regex::icase)),
                  false)
            << key << "=" << value;
    }
    if (c.hasPlace)
        EXPECT_EQ(Get(out, "format.tags.creation_time"), Get(in, "format.tags.creation_time"));
    if (c.hasChapters) {
        EXPECT_EQ(Get(out, "chapters.chapter.0.tags.title"),
                  Get(in, "chapters.chapter.0.tags.title"));
        EXPECT_EQ(Get(out, "chapters.chapter.1.tags.title"),
                  Get(in, "chapters.chapter.1.tags.title"));
        EXPECT_NEAR(Seconds(out, "chapters.chapter.1.start_time"),
                    Seconds(in, "chapters.chapter.1.start_time"), 0.002);
    }
    EXPECT_EQ(FileNames(dir_),
              (std::set<std::string>{c.file, "saved.mov", "tmp", "cues.srt", "chapters.ffmeta"}));
    EXPECT_TRUE(FileNames(dir_ / "tmp").empty());
}

// Rate changes are cut from two test patterns and written at a variable rate.
#define TWO_RATES(first, second)                                  \
    "-filter_complex \"testsrc=size=320x240:rate=" #first         \
    ":duration=1.5[a];testsrc2=size=320x240:rate=" #second        \
    ":duration=1.5[b];[a][b]concat=n=2:v=1:a=0[v]\" -f lavfi -i " \
    "sine=frequency=440:sample_rate=48000:duration=3 "            \
    "-map '[v]' -map 0:a -fps_mode vfr -c:v libx264 -pix_fmt yuv420p -c:a aac"

const MovieCase kMovieCases[] = {
    {"SoundHalfASecondLate", "late.mp4",
     "-f lavfi -i testsrc=size=320x240:rate=30:duration=3 -itsoffset 0.5 -f lavfi -i "
     "sine=frequency=440:sample_rate=48000:duration=2.5 -map 0:v -map 1:a -c:v libx264 -pix_fmt "
     "yuv420p -c:a aac"},
    {"Rate24Then30", "24-30.mp4", TWO_RATES(24, 30)},
    {"Rate30Then15", "30-15.mp4", TWO_RATES(30, 15)},
    {"TwoLanguagesSubtitlesChaptersInMkv", "languages.mkv",
     "-f lavfi -i testsrc=size=320x240:rate=25:duration=3 -f lavfi -i "
     "sine=frequency=440:duration=3 "
     "-f lavfi -i sine=frequency=660:duration=3 -i {dir}/cues.srt -i {dir}/chapters.ffmeta "
     "-map 0:v -map 1:a -map 2:a -map 3:s -map_chapters 4 -c:v libx264 -pix_fmt yuv420p -c:a "
     "libopus -c:s srt "
     "-metadata:s:a:0 language=eng -metadata:s:a:0 title=English -metadata:s:a:1 language=jpn "
     "-metadata:s:a:1 title=Japanese -metadata:s:s:0 language=fra -disposition:a:0 default "
     "-disposition:a:1 0 -disposition:s:0 forced",
     false, true},
    {"TwoLanguagesSubtitlesChaptersInMp4", "languages.mp4",
     "-f lavfi -i testsrc=size=320x240:rate=25:duration=3 -f lavfi -i "
     "sine=frequency=440:duration=3 "
     "-f lavfi -i sine=frequency=660:duration=3 -i {dir}/cues.srt -i {dir}/chapters.ffmeta "
     "-map 0:v -map 1:a -map 2:a -map 3:s -map_chapters 4 -c:v libx264 -pix_fmt yuv420p -c:a aac "
     "-c:s mov_text "
     "-metadata:s:a:0 language=eng -metadata:s:a:1 language=jpn -metadata:s:s:0 language=fra "
     "-disposition:a:0 0 -disposition:a:1 default",
     false, true},
    {"TenBit", "ten-bit.mp4",
     "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
     "sine=frequency=440:duration=2 "
     "-c:v libx264 -pix_fmt yuv420p10le -c:a aac"},
    {"LocationAsPhonesWriteIt", "phone.mov",
     "-f lavfi -i testsrc=size=320x240:rate=30:duration=2 -f lavfi -i "
     "sine=frequency=440:duration=2 "
     "-c:v libx264 -pix_fmt yuv420p -c:a aac -movflags use_metadata_tags "
     "-metadata com.apple.quicktime.location.ISO6709=+35.6586+139.7454+010.000/ "
     "-metadata com.apple.quicktime.make=Apple -metadata com.apple.quicktime.model='iPhone 12' "
     "-metadata com.apple.quicktime.software=17.1 -metadata "
     "creation_time=2024-05-01T10:00:00.000000Z",
     true},
    {"LocationIso6709", "camera.mp4",
     "-f lavfi -i testsrc=size=320x240:rate=30:duration=2 -f lavfi -i "
     "sine=frequency=440:duration=2 "
     "-c:v libx264 -pix_fmt yuv420p -c:a aac -metadata location=+35.6586+139.7454/ "
     "-metadata make=Camera -metadata model=X100 -metadata "
     "creation_time=2024-05-01T10:00:00.000000Z",
     true},
    {"ShortClip4K", "4k.mp4",
     "-f lavfi -i testsrc2=size=3840x2160:rate=30:duration=0.5 -f lavfi -i "
     "sine=frequency=440:duration=0.5 "
     "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac"},
};

INSTANTIATE_TEST_SUITE_P(Export, FaithfulMovie, ::testing::ValuesIn(kMovieCases),
                         [](const auto& info) { return std::string(info.param.name); });

// When each flash is seen and each beep heard (ffmpeg's blackdetect and silencedetect
// on one run, so both share the movie's clock).
struct Moments {
    std::vector<double> flashes, beeps;
};

Moments FlashesAndBeeps(const fs::path& movie) {
    const std::string log =
        Capture("ffmpeg -nostdin -v info -i " + Quote(movie.string()) +
                " -filter_complex '[0:v]blackdetect=d=0:pix_th=0.5[v];"
                "[0:a]silencedetect=n=-30dB:d=0.02[a]' -map '[v]' -map '[a]' -f null - 2>&1");
    Moments moments;
    std::vector<double> darkAgain;
    const std::regex found("(black_start|black_end|silence_end): *([0-9.]+)");
    for (std::sregex_iterator it(log.begin(), log.end(), found), end; it != end; ++it) {
        const double t = std::stod((*it)[2]);
        if ((*it)[1] == "silence_end")
            moments.beeps.push_back(t);
        else
            ((*it)[1] == "black_end" ? moments.flashes : darkAgain).push_back(t);
    }
    // The picture's end also ends its darkness; a flash is followed by dark again.
    moments.flashes.erase(std::remove_if(moments.flashes.begin(), moments.flashes.end(),
                                         [&](double t) {
                                             return std::none_of(darkAgain.begin(), darkAgain.end(),
                                                                 [&](double d) { return d > t; });
                                         }),
                          moments.flashes.end());
    return moments;
}

// The beep nearest each flash, how far after it (negative: before).
std::vector<double> BeepLag(const Moments& m) {
    std::vector<double> lags;
    for (double flash : m.flashes) {
        double best = 1e9;
        for (double beep : m.beeps)
            if (std::abs(beep - flash) < std::abs(best)) best = beep - flash;
        if (std::abs(best) < 0.5) lags.push_back(best);
    }
    return lags;
}

// A movie at 30 then 15 fps whose sound starts half a second late: flashes at 1 s and
// 3 s, beeps with them. After the save they still meet.
TEST_F(FaithfulExportTest, FlashAndBeepStillMeet) {
    const fs::path source = dir_ / "flash.mp4", output = dir_ / "saved.mov";
    Make(
        "-filter_complex \"color=c=black:s=320x240:r=30:d=2[a];color=c=black:s=320x240:r=15:d=2[b];"
        "[a][b]concat=n=2:v=1:a=0,drawbox=c=white:t=fill:enable='between(t,1,1.05)+between(t,3,3.1)"
        "'[v]\" "
        "-itsoffset 0.5 -f lavfi -i "
        "\"aevalsrc='if(between(t,0.5,0.55)+between(t,2.5,2.6),sin(2*PI*1000*t),0)'"
        ":s=48000:d=3.5\" -map '[v]' -map 0:a -fps_mode vfr -c:v libx264 -pix_fmt yuv420p -c:a aac",
        source);
    ASSERT_NO_THROW(ExportCopy(source, output));

    const std::vector<double> before = BeepLag(FlashesAndBeeps(source)),
                              after = BeepLag(FlashesAndBeeps(output));
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(after.size(), 2u);
    for (size_t i = 0; i < after.size(); ++i) {
        std::printf("flash %zu: beep %+.1f ms from it in the source, %+.1f ms in the saved movie\n",
                    i, 1000 * before[i], 1000 * after[i]);
        EXPECT_LT(std::abs(after[i]), 0.020);
    }
}

// Streams QuickTime cannot hold are named; the rest is saved.
TEST_F(FaithfulExportTest, StreamsThatCannotBeKeptAreNamed) {
    const fs::path source = dir_ / "odd.mkv", output = dir_ / "saved.mov";
    std::ofstream(dir_ / "font.ttf") << "not really a font";
    Make(
        "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i sine=duration=2 "
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 "
        "-map 0:v -map 1:a -map 2:v -c:v libx264 -pix_fmt yuv420p -c:a aac "
        "-metadata:s:v:1 language=ger -attach {dir}/font.ttf -metadata:s:t mimetype=font/ttf",
        source);

    std::vector<LostStream> lost;
    ASSERT_NO_THROW(lost = ExportCopy(source, output));

    ASSERT_EQ(lost.size(), 2u);
    EXPECT_EQ(lost[0].index, 2);
    EXPECT_EQ(lost[0].kind, LostStream::Kind::Picture);
    EXPECT_EQ(lost[0].codec, "h264");
    EXPECT_EQ(lost[0].language, "ger");
    EXPECT_EQ(lost[1].index, 3);
    EXPECT_EQ(lost[1].kind, LostStream::Kind::Attachment);
    const Facts out = Probe(output);
    EXPECT_EQ(StreamsOf(out, "video").size(), 1u);
    EXPECT_EQ(StreamsOf(out, "audio").size(), 1u);
}

// Nothing of the save is left in the temporary folder or beside the output: not after
// a save, not after one that fails, and a partial file whose save was killed goes at
// the next save to that folder.
TEST_F(FaithfulExportTest, NothingLeftBehind) {
    const fs::path source = dir_ / "movie.mp4", folder = dir_ / "out";
    fs::create_directory(folder);
    Make(
        "-f lavfi -i testsrc=size=320x240:rate=25:duration=1 -f lavfi -i sine=duration=1 -c:v "
        "libx264 "
        "-pix_fmt yuv420p -c:a aac",
        source);

    // A save killed half way: its partial file stays until the next save.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PartialFile killed((folder / "saved.mov").string());
        raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(FileNames(folder).size(), 1u);
    ASSERT_TRUE(IsPartialFileName(*FileNames(folder).begin()));
    // Not ours, or held by a save still running: left alone.
    const std::set<std::string> others = {"notes.part-veloram-1234",
                                          "holiday.mov.part-veloram-0badc0de"};
    for (const auto& name : others) std::ofstream(folder / name) << "kept";
    const int held =
        open((folder / "holiday.mov.part-veloram-0badc0de").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    // A save that fails (the source is gone by the remux) and one that succeeds.
    EXPECT_THROW(ExportCopy(source, folder / "missing-folder" / "saved.mov"), std::runtime_error);
    EXPECT_TRUE(FileNames(dir_ / "tmp").empty());
    ASSERT_NO_THROW(ExportCopy(source, folder / "saved.mov"));
    close(held);

    EXPECT_TRUE(FileNames(dir_ / "tmp").empty());
    std::set<std::string> expected = others;
    expected.insert("saved.mov");
    EXPECT_EQ(FileNames(folder), expected);
}

}  // namespace
