// Packs the face detectors (the SSD's description and weights, the small-face network) into
// the program's model archive.
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "archive_writer.h"

namespace {

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read '") + path + "'");
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: %s <prototxt> <caffemodel> <small-face.onnx> <password> <out.dat>\n",
                     argv[0]);
        return 2;
    }
    try {
        // The program reads the members by these names, description first.
        WriteArchive(argv[5],
                     {{"1.data", ReadFile(argv[1])},
                      {"2.data", ReadFile(argv[2])},
                      {"3.data", ReadFile(argv[3])}},
                     argv[4]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veloram_pack: %s\n", e.what());
        std::remove(argv[5]);
        return 1;
    }
    return 0;
}
