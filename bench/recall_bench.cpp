// Where the detector stops finding faces: the fixtures' faces scaled down step by step
// and shown to the network at 1:1 (face size in network-input pixels), and a 16:9
// picture given to the network squeezed into a square or with its aspect kept.
//
//   veloram_recall_bench
//
// Prints tables; each scale plan's reliable face size is read off its network's.
#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench_common.h"
#include "detect/face_detector.h"
#include "detect/small_face_detector.h"

namespace {

struct Still {
    const char* name;
    cv::Mat image;
    cv::Rect2f face;
};

cv::Mat Fixture(const char* name) {
    return cv::imread(std::string(VELORAM_FIXTURES_DIR) + "/" + name, cv::IMREAD_COLOR);
}

// The still scaled so its face is faceWidth wide, its face centred at centre, on grey.
cv::Rect Paste(const Still& still, double faceWidth, cv::Point2d centre, cv::Mat& canvas) {
    const double scale = faceWidth / still.face.width;
    const cv::Point2d faceCentre = (still.face.tl() + still.face.br()) * 0.5;
    const cv::Matx23d toCanvas(scale, 0, centre.x - scale * faceCentre.x, 0, scale,
                               centre.y - scale * faceCentre.y);
    cv::warpAffine(still.image, canvas, cv::Mat(toCanvas), canvas.size(), cv::INTER_AREA,
                   cv::BORDER_TRANSPARENT);
    return cv::Rect(cvRound(centre.x - faceWidth / 2),
                    cvRound(centre.y - scale * still.face.height / 2), cvRound(faceWidth),
                    cvRound(scale * still.face.height));
}

bool Found(const std::vector<Detection>& found, const cv::Rect& truth, float* confidence) {
    for (const Detection& d : found) {
        const double inter = (d.box & truth).area();
        if (inter / (d.box.area() + truth.area() - inter) >= 0.3) {
            *confidence = d.confidence;
            return true;
        }
    }
    return false;
}

// Runs one network on the canvas at 1:1.
using CanvasDetector = void (*)(cv::dnn::Net&, const cv::Mat&, std::vector<Detection>&);

void SsdAtOneToOne(cv::dnn::Net& net, const cv::Mat& canvas, std::vector<Detection>& found) {
    DetectFacesWith(net, canvas, canvas.size(), 0.4, found);
}

void SmallFaceAtOneToOne(cv::dnn::Net& net, const cv::Mat& canvas, std::vector<Detection>& found) {
    const PlanLevel level{canvas.size(), {cv::Rect(cv::Point(), canvas.size())}, 1, 0};
    DetectSmallFacesInLevel(net, canvas, level, cv::Mat(), 0.4, found);
}

// Each still at each face width, at nine places in a 300 x 300 network input.
void RecallBySize(cv::dnn::Net& net, CanvasDetector detect, const std::vector<Still>& stills) {
    std::printf(
        "\nface width in network pixels | found (of 9 places) per still | mean confidence\n");
    for (const int width :
         {6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 28, 32, 40, 48, 64, 96, 160, 240, 320}) {
        std::printf("%4d px |", width);
        for (const Still& still : stills) {
            int found = 0;
            double confidence = 0;
            for (int place = 0; place < 9; ++place) {
                cv::Mat canvas(300, 300, CV_8UC3, cv::Scalar(128, 128, 128));
                const cv::Point2d centre(90 + 60 * (place % 3) + 0.37 * place,
                                         90 + 60 * (place / 3) + 0.21 * place);
                const cv::Rect truth = Paste(still, width, centre, canvas);
                std::vector<Detection> detections;
                detect(net, canvas, detections);
                float c = 0;
                if (Found(detections, truth, &c)) {
                    ++found;
                    confidence += c;
                }
            }
            std::printf(" %s %d/9 (%.2f) |", still.name, found, found ? confidence / found : 0.0);
        }
        std::printf("\n");
    }
}

// A 1280 x 720 picture with the face at several widths, given to the network squeezed
// into today's 500 x 500 or with its aspect kept at about the same area.
void SqueezedAgainstKept(cv::dnn::Net& net, const std::vector<Still>& stills) {
    std::printf(
        "\n1280x720, face width in picture pixels | squeezed 500x500 | aspect kept 667x375\n");
    for (const int width : {24, 32, 40, 48, 56, 64, 80, 96, 128}) {
        int found[2] = {0, 0};
        int total = 0;
        for (const Still& still : stills) {
            for (int place = 0; place < 6; ++place) {
                cv::Mat canvas(720, 1280, CV_8UC3, cv::Scalar(128, 128, 128));
                const cv::Point2d centre(200 + 170 * place + 0.3 * place, 200 + 60 * (place % 3));
                const cv::Rect truth = Paste(still, width, centre, canvas);
                const cv::Size inputs[2] = {{500, 500}, {667, 375}};
                for (int k = 0; k < 2; ++k) {
                    std::vector<Detection> detections;
                    DetectFacesWith(net, canvas, inputs[k], 0.4, detections);
                    float c = 0;
                    found[k] += Found(detections, truth, &c);
                }
                ++total;
            }
        }
        std::printf("%4d px | %d/%d | %d/%d\n", width, found[0], total, found[1], total);
    }
}

}  // namespace

int main() {
    cv::dnn::Net net = LoadArchiveNetwork();
    const std::vector<Still> stills = {
        {"astronaut", Fixture("astronaut.png"), cv::Rect2f(180, 58, 91, 118)},
        {"player", Fixture("messi5.jpg"), cv::Rect2f(227, 91, 28, 42)},
    };
    std::printf("\nThe SSD:");
    RecallBySize(net, SsdAtOneToOne, stills);
    cv::dnn::Net small = ArchiveNetworks().smallFace();
    std::printf("\nThe small-face network (its input padded to 320 x 320):");
    RecallBySize(small, SmallFaceAtOneToOne, stills);
    SqueezedAgainstKept(net, stills);
    return 0;
}
