// Arbitrary bytes as a project file, read the way File › Open and veloram-batch read
// one: refused with ProjectError, or read into a project that writes and reads back the
// same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_input_file.h"
#include "document/project.h"

namespace {

FuzzInputFile& Input() {
    static FuzzInputFile file;
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Input();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input().Write(data, size);
    Project project;
    try {
        project = ReadProject(Input().Path());
    } catch (const ProjectError&) {
        return 0;  // the documented failure
    }
    // What was accepted is written whole and reads back as itself.
    const std::string text = ProjectJson(project);
    if (ProjectJson(ParseProject(text)) != text) std::abort();
    return 0;
}
