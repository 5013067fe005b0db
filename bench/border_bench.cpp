// How often a face cut by the picture's border is found, by border and by the share of
// it inside, for each detector choice: five people's faces at three sizes in a 1280 x
// 720 picture, each cut by the left, top, right and bottom border at 30 to 70 %.
//
//   veloram_border_bench
//
// A face counts as found when the boxes after the suppression cover at least half of
// the part of its box inside the picture.
//
// Then the Smallest Face choices of the small-face network at 720p and 1080p: how many
// of 60 faces 14 to 26 px wide (five people, twice each width, mirrored or not) each
// finds, and its time a frame.
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "bundled_networks.h"
#include "detect/detection_pipeline.h"
#include "ground_truth_parts.h"
#include "common/utilities.h"

namespace {

using namespace truth;

const cv::Size kPicture(1280, 720);
const double kShares[] = {0.3, 0.4, 0.5, 0.6, 0.7, 1.0};
const char* const kBorders[] = {"left", "top", "right", "bottom", "middle"};

// The face's box in the frame when share of it is inside through border b.
cv::Rect2d CutBox(const Still& head, double faceWidth, int b, double share) {
    const double w = faceWidth;
    const double h = faceWidth * head.face.height / head.face.width;
    const double middleX = kPicture.width * 0.5;
    const double middleY = kPicture.height * 0.5;
    switch (b) {
    case 0:
        return {share * w - w, middleY - h / 2, w, h};
    case 1:
        return {middleX - w / 2, share * h - h, w, h};
    case 2:
        return {kPicture.width - share * w, middleY - h / 2, w, h};
    case 3:
        return {middleX - w / 2, kPicture.height - share * h, w, h};
    default:  // whole in the middle whatever the share: what the network finds uncut
        return {middleX - w / 2, middleY - h / 2, w, h};
    }
}

// A room behind the face: a still of the clip's, so blurred that no face is left in it.
// A flat grey picture would not do: its light curve lifts the face out of reach.
const cv::Mat& Backdrop() {
    static const cv::Mat backdrop = [] {
        cv::Mat room;
        cv::resize(WomanHead().image, room, kPicture, 0, 0, cv::INTER_LINEAR);
        cv::GaussianBlur(room, room, cv::Size(), 40);
        return room;
    }();
    return backdrop;
}

void Paste(const Still& head, const cv::Rect2d& box, cv::Mat& frame) {
    // Scaled down by area first, as a camera's sensor would see the smaller face.
    const double scale = box.width / head.face.width;
    cv::Mat scaled;
    cv::resize(head.image, scaled, cv::Size(), scale, scale, cv::INTER_AREA);
    const cv::Point2d still = FaceCentre(head) * scale;
    const cv::Point2d centre(box.x + box.width / 2, box.y + box.height / 2);
    cv::warpAffine(scaled, frame, cv::Mat(Place(still, centre, 1.0, 1.0)), frame.size(),
                   cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
}

cv::Mat Render(const Still& head, const cv::Rect2d& box) {
    cv::Mat frame = Backdrop().clone();
    Paste(head, box, frame);
    return frame;
}

bool Found(const std::vector<Detection>& boxes, const cv::Rect2d& face, cv::Size picture);

// Five people at widths 14 to 26 px, each width twice (once mirrored), in rows over the
// room scaled to the picture.
cv::Mat SmallFaces(cv::Size picture, std::vector<cv::Rect2d>& faces) {
    const std::vector<const Still*> heads = {
        &AstronautHead(),         &PlayerHead(),        &WomanHead(), &GlassesHead(), &DinerHead(),
        &MirroredAstronautHead(), &MirroredPlayerHead()};
    cv::Mat frame;
    cv::resize(Backdrop(), frame, picture);
    const double widths[] = {14, 16, 18, 20, 22, 26};
    int k = 0;
    for (const double width : widths) {
        for (int copy = 0; copy < 10; ++copy, ++k) {
            const Still& head = *heads[static_cast<std::size_t>(k) % heads.size()];
            const double x = picture.width * (0.05 + 0.09 * copy);
            const double y = picture.height * (0.1 + 0.15 * (k / 10));
            const double h = width * head.face.height / head.face.width;
            const cv::Rect2d box(x, y, width, h);
            Paste(head, box, frame);
            faces.push_back(box);
        }
    }
    return frame;
}

void SmallestFaceTable() {
    std::printf("\nsmall-face network: faces 14-26 px found of 60, by Smallest Face\n");
    std::printf("size  | smallest face | found | 14-18 px | 20-26 px | ms a frame\n");
    for (const cv::Size picture : {cv::Size(1280, 720), cv::Size(1920, 1080)}) {
        std::vector<cv::Rect2d> faces;
        const cv::Mat frame = SmallFaces(picture, faces);
        for (const int smallest : {24, 20, 16}) {
            FaceDetection detect = ChosenDetection(BuiltNetworks(), Detector::SmallFace,
                                                   DefaultThreshold(Detector::SmallFace), smallest);
            std::vector<Detection> boxes;
            detect(frame, 0, boxes);  // the first run lays the networks out
            constexpr int kRuns = 5;
            const auto start = std::chrono::steady_clock::now();
            for (int r = 0; r < kRuns; ++r) {
                boxes.clear();
                detect(frame, 0, boxes);
            }
            const double ms =
                1000 *
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                kRuns;
            NonMaximaSuppress(boxes);
            int found = 0, small = 0, larger = 0;
            for (const cv::Rect2d& face : faces) {
                if (!Found(boxes, face, picture)) continue;
                ++found;
                (face.width < 19 ? small : larger) += 1;
            }
            std::printf("%dp | %d px | %d | %d / 30 | %d / 30 | %.0f\n", picture.height, smallest,
                        found, small, larger, ms);
        }
    }
}

bool Found(const std::vector<Detection>& boxes, const cv::Rect2d& face, cv::Size picture) {
    const cv::Rect2d inside = face & cv::Rect2d(0, 0, picture.width, picture.height);
    double covered = 0;
    for (const Detection& d : boxes)
        covered = std::max(covered, (cv::Rect2d(d.box) & inside).area());
    return covered >= 0.5 * inside.area();
}

}  // namespace

int main() {
    const std::vector<const Still*> heads = {&AstronautHead(), &PlayerHead(), &WomanHead(),
                                             &GlassesHead(), &DinerHead()};
    const double widths[] = {40, 80, 160};
    const int total = static_cast<int>(heads.size() * std::size(widths));
    std::printf("faces found of %d (5 people x widths 40, 80, 160 px) cut by each border\n", total);
    std::printf("%-10s | %-6s |", "detector", "border");
    for (const double share : kShares) std::printf(" %3.0f %% in |", 100 * share);
    std::printf(" ms a frame\n");
    for (const Detector detector : {Detector::SmallFace, Detector::Ssd, Detector::Both}) {
        FaceDetection detect =
            ChosenDetection(BuiltNetworks(), detector, DefaultThreshold(detector));
        for (int b = 0; b < 5; ++b) {
            std::printf("%-10s | %-6s |", DetectorName(detector), kBorders[b]);
            double seconds = 0;
            int runs = 0;
            for (const double share : kShares) {
                int found = 0;
                for (const Still* head : heads) {
                    for (const double width : widths) {
                        const cv::Rect2d box = CutBox(*head, width, b, share);
                        const cv::Mat frame = Render(*head, box);
                        std::vector<Detection> boxes;
                        const auto start = std::chrono::steady_clock::now();
                        detect(frame, 0, boxes);
                        seconds +=
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                                .count();
                        ++runs;
                        NonMaximaSuppress(boxes);
                        const bool seen = Found(boxes, box, kPicture);
                        found += seen ? 1 : 0;
                        if (!seen && std::getenv("VELORAM_BORDER_MISSES")) {
                            std::fprintf(stderr, "miss %s %s %.0f%% person %d width %.0f\n",
                                         DetectorName(detector), kBorders[b], 100 * share,
                                         static_cast<int>(head->person), width);
                        }
                    }
                }
                std::printf(" %2d / %2d  |", found, total);
            }
            std::printf(" %.0f\n", 1000 * seconds / runs);
        }
    }
    SmallestFaceTable();
}
