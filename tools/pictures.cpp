// Draws the program's pictures: the start-up logo, the credits shown in About and the
// desktop icons.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// The start-up logo has no detection frame: before a movie is open, nothing on screen
// may look like a face the program found. The icon keeps it.
cv::Mat DrawLogo(bool detectionFrame) {
    const cv::Size size(640, 480);
    cv::Mat logo(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y) {
        // t runs from 0 in the top row to 1 in the bottom row, so the blue-green-red background
        // darkens from (70, 35, 30) to (30, 15, 15).
        const double t = static_cast<double>(y) / (size.height - 1);
        logo.row(y).setTo(cv::Scalar(70 - 40 * t, 35 - 20 * t, 30 - 15 * t));
    }

    // A face drawn plainly, then blurred past recognition: what the program does.
    const cv::Point centre(320, 190);
    // The face gets its own black layer, so that any pixel that isn't black marks the face's
    // outline.
    cv::Mat face = cv::Mat::zeros(size, CV_8UC3);
    cv::ellipse(face, centre, cv::Size(72, 92), 0, 0, 360, cv::Scalar(150, 185, 225), cv::FILLED,
                cv::LINE_AA);
    // Angles grow clockwise on screen because y points down: 180 to 360 draws the upper half as
    // hair, while 0 to 180 below draws the lower half as a smile.
    cv::ellipse(face, centre + cv::Point(0, -70), cv::Size(78, 40), 0, 180, 360,
                cv::Scalar(40, 50, 70), cv::FILLED, cv::LINE_AA);
    for (const int dx : {-28, 28})
        cv::circle(face, centre + cv::Point(dx, -10), 9, cv::Scalar(50, 40, 40), cv::FILLED,
                   cv::LINE_AA);
    cv::ellipse(face, centre + cv::Point(0, 40), cv::Size(26, 12), 0, 0, 180,
                cv::Scalar(70, 70, 160), 5, cv::LINE_AA);
    cv::Mat shape;
    // The outline must be taken before the next line blurs the face in place and spreads its
    // colour outwards.
    cv::cvtColor(face, shape, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(face, face, cv::Size(0, 0), 14);
    // The comparison turns the grey outline into a mask of 0 and 255, blurred with the same sigma
    // as the face so both spread equally.
    cv::GaussianBlur(shape > 0, shape, cv::Size(0, 0), 14);
    // A threshold of 40 out of 255 lets the patch reach about one sigma, 14 pixels, past a
    // straight edge, so the blurred rim shows instead of a sharp cut.
    face.copyTo(logo, shape > 40);

    if (detectionFrame) {
        // The detection frame the program draws around a face it tracks.
        const cv::Rect frame(centre.x - 105, centre.y - 125, 210, 250);
        const cv::Scalar accent(80, 200, 255);
        cv::rectangle(logo, frame, accent, 3, cv::LINE_AA);
        // The frame's corner is (215, 65), so the label's baseline starts at (221, 55), just above
        // the frame.
        cv::putText(logo, "ID:1", frame.tl() + cv::Point(6, -10), cv::FONT_HERSHEY_SIMPLEX, 0.7,
                    accent, 2, cv::LINE_AA);
    }

    const std::string name = "Veloram";
    const int font = cv::FONT_HERSHEY_TRIPLEX;
    int baseline = 0;
    const cv::Size text = cv::getTextSize(name, font, 2.4, 4, &baseline);
    // The origin is the left end of the baseline, so 420 is where the letters stand, not their
    // top.
    const cv::Point origin((size.width - text.width) / 2, 420);
    // The thicker dark copy goes first, shifted by 3 pixels, and becomes a shadow under the light
    // text.
    cv::putText(logo, name, origin + cv::Point(3, 3), font, 2.4, cv::Scalar(10, 5, 5), 6,
                cv::LINE_AA);
    cv::putText(logo, name, origin, font, 2.4, cv::Scalar(245, 240, 235), 4, cv::LINE_AA);
    return logo;
}

// Light text with a dark outline, so it reads over any background.
cv::Mat DrawCredits() {
    struct Line {
        std::string text;
        double scale;
    };
    const std::vector<Line> lines = {
        {"Veloram " VELORAM_VERSION, 1.5},         {"Hides faces in movies", 0.9},        {"", 0.9},
        {"Face detection: SSD ResNet-10", 0.75},   {"(OpenCV dnn samples, BSD-3)", 0.75}, {"", 0.9},
        {"Built with wxWidgets, OpenCV,", 0.75},   {"FFmpeg, minizip, zlib", 0.75},       {"", 0.9},
        {"(c) 2026 the Veloram developers", 0.75},
    };
    const cv::Size size(560, 700);
    cv::Mat credits = cv::Mat::zeros(size, CV_8UC4);  // fully transparent
    const int font = cv::FONT_HERSHEY_DUPLEX;
    const int lineHeight = 56;
    // Centres the block of lines. With ten lines this is (700 - 560) / 2 + 56 = 126; the extra
    // line height is there because putText places the baseline, not the top. Adding or removing a
    // line keeps the block centred.
    int y = (size.height - lineHeight * static_cast<int>(lines.size())) / 2 + lineHeight;
    for (const Line& line : lines) {
        const int thickness = line.scale > 1 ? 2 : 1;
        int baseline = 0;
        const cv::Size text = cv::getTextSize(line.text, font, line.scale, thickness, &baseline);
        const cv::Point origin((size.width - text.width) / 2, y);
        // The fourth colour value is alpha: 255 makes the text opaque on the transparent canvas.
        // The 4 extra units of thickness leave about 2 pixels of outline on each side, so this
        // pass must come before the light one.
        cv::putText(credits, line.text, origin, font, line.scale, cv::Scalar(30, 20, 20, 255),
                    thickness + 4, cv::LINE_AA);
        cv::putText(credits, line.text, origin, font, line.scale, cv::Scalar(250, 245, 240, 255),
                    thickness, cv::LINE_AA);
        // Empty entries draw nothing but still move down a full line, which makes the gaps between
        // groups.
        y += lineHeight;
    }
    return credits;
}

// The desktop icon: the logo's blurred face in its detection frame on a rounded
// square, drawn large and scaled down so every size comes from the same picture.
cv::Mat DrawIcon() {
    const int side = 512;
    const cv::Mat logo = DrawLogo(true);
    // The logo's face and frame, square, without its name.
    const cv::Rect square(150, 15, 340, 340);
    cv::Mat picture;
    // Enlarges the crop about 1.5 times, from 340 to 512 pixels. The crop's position follows the
    // face centre and frame in DrawLogo, so moving those means moving it too.
    cv::resize(logo(square), picture, cv::Size(side, side), 0, 0, cv::INTER_CUBIC);
    cv::Mat shape = cv::Mat::zeros(side, side, CV_8UC1);
    // For a side of 512 the radius is 85 and the inset 16, so the body covers pixels 16 to 495
    // both ways.
    const int radius = side / 6;
    const int inset = side / 32;
    const cv::Rect body(inset, inset, side - 2 * inset, side - 2 * inset);
    // The two rectangles form a cross that leaves the four corner squares empty; the circles below
    // round them off.
    cv::rectangle(shape, cv::Rect(body.x + radius, body.y, body.width - 2 * radius, body.height),
                  255, cv::FILLED);
    cv::rectangle(shape, cv::Rect(body.x, body.y + radius, body.width, body.height - 2 * radius),
                  255, cv::FILLED);
    // br() lies one past the last pixel, hence the extra 1: the right-hand centre is 496 - 85 - 1
    // = 410, and its circle ends at 495, the body's last column.
    for (const cv::Point corner : {cv::Point(body.x + radius, body.y + radius),
                                   cv::Point(body.br().x - radius - 1, body.y + radius),
                                   cv::Point(body.x + radius, body.br().y - radius - 1),
                                   cv::Point(body.br().x - radius - 1, body.br().y - radius - 1)})
        cv::circle(shape, corner, radius, 255, cv::FILLED, cv::LINE_AA);
    std::vector<cv::Mat> channels;
    cv::split(picture, channels);
    // The mask goes last, after blue, green and red, and so becomes the alpha channel that makes
    // the area outside the rounded square transparent.
    channels.push_back(shape);
    cv::Mat icon;
    cv::merge(channels, icon);
    return icon;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <out_dir> [<icons_dir> <size>...]\n", argv[0]);
        return 2;
    }
    // Pictures are gathered first and written at the end, so a bad icon size stops the run before
    // any file is touched.
    std::vector<std::pair<std::filesystem::path, cv::Mat>> pictures = {
        {std::filesystem::path(argv[1]) / "veloram_logo.png", DrawLogo(false)},
        {std::filesystem::path(argv[1]) / "copyrights.png", DrawCredits()},
    };
    if (argc > 2) {
        // In the hicolor theme's layout: <size>x<size>/veloram.png.
        const cv::Mat icon = DrawIcon();
        for (int i = 3; i < argc; ++i) {
            // atoi gives 0 for text that doesn't start with a number, which the range check then
            // rejects.
            const int size = std::atoi(argv[i]);
            if (size < 1 || size > 1024) {
                std::fprintf(stderr, "veloram_pictures: bad icon size '%s'\n", argv[i]);
                return 2;
            }
            cv::Mat scaled;
            // INTER_AREA averages the source pixels when shrinking, which keeps small icons
            // smooth.
            cv::resize(icon, scaled, cv::Size(size, size), 0, 0, cv::INTER_AREA);
            const std::string name = std::to_string(size) + "x" + std::to_string(size);
            pictures.emplace_back(std::filesystem::path(argv[2]) / name / "veloram.png", scaled);
        }
    }
    for (const auto& [path, picture] : pictures) {
        // The error code overload doesn't throw on a failed mkdir; a directory that couldn't be
        // made shows up as a failed write just below.
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        // The first failure ends the run, and pictures already written stay on disk.
        if (!cv::imwrite(path.string(), picture)) {
            std::fprintf(stderr, "veloram_pictures: cannot write '%s'\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
