#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "face_network.h"
#include "zip_member.h"

namespace {

struct MemberBuffer {
    std::unique_ptr<char, decltype(&free)> data;
    long size;
};

MemberBuffer ReadMember(const char* archivePath, const char* name, const char* password) {
    char* raw = nullptr;
    const long size = ReadDataFromZipFile(&raw, archivePath, name, password);
    MemberBuffer member{{raw, &free}, size};
    const std::string archive = std::string("the model archive '") + archivePath + "'";
    if (!member.data) throw std::runtime_error(archive + " has no member '" + name + "'");
    // A wrong password or a damaged member can also end here, with nothing read.
    if (size <= 0)
        throw std::runtime_error(archive + " has an empty or unreadable member '" + name + "'");
    return member;
}

}  // namespace

cv::dnn::Net LoadFaceNetwork(const char* archivePath, const char* password) {
    const MemberBuffer description = ReadMember(archivePath, "1.data", password);
    const MemberBuffer weights = ReadMember(archivePath, "2.data", password);
    const std::string failure =
        std::string("the face detector in '") + archivePath + "' could not be loaded: ";
    cv::dnn::Net net;
    try {
        net = cv::dnn::readNetFromCaffe(description.data.get(), description.size,
                                        weights.data.get(), weights.size);
    } catch (const cv::Exception& e) {
        throw std::runtime_error(failure + e.err);
    }
    if (net.empty()) throw std::runtime_error(failure + "the network is empty");
    return net;
}
