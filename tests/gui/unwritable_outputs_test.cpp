// Outputs that cannot be written, from a wrong place to a full disk: the save is
// reported as failed, an earlier export is kept whole and nothing is left behind.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_contents.h"
#include "multiplex.h"
#include "noise.h"
#include "robustness_fixture.h"
#include "shell_command.h"
#include "tmpdir_setting.h"

namespace {

namespace fs = std::filesystem;

// Every name under a folder with its size and time, to tell that nothing changed.
std::string FolderState(const std::string& folder) {
    std::ostringstream state;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        state << entry.path().string() << " " << (entry.is_regular_file() ? entry.file_size() : 0)
              << " " << entry.last_write_time().time_since_epoch().count() << "\n";
    }
    return state.str();
}

struct Unwritable {
    const char* what;
    std::string output;
};

// Places no export can go, most of them in dir beside a folder and a file of notes.
std::vector<Unwritable> UnwritablePlaces(const std::string& dir) {
    fs::create_directories(dir + "/a folder");
    WriteFile(dir + "/a folder/inside.txt", "kept");
    WriteFile(dir + "/notes.txt", "my notes");
    return {
        {"under a regular file", dir + "/notes.txt/out.mp4"},
        {"in a folder that does not exist", dir + "/no such folder/out.mp4"},
        {"onto an existing folder", dir + "/a folder"},
        // Not even root may create a file here.
        {"in a read-only system folder", "/proc/veloram export.mp4"},
    };
}

// A folder its owner may not write in, holding an earlier export; root writes anyway.
void LockFolder(const std::string& folder) {
    fs::create_directories(folder);
    WriteFile(folder + "/out.mp4", "an earlier export");
    fs::permissions(folder,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

// A small file system mounted for one test, taken down again on every way out.
class SmallFileSystem {
public:
    SmallFileSystem(const std::string& where, const std::string& size) : m_where(where) {
        fs::create_directories(where);
        m_mounted = std::system(("mount -t tmpfs -o size=" + size + " veloram-test " +
                                 Quote(where) + " 2>/dev/null")
                                    .c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (m_mounted) {
            std::system(("umount -l " + Quote(m_where)).c_str());
        }
    }
    bool Mounted() const { return m_mounted; }

private:
    std::string m_where;
    bool m_mounted = false;
};

}  // namespace

TEST_F(RobustnessTest, UnwritableOutputsAreReportedAndChangeNothing) {
    Analyse(BarsMovie(6));
    const std::string dir = ScratchDir() + "/unwritable";
    fs::remove_all(dir);
    std::vector<Unwritable> places = UnwritablePlaces(dir);
    const bool root = geteuid() == 0;
    if (!root) {
        LockFolder(dir + "/locked");
        places.push_back({"in a read-only folder", dir + "/locked/out.mp4"});
    } else {
        std::printf(
            "running as root: a read-only folder cannot stop a write, so it is not tried\n");
    }
    for (const Unwritable& c : places) {
        SCOPED_TRACE(c.what);
        const std::string before = FolderState(dir);
        const std::string notes = ReadFile(dir + "/notes.txt");
        Save(c.output, "The movie was not saved");
        EXPECT_EQ(FolderState(dir), before);
        EXPECT_EQ(ReadFile(dir + "/notes.txt"), notes);
        EXPECT_EQ(ReadFile(dir + "/a folder/inside.txt"), "kept");
    }
    if (!root) {
        EXPECT_EQ(ReadFile(dir + "/locked/out.mp4"), "an earlier export");
        fs::permissions(dir + "/locked", fs::perms::owner_write, fs::perm_options::add);
    }
}

TEST_F(RobustnessTest, FullOrReadOnlyDiskKeepsTheEarlierExport) {
    const std::string where = ScratchDir() + "/small disk";
    SmallFileSystem disk(where, "300k");
    if (!disk.Mounted()) {
        GTEST_SKIP() << "mounting a small tmpfs is not permitted here; "
                        "FileSizeLimit.StopsTheRemuxAndKeepsTheEarlierExport stands in for it";
    }
    const std::string output = where + "/holiday.mp4";
    const std::string earlier = NoiseBytes(100000);
    WriteFile(output, earlier);
    Analyse(LoudMovie());

    Save(output, "The movie was not saved");
    EXPECT_EQ(ReadFile(output), earlier) << "the earlier export was damaged";
    EXPECT_TRUE(Leftovers(where).empty());

    RunShell("mount -o remount,ro " + Quote(where));
    Save(output, "The movie was not saved");
    EXPECT_EQ(ReadFile(output), earlier);
    RunShell("mount -o remount,rw " + Quote(where));

    // Nothing of the failed exports takes room: a small one now replaces the old file.
    Analyse(BarsMovie(5));
    Save(output);
    EXPECT_EQ(Probe(output).frames, 5);
    EXPECT_TRUE(Leftovers(where).empty());
}

TEST_F(RobustnessTest, FullTemporaryFolderFailsTheSaveAndKeepsTheOutput) {
    const std::string where = ScratchDir() + "/small temp";
    SmallFileSystem disk(where, "100k");
    if (!disk.Mounted()) {
        GTEST_SKIP() << "mounting a small tmpfs is not permitted here";
    }
    // Busy pictures make a temporary movie far larger than the folder.
    Analyse(Media("busy.mp4",
                  "-f lavfi -i testsrc2=size=640x360:rate=25 -frames:v 30 "
                  "-c:v libx264 -pix_fmt yuv420p -b:v 4M"));
    const std::string output = ScratchDir() + "/busy export.mp4";
    WriteFile(output, "an earlier export");
    {
        const TmpDirSetting small(where);
        Save(output, "The movie was not saved");
    }
    EXPECT_EQ(ReadFile(output), "an earlier export");
    EXPECT_TRUE(Leftovers(ScratchDir()).empty());
}

// Where no file system can be mounted, a file size limit fills the disk instead: the
// remux runs in a child process that may write no more than 64 kB to any file.
TEST(FileSizeLimit, StopsTheRemuxAndKeepsTheEarlierExport) {
    const std::string movie = LoudMovie();
    const std::string folder = ScratchDir() + "/limited";
    const std::string output = folder + "/export.mp4";
    fs::create_directories(folder);
    const std::string earlier = NoiseBytes(20000);
    WriteFile(output, earlier);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
        const rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            AVMultiplex(movie.c_str(), movie.c_str(), output.c_str());
        } catch (const std::exception& error) {
            _exit(std::string(error.what()).find("cannot write") != std::string::npos ? 0 : 2);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the remux did not end normally";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the full disk went unreported, 2: another error";
    EXPECT_EQ(ReadFile(output), earlier);
    EXPECT_TRUE(Leftovers(folder).empty());
}
