#include "progress_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "batch_text.h"

namespace {
// How often a terminal line is rewritten, at most.
constexpr std::chrono::milliseconds kTerminalPeriod(250);
}  // namespace

std::string Duration(double seconds) {
    const long total = std::lround(std::max(seconds, 0.0));
    const long hours = total / 3600, minutes = total / 60 % 60, rest = total % 60;
    return hours > 0 ? Format("%ld:%02ld:%02ld", hours, minutes, rest)
                     : Format("%ld:%02ld", minutes, rest);
}

namespace {
// Columns of the terminal out writes to; 80 when it does not say.
int TerminalColumns(std::FILE* out) {
    winsize size{};
    if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace

namespace {
// The last byte boundary of a UTF-8 character at or before end.
size_t CharacterStart(const std::string& text, size_t end) {
    while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return end;
}
}  // namespace

std::string FitTo(const std::string& text, int columns, const std::string& name) {
    // UTF-8 characters take a column or two and at least as many bytes, so a count of
    // bytes never leaves a line too long.
    const size_t room = static_cast<size_t>(std::max(columns - 1, 1));
    if (text.size() <= room) return text;
    static const std::string kGap = "...";
    // The movie's name gives way in its middle, so that the figures and the last word
    // after it stay.
    if (!name.empty() && text.compare(0, name.size(), name) == 0) {
        const size_t rest = text.size() - name.size();
        if (rest + kGap.size() + 8 <= room) {
            const size_t keep = room - rest - kGap.size();
            const size_t head = CharacterStart(name, keep / 2);
            const size_t tail = name.size() - CharacterStart(name, name.size() - (keep - keep / 2));
            return name.substr(0, head) + kGap + name.substr(name.size() - tail) +
                   text.substr(name.size());
        }
    }
    return text.substr(0, CharacterStart(text, room));
}

ProgressDisplay::ProgressDisplay(Mode mode, std::FILE* out)
    : m_mode(mode), m_out(out), m_columns(mode == Mode::Terminal ? TerminalColumns(out) : 0) {}

int ProgressDisplay::Add(const std::string& name) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Movie movie;
    movie.name = name;
    movie.phaseStart = Clock::now();
    m_movies.push_back(movie);
    const int line = static_cast<int>(m_movies.size()) - 1;
    if (m_mode == Mode::Terminal) {
        std::fprintf(m_out, "%s\n", FitTo(name, m_columns, name).c_str());
        std::fflush(m_out);
    }
    return line;
}

std::string ProgressDisplay::Describe(const Movie& movie, const BlurProgress& progress,
                                      double seconds) const {
    const char* pass = progress.phase == BlurProgress::Phase::Analysis ? _("analysing")
                       : progress.phase == BlurProgress::Phase::Export ? _("saving")
                                                                       : _("checking");
    const double rate = seconds > 0 ? progress.done / seconds : 0;
    if (progress.total <= 0) {
        return Format(_("%s: %s, %d frames, %.1f frames/s"), movie.name.c_str(), pass,
                      progress.done, rate);
    }
    const std::string left =
        rate > 0 ? Duration((progress.total - progress.done) / rate) : std::string("?");
    return Format(_("%s: %s, %d/%d frames, %.1f frames/s, %s left"), movie.name.c_str(), pass,
                  progress.done, progress.total, rate, left.c_str());
}

void ProgressDisplay::Update(int line, const BlurProgress& progress) {
    if (m_mode == Mode::Quiet) return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    Movie& movie = m_movies.at(static_cast<size_t>(line));
    const Clock::time_point now = Clock::now();
    if (progress.phase != movie.phase) {
        movie.phase = progress.phase;
        movie.phaseStart = now;
        movie.tenthShown = -1;
    }
    const double seconds = std::chrono::duration<double>(now - movie.phaseStart).count();
    if (m_mode == Mode::Terminal) {
        if (now - movie.shown < kTerminalPeriod && progress.done != progress.total) return;
    } else {
        // A tenth of the pass, or a minute's worth of frames when the total is unknown.
        const int tenth = progress.total > 0 ? progress.done * 10 / progress.total
                                             : static_cast<int>(seconds / 60);
        if (tenth == movie.tenthShown) return;
        movie.tenthShown = tenth;
    }
    movie.shown = now;
    Show(line, Describe(movie, progress, seconds), movie.name);
}

void ProgressDisplay::Finish(int line, const std::string& text) {
    if (m_mode == Mode::Quiet) return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    const std::string& name = m_movies.at(static_cast<size_t>(line)).name;
    Show(line, name + ": " + text, name);
}

void ProgressDisplay::Note(const std::string& text) {
    if (m_mode == Mode::Quiet) return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    Movie movie;
    movie.name = text;
    m_movies.push_back(movie);
    std::fprintf(m_out, "%s\n", text.c_str());
    std::fflush(m_out);
}

void ProgressDisplay::Show(int line, const std::string& text, const std::string& name) {
    if (m_mode == Mode::Terminal) {
        // Up to the movie's line, rewrite it, and back down below the last line.
        const int up = static_cast<int>(m_movies.size()) - line;
        std::fprintf(m_out, "\033[%dA\r\033[K%s\033[%dB\r", up,
                     FitTo(text, m_columns, name).c_str(), up);
    } else {
        std::fprintf(m_out, "%s\n", text.c_str());
    }
    std::fflush(m_out);
}
