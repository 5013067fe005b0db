/*
 * Gives tests a scratch folder and two ways to run programs. RunProgram starts one directly and
 * turns a failure into an exception, while ProbeFlat goes through a shell to collect ffprobe's
 * output and split it into a map.
 */
#include "test_files.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "shell_command.h"

extern char** environ;

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
    // mkdtemp overwrites the six X in place, so it needs a writable string, which afterwards holds
    // the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder " + pattern + ": " +
                                 std::strerror(errno));
    }
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // The overload with an error code does not report failure by throwing, which a destructor must
    // avoid.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void RunProgram(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        throw std::invalid_argument("RunProgram: no program named");
    }
    std::vector<char*> argv;
    // The pointers borrow the caller's strings, which outlive the call; the list must end with a
    // null pointer.
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    pid_t child = 0;
    // The error number is the return value here, not errno.
    const int spawned = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(spawned));
    }
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so that case tries again.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("lost " + arguments[0] + ": " + std::strerror(errno));
        }
    }
    // A child killed by a signal has no exit status and counts as failed too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command;
        for (const std::string& argument : arguments) {
            command += (command.empty() ? "" : " ") + argument;
        }
        throw std::runtime_error("failed: " + command);
    }
}

std::map<std::string, std::string> ProbeFlat(const std::string& movie,
                                             const std::string& arguments) {
    std::map<std::string, std::string> values;
    // The arguments stay unquoted so that the shell splits them into words; the movie's name is
    // quoted to remain one.
    std::istringstream lines(
        Capture("ffprobe -v error " + arguments + " -of flat " + Quote(movie)));
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first equals sign, so a value may hold more of them. Numbers such as
        // width=320 come without quotes and are kept as they are.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        values[line.substr(0, eq)] = value;
    }
    return values;
}
