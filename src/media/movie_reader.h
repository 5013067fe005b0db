// Reading a movie's frames as players show them: phones store portrait movies
// sideways with a rotation tag, and a face lying on its side is not found.
#pragma once

#include <memory>
#include <string>

#include <opencv2/core.hpp>

// Clockwise turn, in degrees (0, 90, 180 or 270), that shows the movie's picture
// upright, read from its display matrix as FFmpeg's own tools read it. 0 when the movie
// has no rotation tag or cannot be opened.
int DisplayRotation(const std::string& path);

// Keeps FFmpeg's own notes (stream guesses, encoder statistics) off the terminal, as a
// program's start does: Veloram reports what fails itself. Errors still show.
void ShowOnlyFfmpegErrors();

// Turns a frame clockwise by 0, 90, 180 or 270 degrees.
void TurnClockwise(cv::Mat& frame, int degrees);

class FrameDecoder;

class MovieReader {
public:
    MovieReader();
    ~MovieReader();
    MovieReader(MovieReader&&) noexcept;
    MovieReader& operator=(MovieReader&&) noexcept;

    // Opens the movie's first picture stream with FFmpeg, local files only.
    bool Open(const std::string& path);
    void Release();
    bool IsOpened() const { return m_decoder != nullptr; }

    // Reads the next frame, upright, into a matrix nobody else holds. False at the end
    // or on error.
    // Every frame has the size of the first: a stream that changes size midway is
    // scaled back to it, as a player's window keeps its size.
    bool Read(cv::Mat& frame);

    // Frames per second the movie claims (0 when it tells none).
    double Fps() const;
    // Frames the movie claims (0 when it tells none).
    int FrameCount() const;
    // Clockwise turn applied to every frame.
    int Rotation() const { return m_rotation; }

private:
    std::unique_ptr<FrameDecoder> m_decoder;
    int m_rotation = 0;
};
