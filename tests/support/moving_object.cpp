/*
 * Makes small H.264 test movies and measures what a processed copy still shows. One maker draws
 * its frames here and records the pasted patch's box for each; the other leaves the whole job to
 * ffmpeg. The hiding check rests on the sharpness measure, comparing the same area of a source
 * frame and its saved counterpart, so both frames must have the same size and orientation.
 */
#include "moving_object.h"

#include "movie_reader.h"
#include "test_files.h"

#include <cmath>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

double Sharpness(const cv::Mat& picture, const cv::Rect& area) {
    cv::Mat grey, laplacian;
    cv::cvtColor(picture(area), grey, cv::COLOR_BGR2GRAY);
    // A Laplacian swings both ways around an edge; a signed floating type keeps the negative half
    // that 8 bits would clip.
    cv::Laplacian(grey, laplacian, CV_64F);
    cv::Scalar mean, deviation;
    cv::meanStdDev(laplacian, mean, deviation);
    return deviation[0] * deviation[0];
}

MovingObjectMovie MakeMovingObjectMovie(const std::string& path, int frames) {
    const cv::Size size(320, 240);
    // Soft colour blobs: a background with some texture and no face for the detector.
    cv::Mat background(size, CV_8UC3);
    // The fixed seed gives the same background on every run.
    cv::RNG noise(2026);
    noise.fill(background, cv::RNG::UNIFORM, 0, 255);
    cv::GaussianBlur(background, background, cv::Size(0, 0), 6.0);
    cv::normalize(background, background, 40, 220, cv::NORM_MINMAX);
    cv::Mat photo = cv::imread(VELORAM_FIXTURES_DIR "/messi5.jpg");
    if (photo.empty()) throw std::runtime_error("fixture missing: messi5.jpg");
    const cv::Mat object = photo(cv::Rect(200, 260, 72, 56)).clone();

    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('a', 'v', 'c', '1'), 25.0,
                           size, true);
    if (!writer.isOpened()) throw std::runtime_error("cannot write " + path);
    MovingObjectMovie movie{path, {}};
    for (int i = 0; i < frames; ++i) {
        // With the default 100 frames x ends at 206, so the 72 wide patch reaches 278 and stays
        // inside the 320 wide picture; y swings between 70 and 110.
        const int x = 8 + 2 * i;
        const int y = 90 + static_cast<int>(std::lround(20.0 * std::sin(i / 15.0)));
        const cv::Rect box(x, y, object.cols, object.rows);
        // A fresh copy each time, or the patch would leave a trail of its earlier positions.
        cv::Mat frame = background.clone();
        object.copyTo(frame(box & cv::Rect(0, 0, size.width, size.height)));
        writer.write(frame);
        movie.truth.push_back(box);
    }
    // The writer closes the file as it goes out of scope, so the movie is complete once the caller
    // has the result.
    return movie;
}

bool HiddenIn(const cv::Mat& source, const cv::Mat& saved, const cv::Rect& box) {
    // A 72x56 box at (8, 90) gives a 50x39 core at (18, 98), as integer division rounds down.
    const cv::Rect core(box.x + box.width * 15 / 100, box.y + box.height * 15 / 100,
                        box.width * 70 / 100, box.height * 70 / 100);
    const cv::Rect inside = core & cv::Rect(0, 0, source.cols, source.rows);
    if (inside.area() < core.area() / 2) return true;  // mostly outside: nothing to see
    const double before = Sharpness(source, inside);
    // A flat source has no detail to lose and counts as hidden; without the first test, 0 < 0
    // would call it visible.
    return before <= 0.0 || Sharpness(saved, inside) < 0.6 * before;
}

double BoxOverlap(const cv::Rect& a, const cv::Rect& b) {
    const double both = (a & b).area();
    // The shared area is in both boxes, so it is taken off once: two 10x10 boxes 5 apart sideways
    // give 50 / 150, a third. Two empty boxes give 0.
    const double either = a.area() + b.area() - both;
    return either > 0 ? both / either : 0.0;
}

std::vector<cv::Mat> ReadAllFrames(const std::string& path) {
    std::vector<cv::Mat> frames;
    MovieReader reader;
    if (reader.Open(path)) {
        for (cv::Mat frame; reader.Read(frame);) frames.push_back(frame);
    }
    return frames;
}

double LumaPsnr(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat greyA, greyB;
    cv::cvtColor(a, greyA, cv::COLOR_BGR2GRAY);
    cv::cvtColor(b, greyB, cv::COLOR_BGR2GRAY);
    return cv::PSNR(greyA, greyB);
}

std::string MakeAstronautMovie(const std::filesystem::path& path) {
    // The looped still never ends by itself; the limit of 20 frames stops it. The last frame is at
    // t = 0.76, where the 150 wide picture starts near x = 65, still wholly in view.
    RunProgram({"ffmpeg",
                "-nostdin",
                "-v",
                "error",
                "-y",
                "-loop",
                "1",
                "-framerate",
                "25",
                "-i",
                VELORAM_FIXTURES_DIR "/astronaut.png",
                "-filter_complex",
                "color=c=0x30405a:s=320x240:r=25[bg];[0:v]scale=150:150[a];"
                "[bg][a]overlay=x='20+60*t':y=40:shortest=1[v]",
                "-map",
                "[v]",
                "-frames:v",
                "20",
                "-c:v",
                "libx264",
                "-preset",
                "veryfast",
                "-pix_fmt",
                "yuv420p",
                path.string()});
    return path.string();
}
