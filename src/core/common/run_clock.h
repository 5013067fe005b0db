// The figures a front end shows about a run: a frame's time in the movie, and how fast
// the analysis goes and how long it still needs.
#pragma once

#include <deque>
#include <string>

// "H:MM:SS" of a duration; a negative or unknown one reads 0:00:00.
std::string ClockText(double seconds);
// "H:MM:SS.mmm", to the nearest millisecond, as a report gives a frame's time; a negative
// or unknown one reads 0:00:00.000.
std::string PreciseClockText(double seconds);
// The time of frame `index` (from 0) in a movie of `fps` frames a second; 0 without a rate.
double FrameSeconds(int index, double fps);

// Steps a second over the latest steps, so a change of pace shows within a few seconds.
class StepRate {
public:
    // Forgets every step, as when a run starts or resumes after a pause.
    void Reset() { m_times.clear(); }
    // A step that ended at `seconds` on a steady clock.
    void Add(double seconds);
    // 0 until two steps are known.
    double PerSecond() const;
    // Seconds for `steps` more at the current rate; negative when the rate is unknown.
    double SecondsFor(int steps) const;

private:
    static constexpr size_t kWindow = 30;
    std::deque<double> m_times;
};
