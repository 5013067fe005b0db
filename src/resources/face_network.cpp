/*
 * Turns members of the password-protected archive into OpenCV networks without writing them to
 * disk. Both loaders read their members whole through ReadMember, which treats an absent or empty
 * one as an error, and then let OpenCV parse the bytes in memory. Failures from OpenCV leave as
 * std::runtime_error, like those of the archive.
 */
#include <optional>
#include <stdexcept>
#include <string>

#include "face_network.h"
#include "zip_member.h"

namespace {

std::string ReadMember(const char* archivePath, const char* name, const char* password) {
    std::optional<std::string> member = ReadDataFromZipFile(archivePath, name, password);
    const std::string archive = std::string("the model archive '") + archivePath + "'";
    if (!member) throw std::runtime_error(archive + " has no member '" + name + "'");
    // A wrong password or a damaged member can also end here, with nothing read.
    if (member->empty())
        throw std::runtime_error(archive + " has an empty or unreadable member '" + name + "'");
    // The string sits inside an optional, so returning it without the move would copy all of the
    // model's bytes.
    return std::move(*member);
}

}  // namespace

cv::dnn::Net LoadSmallFaceNetwork(const char* archivePath, const char* password) {
    const std::string model = ReadMember(archivePath, "3.data", password);
    const std::string failure =
        std::string("the small-face detector in '") + archivePath + "' could not be loaded: ";
    cv::dnn::Net net;
    try {
        net = cv::dnn::readNetFromONNX(model.data(), model.size());
    } catch (const cv::Exception& e) {
        // err is OpenCV's bare description; what() would add its source file and line.
        throw std::runtime_error(failure + e.err);
    }
    if (net.empty()) throw std::runtime_error(failure + "the network is empty");
    return net;
}

cv::dnn::Net LoadFaceNetwork(const char* archivePath, const char* password) {
    const std::string description = ReadMember(archivePath, "1.data", password);
    const std::string weights = ReadMember(archivePath, "2.data", password);
    const std::string failure =
        std::string("the face detector in '") + archivePath + "' could not be loaded: ";
    cv::dnn::Net net;
    try {
        // The description goes first and the weights second; both are plain byte buffers, so
        // swapped ones would still compile.
        net = cv::dnn::readNetFromCaffe(description.data(), description.size(), weights.data(),
                                        weights.size());
    } catch (const cv::Exception& e) {
        throw std::runtime_error(failure + e.err);
    }
    if (net.empty()) throw std::runtime_error(failure + "the network is empty");
    return net;
}
