/*
 * Measures time, load and memory for the benchmarks, loads their networks and compares a saved
 * movie with its source. Callers read a clock twice and subtract. Load and memory come from
 * Linux's /proc and give -1 when the file cannot be opened, while the network loaders throw when
 * the archive has no path.
 */
#include "bench_common.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <opencv2/core.hpp>

#include "bundle.h"
#include "encryption_key.h"
#include "face_network.h"
#include "movie_reader.h"

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double CpuNow() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + 1e-9 * now.tv_nsec;
}

double LoadAverage() {
    double load = -1;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

long RssKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The prefix is six characters long; atol then skips the blanks and stops at the unit
        // after the number.
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

void Summary(const std::string& name, double value, const std::string& unit, const char* format) {
    char number[64];
    std::snprintf(number, sizeof number, format, value);
    std::printf("summary: %s = %s%s%s\n", name.c_str(), number, unit.empty() ? "" : " ",
                unit.c_str());
    std::fflush(stdout);
}

cv::dnn::Net LoadArchiveNetwork() {
    const char* archive = GetBundleFilePath("rsrc", "dat");
    if (!archive) {
        throw std::runtime_error("the model archive rsrc.dat is missing");
    }
    return LoadFaceNetwork(archive, GetEncryptionKey());
}

NetworkLoaders ArchiveNetworks() {
    // The second loader looks for the archive only when called, so a missing one throws there and
    // not here.
    return {LoadArchiveNetwork, [] {
                const char* archive = GetBundleFilePath("rsrc", "dat");
                if (!archive) throw std::runtime_error("the model archive rsrc.dat is missing");
                return LoadSmallFaceNetwork(archive, GetEncryptionKey());
            }};
}

double PsnrAwayFromFaces(const std::string& source, const std::string& copy,
                         const FacesInFrame& faces) {
    MovieReader original;
    MovieReader copied;
    if (!original.Open(source) || !copied.Open(copy)) return -1;
    cv::Mat a, b, difference;
    double squared = 0, samples = 0;
    // Reads both movies in step and ends with the shorter one.
    for (int i = 0; original.Read(a) && copied.Read(b); ++i) {
        if (a.size() != b.size()) return -1;
        cv::Mat mask(a.size(), CV_8U, cv::Scalar(255));
        for (const cv::Rect& face : faces(i, a.size()))
            mask(face & cv::Rect({}, a.size())).setTo(0);
        cv::absdiff(a, b, difference);
        difference.setTo(0, mask == 0);
        // Squares need floats: a difference of 20 gives 400, which 8 bits would cap at 255.
        difference.convertTo(difference, CV_32F);
        const cv::Scalar sum = cv::sum(difference.mul(difference));
        squared += sum[0] + sum[1] + sum[2];
        samples += 3.0 * cv::countNonZero(mask);
    }
    const double mse = squared / std::max(samples, 1.0);
    // A mean squared error of 1 gives about 48.1 dB; zero, also the result when faces cover
    // everything, would divide by zero and gives 99.
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}
