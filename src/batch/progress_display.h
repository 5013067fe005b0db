// The batch's progress: on a terminal one line per movie, rewritten in place; into a
// file or a pipe plain lines at every tenth of a pass; nothing when quiet.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "blur_movie.h"

class ProgressDisplay {
public:
    enum class Mode { Terminal, Lines, Quiet };

    ProgressDisplay(Mode mode, std::FILE* out);

    // A line for a movie that starts now; the number to update it by.
    int Add(const std::string& name);
    // Frames done, frames per second and time left; shown at most a few times a second.
    void Update(int line, const BlurProgress& progress);
    // The movie's last word on its line (done, failed, stopped), always shown.
    void Finish(int line, const std::string& text);
    // A line of its own below the movies' lines, for a movie that never starts.
    void Note(const std::string& text);

private:
    using Clock = std::chrono::steady_clock;
    struct Movie {
        std::string name;
        BlurProgress::Phase phase = BlurProgress::Phase::Analysis;
        Clock::time_point phaseStart;
        Clock::time_point shown;
        int tenthShown = -1;
    };

    void Show(int line, const std::string& text, const std::string& name);
    std::string Describe(const Movie& movie, const BlurProgress& progress, double seconds) const;

    const Mode m_mode;
    std::FILE* const m_out;
    const int m_columns;  // of the terminal
    std::mutex m_mutex;
    std::vector<Movie> m_movies;  // one per line, in the order they were added
};

// text cut to fit in a terminal line of columns (a wrapped line would throw the
// rewriting off). Where text begins with the movie's name, the name gives way in its
// middle ("..."), so that the figures and the last word after it stay.
std::string FitTo(const std::string& text, int columns, const std::string& name = "");

// h:mm:ss, or m:ss under an hour.
std::string Duration(double seconds);
