#include "bench_common.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "bundle.h"
#include "encryption_key.h"
#include "face_network.h"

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

cv::dnn::Net LoadBundledNetwork() {
    const char* archive = GetBundleFilePath("rsrc", "dat");
    if (!archive) {
        throw std::runtime_error("the model archive rsrc.dat is missing");
    }
    return LoadFaceNetwork(archive, GetEncryptionKey());
}
