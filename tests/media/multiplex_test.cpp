// AVMultiplex against movies made here with the ffmpeg program, checked with ffprobe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "file_contents.h"
#include "folder_listing.h"
#include "multiplex.h"
#include "shell_command.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// ffprobe's "flat" output as key -> value, quotes removed:
// streams.stream.0.codec_name -> h264, format.tags.major_brand -> "qt  ".
std::map<std::string, std::string> Probe(const fs::path& movie) {
    return ProbeFlat(movie.string(),
                     "-show_entries stream=codec_type,codec_name,start_time,duration,nb_frames,"
                     "r_frame_rate,width,height,sample_rate,channels:format=format_name:"
                     "format_tags=major_brand");
}

int CountStreams(const std::map<std::string, std::string>& probe, const std::string& type) {
    int count = 0;
    for (const auto& [key, value] : probe)
        if (key.size() > 11 && key.compare(key.size() - 11, 11, ".codec_type") == 0 &&
            value == type)
            ++count;
    return count;
}

// Key prefix of the first stream of a type, e.g. "streams.stream.1.".
std::string StreamOf(const std::map<std::string, std::string>& probe, const std::string& type) {
    for (const auto& [key, value] : probe)
        if (key.size() > 11 && key.compare(key.size() - 11, 11, ".codec_type") == 0 &&
            value == type)
            return key.substr(0, key.size() - 10);
    return "none.";
}

double Seconds(const std::map<std::string, std::string>& probe, const std::string& key) {
    const auto it = probe.find(key);
    return it == probe.end() || it->second == "N/A" ? -1 : std::atof(it->second.c_str());
}

// How long the first sound of a movie lasts, from its packets: AVI states no duration
// and MPEG-TS only an estimate.
double SoundSeconds(const fs::path& movie) {
    std::istringstream lines(
        Capture("ffprobe -v error -select_streams a:0 -show_entries "
                "packet=pts_time,duration_time -of csv=p=0 " +
                Quote(movie.string())));
    double first = 1e9, end = -1e9;
    for (std::string line; std::getline(lines, line);) {
        double pts = 0, duration = 0;
        if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) != 2) continue;
        first = std::min(first, pts);
        end = std::max(end, pts + duration);
    }
    return end - first;
}

// Fingerprint of the first sound's packets: equal when the sound was copied untouched.
std::string SoundPacketsMd5(const fs::path& movie) {
    return Capture("ffmpeg -v error -i " + Quote(movie.string()) + " -map 0:a:0 -c copy -f md5 -");
}

class MultiplexTest : public ::testing::Test {
protected:
    // A test may take the write permission away; the folder cannot go without it.
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    }

    // Runs ffmpeg with the given arguments writing to file.
    void Make(const std::string& arguments, const fs::path& file) {
        const std::string command =
            "ffmpeg -nostdin -v error -y " + arguments + " " + Quote(file.string());
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // A picture-only movie like the export writes: a test pattern.
    // start: where its first frame is on the source's clock, as the export writes it.
    void MakePicture(const fs::path& file, int fps, double seconds,
                     const std::string& codec = "libx264", double start = 0) {
        Make("-f lavfi -i testsrc=size=320x240:rate=" + std::to_string(fps) +
                 ":duration=" + std::to_string(seconds) + " -c:v " + codec + " -pix_fmt yuv420p" +
                 " -output_ts_offset " + std::to_string(start),
             file);
    }
    // A small movie with its own picture and a tone.
    void MakeMovie(const fs::path& file, double seconds) {
        const std::string d = std::to_string(seconds);
        Make("-f lavfi -i testsrc=size=160x120:rate=30:duration=" + d +
                 " -f lavfi -i sine=frequency=440:duration=" + d + " -c:v mpeg4 -c:a aac",
             file);
    }

    const TemporaryFolder folder_{"veloram_multiplex_"};
    const fs::path& dir_ = folder_.path();
};

struct SoundCase {
    const char* name;
    const char* sourceFile;
    const char* sourceArguments;  // the ffmpeg inputs and codecs of the source
    int fps;
    const char* pictureCodec;
    double pictureSeconds;
    const char* outputFile;
    const char* soundCodec;  // in the output
    bool copied;
    int sampleRate;
    int channels;
    double pictureStart = 0;  // the source picture's first time, which the export keeps
};

void PrintTo(const SoundCase& c, std::ostream* os) {
    *os << c.name;
}

class MultiplexSound : public MultiplexTest, public ::testing::WithParamInterface<SoundCase> {};

// Each sound ends up under the picture: copied where QuickTime holds it, else AAC.
// The lengths differ on purpose: neither stream is cut to the other.
TEST_P(MultiplexSound, PutsSourceSoundUnderPicture) {
    const SoundCase& c = GetParam();
    const fs::path source = dir_ / c.sourceFile, temporary = dir_ / "picture.mp4",
                   output = dir_ / c.outputFile;
    Make(c.sourceArguments, source);
    MakePicture(temporary, c.fps, c.pictureSeconds, c.pictureCodec, c.pictureStart);

    ASSERT_NO_THROW(AVMultiplex(source.c_str(), temporary.c_str(), output.c_str()));
    // Both move by the earlier start; sound before zero only primes its decoder.
    const double soundStart =
        std::max(0.0, Seconds(Probe(source), StreamOf(Probe(source), "audio") + "start_time"));
    const double earliest = std::min(c.pictureStart, soundStart);

    const auto out = Probe(output);
    const auto picture = Probe(temporary);
    EXPECT_NE(out.at("format.format_name").find("mov"), std::string::npos);
    EXPECT_EQ(out.at("format.tags.major_brand"), "qt  ");
    ASSERT_EQ(CountStreams(out, "video"), 1);
    ASSERT_EQ(CountStreams(out, "audio"), 1);

    const std::string v = StreamOf(out, "video");
    EXPECT_EQ(out.at(v + "width"), "320");  // the temporary's picture, not the source's
    EXPECT_EQ(out.at(v + "nb_frames"), picture.at(StreamOf(picture, "video") + "nb_frames"));
    EXPECT_EQ(out.at(v + "r_frame_rate"), std::to_string(c.fps) + "/1");
    EXPECT_NEAR(Seconds(out, v + "start_time"), c.pictureStart - earliest, 1e-3);
    EXPECT_NEAR(Seconds(out, v + "duration"), c.pictureSeconds, 1.0 / c.fps);

    const std::string a = StreamOf(out, "audio");
    EXPECT_EQ(out.at(a + "codec_name"), c.soundCodec);
    EXPECT_EQ(out.at(a + "sample_rate"), std::to_string(c.sampleRate));
    EXPECT_EQ(out.at(a + "channels"), std::to_string(c.channels));
    EXPECT_NEAR(Seconds(out, a + "start_time"), soundStart - earliest, 1e-3);
    // Within one AC-3 frame (the longest here) of the source's sound, priming included.
    EXPECT_NEAR(Seconds(out, a + "duration"), SoundSeconds(source), 1536.0 / c.sampleRate);
    if (c.copied) EXPECT_EQ(SoundPacketsMd5(output), SoundPacketsMd5(source));

    EXPECT_EQ(FileNames(dir_), (std::set<std::string>{c.sourceFile, "picture.mp4", c.outputFile}));
}

const SoundCase kSoundCases[] = {
    {"AacInMp4", "source.mp4",
     "-f lavfi -i testsrc=size=160x120:rate=30:duration=3 -f lavfi -i "
     "sine=frequency=440:duration=3 "
     "-c:v mpeg4 -c:a aac",
     25, "libx264", 2, "out.mov", "aac", true, 44100, 1},
    // MPEG-TS starts its clock well after zero, and carries AAC with ADTS headers
    // that the muxer strips, so the packets differ.
    {"AacInMpegTs", "source.ts",
     "-f lavfi -i testsrc=size=160x120:rate=30:duration=2 "
     "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -c:v mpeg4 -c:a aac",
     30, "libx264", 2, "out.mov", "aac", false, 48000, 1, 1.421333},
    {"Mp3InAviIntoMp4Name", "source.avi",
     "-f lavfi -i testsrc=size=160x120:rate=30:duration=1.5 "
     "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1.5 -c:v mpeg4 -c:a libmp3lame",
     30, "mpeg4", 3, "out.mp4", "mp3", true, 44100, 1},
    {"PcmInMov", "source.mov",
     "-f lavfi -i 'aevalsrc=sin(440*2*PI*t)|sin(660*2*PI*t):s=48000:d=2' -c:a pcm_s16le", 30,
     "libx264", 2, "out.mov", "pcm_s16le", true, 48000, 2},
    {"Ac3SurroundInMkv", "source.mkv",
     "-f lavfi -i 'aevalsrc=sin(440*2*PI*t)|sin(550*2*PI*t):c=5.1:s=48000:d=2.5' -c:a ac3", 25,
     "libx264", 2, "out.mov", "ac3", true, 48000, 6},
    {"OpusInMkv", "source.mkv",
     "-f lavfi -i 'aevalsrc=sin(440*2*PI*t)|sin(660*2*PI*t):s=48000:d=2.5' -c:a libopus", 25,
     "libx264", 2, "out.mov", "aac", false, 48000, 2},
    {"OpusSurroundInMkv", "source.mkv",
     "-f lavfi -i 'aevalsrc=sin(440*2*PI*t)|sin(550*2*PI*t):c=5.1:s=48000:d=1.5' -c:a libopus", 30,
     "libx264", 2, "out.mov", "aac", false, 48000, 6},
    {"VorbisMonoInOgg", "source.ogg",
     "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=2 -c:a libvorbis", 25, "mpeg4", 1,
     "out.mov", "aac", false, 22050, 1},
    // The muxer's codec query says yes to FLAC, yet the mov muxer refuses it.
    {"FlacOddRateInMkv", "source.mkv",
     "-f lavfi -i 'aevalsrc=sin(440*2*PI*t)|sin(660*2*PI*t):s=37800:d=2' -c:a flac", 25, "libx264",
     2, "out.mov", "aac", false, 44100, 2},
};

INSTANTIATE_TEST_SUITE_P(Multiplex, MultiplexSound, ::testing::ValuesIn(kSoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MultiplexTest, MegamindKeepsItsAc3Sound) {
    const fs::path source = fs::path(VELORAM_FIXTURES_DIR) / "Megamind.avi";
    const fs::path temporary = dir_ / "picture.mp4", output = dir_ / "Megamind.mov";
    Make("-i " + Quote(source.string()) +
             " -map 0:v -c:v libx264 -preset ultrafast -pix_fmt yuv420p",
         temporary);

    ASSERT_NO_THROW(AVMultiplex(source.c_str(), temporary.c_str(), output.c_str()));

    const auto out = Probe(output);
    ASSERT_EQ(CountStreams(out, "video"), 1);
    ASSERT_EQ(CountStreams(out, "audio"), 1);
    const std::string v = StreamOf(out, "video"), a = StreamOf(out, "audio");
    const auto picture = Probe(temporary);
    const std::string pv = StreamOf(picture, "video");
    EXPECT_EQ(out.at(v + "nb_frames"), picture.at(pv + "nb_frames"));
    EXPECT_EQ(out.at(v + "r_frame_rate"), picture.at(pv + "r_frame_rate"));
    EXPECT_DOUBLE_EQ(Seconds(out, v + "start_time"), 0);
    EXPECT_EQ(out.at(a + "codec_name"), "ac3");
    // The clip was cut from a longer film: its first AC-3 packet is the tail of a frame
    // and no sound. The sound is the 32 ms frames after it, starting where the first of
    // them did: one frame after the picture.
    EXPECT_NEAR(Seconds(out, a + "start_time"), 1536.0 / 48000, 1e-3);
    EXPECT_NEAR(Seconds(out, a + "duration"), SoundSeconds(source) - 1536.0 / 48000,
                1536.0 / 48000);
}

TEST_F(MultiplexTest, SourceWithoutSoundGivesPictureAlone) {
    const fs::path source = dir_ / "silent.mp4", temporary = dir_ / "picture.mp4",
                   output = dir_ / "out.mov";
    MakePicture(source, 30, 2, "mpeg4");
    MakePicture(temporary, 25, 2);

    ASSERT_NO_THROW(AVMultiplex(source.c_str(), temporary.c_str(), output.c_str()));

    const auto out = Probe(output);
    EXPECT_EQ(CountStreams(out, "video"), 1);
    EXPECT_EQ(CountStreams(out, "audio"), 0);
    EXPECT_EQ(out.at(StreamOf(out, "video") + "nb_frames"), "50");
}

// Saving over the source: it is read to the end before the new movie takes its place.
TEST_F(MultiplexTest, OutputCanReplaceTheSource) {
    const fs::path source = dir_ / "movie.mp4", temporary = dir_ / "picture.mp4";
    MakeMovie(source, 2);
    MakePicture(temporary, 25, 2);
    const double sound = SoundSeconds(source);
    fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    ASSERT_NO_THROW(AVMultiplex(source.c_str(), temporary.c_str(), source.c_str()));

    EXPECT_EQ(fs::status(source).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const auto out = Probe(source);
    ASSERT_EQ(CountStreams(out, "video"), 1);
    ASSERT_EQ(CountStreams(out, "audio"), 1);
    EXPECT_EQ(out.at(StreamOf(out, "video") + "width"), "320");
    EXPECT_EQ(out.at("format.tags.major_brand"), "qt  ");
    EXPECT_NEAR(Seconds(out, StreamOf(out, "audio") + "duration"), sound, 1536.0 / 44100);
    EXPECT_EQ(FileNames(dir_), (std::set<std::string>{"movie.mp4", "picture.mp4"}));
}

TEST_F(MultiplexTest, PathsWithSpacesAndNonAsciiCharacters) {
    const fs::path folder = dir_ / "my movies" / "日本語 café";
    fs::create_directories(folder);
    const fs::path source = folder / "元の 映画 é.mp4", temporary = folder / "一時 ファイル.mp4",
                   output = folder / "書き出し résumé.mov";
    MakeMovie(source, 1);
    MakePicture(temporary, 25, 1);

    ASSERT_NO_THROW(AVMultiplex(source.c_str(), temporary.c_str(), output.c_str()));

    const auto out = Probe(output);
    EXPECT_EQ(CountStreams(out, "video"), 1);
    EXPECT_EQ(CountStreams(out, "audio"), 1);
    EXPECT_EQ(FileNames(folder).size(), 3u);
}

TEST_F(MultiplexTest, NullOrEmptyPathThrows) {
    const fs::path movie = dir_ / "movie.mp4";
    MakeMovie(movie, 1);
    const std::string out = (dir_ / "out.mov").string();
    const char* m = movie.c_str();
    const char* cases[][3] = {{nullptr, m, out.c_str()}, {m, nullptr, out.c_str()}, {m, m, nullptr},
                              {"", m, out.c_str()},      {m, "", out.c_str()},      {m, m, ""}};
    for (const auto& c : cases)
        EXPECT_THROW(AVMultiplex(c[0], c[1], c[2]), std::runtime_error)
            << (c[0] ? c[0] : "null") << " | " << (c[1] ? c[1] : "null") << " | "
            << (c[2] ? c[2] : "null");
    EXPECT_EQ(FileNames(dir_), std::set<std::string>{"movie.mp4"});
}

// What goes wrong, and which file the message must name.
struct FailureCase {
    const char* name;
    const char* source;     // in the test folder
    const char* temporary;  // in the test folder
    bool blameSource;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class MultiplexFailure : public MultiplexTest, public ::testing::WithParamInterface<FailureCase> {};

// A failed remux leaves the previous export byte for byte, and no partial file.
TEST_P(MultiplexFailure, KeepsExistingOutput) {
    const FailureCase& c = GetParam();
    MakeMovie(dir_ / "movie.mp4", 1);
    MakePicture(dir_ / "picture.mp4", 25, 1);
    Make("-f lavfi -i sine=duration=1 -c:a aac", dir_ / "sound-only.m4a");
    std::ofstream(dir_ / "notes.txt") << "not a movie\n";
    const fs::path output = dir_ / "out.mov";
    std::ofstream(output, std::ios::binary) << "the previous export";
    const auto before = FileNames(dir_);
    const fs::path source = dir_ / c.source, temporary = dir_ / c.temporary;

    try {
        AVMultiplex(source.c_str(), temporary.c_str(), output.c_str());
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find((c.blameSource ? source : temporary).string()),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(ReadFile(output), "the previous export");
    EXPECT_EQ(FileNames(dir_), before);
}

const FailureCase kFailureCases[] = {
    {"TemporaryIsNotAMovie", "movie.mp4", "notes.txt", false},
    {"TemporaryMissing", "movie.mp4", "gone.mp4", false},
    {"TemporaryHasNoPicture", "movie.mp4", "sound-only.m4a", false},
    {"SourceIsNotAMovie", "notes.txt", "picture.mp4", true},
    {"SourceMissing", "gone.mp4", "picture.mp4", true},
};

INSTANTIATE_TEST_SUITE_P(Multiplex, MultiplexFailure, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Writing stops half way (as on a full disk): here a file size limit makes write() fail.
TEST_F(MultiplexTest, WriteErrorKeepsExistingOutput) {
    const fs::path source = dir_ / "movie.mp4", temporary = dir_ / "picture.mp4",
                   output = dir_ / "out.mov";
    MakeMovie(source, 2);
    MakePicture(temporary, 25, 2);
    ASSERT_GT(fs::file_size(temporary), 8192u);
    std::ofstream(output, std::ios::binary) << "the previous export";
    const auto before = FileNames(dir_);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        AVMultiplex(source.c_str(), temporary.c_str(), output.c_str());
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_NE(message.find(output.string()), std::string::npos) << message;
    EXPECT_EQ(ReadFile(output), "the previous export");
    EXPECT_EQ(FileNames(dir_), before);
}

struct UnwritableCase {
    const char* name;
    const char* output;  // relative to the test folder
};

void PrintTo(const UnwritableCase& c, std::ostream* os) {
    *os << c.name;
}

class MultiplexUnwritable : public MultiplexTest,
                            public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(MultiplexUnwritable, Throws) {
    MakeMovie(dir_ / "movie.mp4", 1);
    MakePicture(dir_ / "picture.mp4", 25, 1);
    std::ofstream(dir_ / "a-file") << "in the way\n";
    const auto before = FileNames(dir_);
    const fs::path output = dir_ / GetParam().output;

    try {
        AVMultiplex((dir_ / "movie.mp4").c_str(), (dir_ / "picture.mp4").c_str(), output.c_str());
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(output.string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(FileNames(dir_), before);
}

const UnwritableCase kUnwritableCases[] = {
    {"FolderDoesNotExist", "missing/out.mov"},
    {"ParentIsAFile", "a-file/out.mov"},
};

INSTANTIATE_TEST_SUITE_P(Multiplex, MultiplexUnwritable, ::testing::ValuesIn(kUnwritableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Root writes into read-only folders; an immutable folder (chattr +i) keeps even root
// out. The flag is taken off again when the guard goes, so the folder can be removed.
class ImmutableFolder {
public:
    explicit ImmutableFolder(const fs::path& folder)
        : m_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY)) {
        if (m_fd < 0 || ioctl(m_fd, FS_IOC_GETFLAGS, &m_flags) != 0) return;
        int locked = m_flags | FS_IMMUTABLE_FL;
        m_set = ioctl(m_fd, FS_IOC_SETFLAGS, &locked) == 0;
    }
    ~ImmutableFolder() {
        if (m_set) ioctl(m_fd, FS_IOC_SETFLAGS, &m_flags);
        if (m_fd >= 0) close(m_fd);
    }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;
    bool Set() const { return m_set; }

private:
    int m_fd;
    int m_flags = 0;
    bool m_set = false;
};

TEST_F(MultiplexTest, ReadOnlyFolderKeepsExistingOutput) {
    MakeMovie(dir_ / "movie.mp4", 1);
    MakePicture(dir_ / "picture.mp4", 25, 1);
    const fs::path folder = dir_ / "locked", output = folder / "out.mov";
    fs::create_directory(folder);
    std::ofstream(output, std::ios::binary) << "the previous export";
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    const ImmutableFolder immutable(folder);
    if (geteuid() == 0 && !immutable.Set()) {
        GTEST_SKIP() << "root writes into read-only folders, and this file system cannot make "
                        "one immutable";
    }

    EXPECT_THROW(
        AVMultiplex((dir_ / "movie.mp4").c_str(), (dir_ / "picture.mp4").c_str(), output.c_str()),
        std::runtime_error);
    EXPECT_EQ(ReadFile(output), "the previous export");
    EXPECT_EQ(FileNames(folder), std::set<std::string>{"out.mov"});
}

}  // namespace
