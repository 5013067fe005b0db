// Reading a movie's frames as players show them: phones store portrait movies
// sideways with a rotation tag, and a face lying on its side is not found.
#pragma once

#include <string>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

// Clockwise turn, in degrees (0, 90, 180 or 270), that shows the movie's picture
// upright, read from its display matrix as FFmpeg's own tools read it. 0 when the movie
// has no rotation tag or cannot be opened.
int DisplayRotation(const std::string& path);

// Turns a frame clockwise by 0, 90, 180 or 270 degrees.
void TurnClockwise(cv::Mat& frame, int degrees);

class MovieReader {
public:
    // Opens the movie with FFmpeg. OpenCV's own orientation handling is turned off: it
    // turns some movies the wrong way, so the reader turns frames itself.
    bool Open(const std::string& path);
    void Release();
    bool IsOpened() const { return m_capture.isOpened(); }

    // Reads the next frame, upright, into a fresh matrix. False at the end or on error.
    bool Read(cv::Mat& frame);

    // Frames per second the movie claims (0 when it tells none).
    double Fps() const;
    // Frames the movie claims (0 when it tells none).
    int FrameCount() const;
    // Clockwise turn applied to every frame.
    int Rotation() const { return m_rotation; }

private:
    cv::VideoCapture m_capture;
    int m_rotation = 0;
};
