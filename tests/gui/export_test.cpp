// File > Save: the exported movie has the chosen faces blurred, every frame, the
// source's rate and size, and the source's sound from time zero.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "save/blur_mask.h"
#include "faces_panel.h"
#include "gui_harness.h"
#include "image_panel.h"
#include "key_presser.h"
#include "picture_checks.h"
#include "shell_command.h"
#include "tmpdir_setting.h"
#include "save/redaction_report.h"
#include "veloram.h"

namespace {

// key=value facts that ffprobe reports about one stream ("v:0" or "a:0") of a movie.
std::map<std::string, std::string> Probe(const std::string& path, const std::string& stream) {
    std::map<std::string, std::string> facts;
    std::istringstream lines(Capture(
        "ffprobe -v error -count_frames -select_streams " + stream +
        " -show_entries stream=codec_type,nb_read_frames,r_frame_rate,width,height,start_time,"
        "duration:format=format_name -of default=nw=1 '" +
        path + "'"));
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) {
            facts[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return facts;
}

double AudioSeconds(const std::string& path) {
    // Summed packet durations: AVI gives no stream duration.
    const std::string out = Capture(
        "ffprobe -v error -select_streams a:0 -show_entries "
        "packet=duration_time -of csv=p=0 '" +
        path + "'");
    std::istringstream lines(out);
    double total = 0;
    for (std::string line; std::getline(lines, line);) {
        total += std::atof(line.c_str());
    }
    return total;
}

// Two astronaut faces over a detailed moving background, with a tone.
std::string TwoFaceMovie(int fps) {
    const std::string path = ScratchDir() + "/two faces " + std::to_string(fps) + ".mp4";
    RunShell("test -f '" + path +
             "' || ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=" +
             std::to_string(fps) + " -loop 1 -i '" + FixturePath("astronaut.png") +
             "' -f lavfi -i sine=frequency=440:sample_rate=44100 -filter_complex "
             "\"[1]scale=200:200,split[f1][f2];[0][f1]overlay=x='20+t*30':y=60[b];"
             "[b][f2]overlay=x=420:y=120[v]\" -map '[v]' -map 2:a -t 2 -c:v libx264 "
             "-pix_fmt yuv420p -c:a aac -b:a 96k '" +
             path + "'");
    return path;
}

// $TMPDIR pointed at a fresh folder while it lives, so a test sees what a save leaves.
class TemporaryFolderForSaves {
public:
    TemporaryFolderForSaves()
        : m_path(ScratchDir() + "/tmp-" + std::to_string(++s_count)), m_setting(m_path) {
        std::filesystem::create_directories(m_path);
    }
    bool Empty() const { return std::filesystem::is_empty(m_path); }

private:
    static inline int s_count = 0;
    std::string m_path;
    TmpDirSetting m_setting;
};

struct ExportTest : MainWindowTest {
    void Analyse(const std::string& movie) {
        ModalExpectations modals;
        modals.ExpectMessage("Finish the process");
        frame->OpenMovie(wxString::FromUTF8(movie));
        while (!analysis().Complete()) {
            frame->StepAnalysis();
        }
    }
    // Saves to output; a save that fails before its preview ends names error alone.
    void Save(const std::string& output, const std::string& error = "", bool previewed = true) {
        ModalExpectations modals;
        if (previewed) {
            modals.ExpectMessage("Finish the pre-process and will save movie to HDD");
        }
        if (!error.empty()) {
            modals.ExpectMessage(error);
        }
        frame->SaveMovie(wxString::FromUTF8(output));
    }
    // The status bar's message whole, as its tooltip tells it.
    wxString Status() const {
        return dynamic_cast<MessageStatusBar&>(*frame->GetStatusBar()).WholeMessage();
    }
};

// Per track, in how many of its frames the output's face region looks like the blurred
// source rather than the source. Frames where the blur hardly changes the region (a
// flat patch) cannot tell the two apart and are left out.
struct BlurCount {
    int frames = 0;
    int blurred = 0;
};

double MeanDifference(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    return cv::mean(cv::mean(difference))[0];
}

std::map<int, BlurCount> MeasureBlur(const std::string& source, const std::string& output,
                                     const std::map<int, Centroid>& tracks, double* outsideRatio) {
    cv::VideoCapture in(source, cv::CAP_FFMPEG);
    cv::VideoCapture out(output, cv::CAP_FFMPEG);
    std::map<int, BlurCount> counts;
    double detailIn = 0;
    double detailOut = 0;
    cv::Mat a;
    cv::Mat b;
    for (int i = 0; in.read(a) && out.read(b); ++i) {
        for (const auto& [id, track] : tracks) {
            const auto entry = track.Faces().find(i);
            if (entry == track.Faces().end()) {
                continue;
            }
            const cv::Rect r = entry->second.rect & cv::Rect(0, 0, a.cols, a.rows);
            cv::Mat source = a(r).clone();
            cv::Mat blurred = source.clone();
            DoBlur(source, blurred);
            if (MeanDifference(blurred, source) < 1.5) {
                continue;
            }
            counts[id].frames += 1;
            counts[id].blurred += MeanDifference(b(r), blurred) < MeanDifference(b(r), source);
        }
        // Detail away from every face: a strip along the top.
        const cv::Rect strip(0, 0, a.cols, 50);
        detailIn += Detail(a(strip));
        detailOut += Detail(b(strip));
    }
    *outsideRatio = detailOut / detailIn;
    return counts;
}

// A frame rate as ffprobe prints it ("24000/1001") in frames per second.
double Rate(const std::string& fraction) {
    const auto slash = fraction.find('/');
    return std::atof(fraction.substr(0, slash).c_str()) /
           std::atof(fraction.substr(slash + 1).c_str());
}

TEST_F(ExportTest, MaskedFacesAreBlurredAndTheSoundKept) {
    for (const int fps : {25, 30}) {
        SCOPED_TRACE(fps);
        const std::string movie = TwoFaceMovie(fps);
        Analyse(movie);
        const auto& tracks = analysis().Tracks();
        ASSERT_GE(tracks.size(), 2u);
        // The user unmasks the face on the right.
        int unmasked = -1;
        for (const auto& [id, track] : tracks) {
            if (track.Box().x > 380 && unmasked < 0) {
                tracker().SetMasked(id, false);
                unmasked = id;
            }
        }
        ASSERT_GE(unmasked, 0);
        const std::string output = ScratchDir() + "/masked " + std::to_string(fps) + ".mp4";
        // Option > Write Redaction Report, on at start, unticked for the second movie.
        const bool report = fps == 25;
        if (!report) ChooseMenuItem(*frame, ID_MENU_OPTION_REPORT);
        Save(output);
        EXPECT_EQ(std::filesystem::exists(ReportPathFor(output)), report);

        const auto video = Probe(output, "v:0");
        EXPECT_NE(video.at("format_name").find("mov"), std::string::npos);
        EXPECT_EQ(video.at("nb_read_frames"), std::to_string(analysis().FrameIndex()));
        EXPECT_EQ(video.at("r_frame_rate"), std::to_string(fps) + "/1");
        EXPECT_EQ(video.at("width"), "640");
        EXPECT_EQ(video.at("height"), "360");
        const auto audio = Probe(output, "a:0");
        ASSERT_EQ(audio.count("codec_type"), 1u) << "no sound in the output";
        EXPECT_NEAR(std::atof(audio.at("start_time").c_str()), 0.0, 1e-3);
        EXPECT_NEAR(AudioSeconds(output), AudioSeconds(movie), 0.05);

        double outside = 0;
        const auto blur = MeasureBlur(movie, output, tracks, &outside);
        for (const auto& [id, count] : blur) {
            std::printf("%d fps, track %d (%s): blurred in %d of %d frames\n", fps, id,
                        id == unmasked ? "unmasked" : "masked", count.blurred, count.frames);
            if (id == unmasked) {
                EXPECT_EQ(count.blurred, 0);
            } else {
                EXPECT_EQ(count.blurred, count.frames);
            }
        }
        std::printf("%d fps: detail away from faces kept at %.0f %%\n", fps, 100 * outside);
        EXPECT_GT(outside, 0.7);
    }
}

// Unticking Blur in the faces list, or ticking Set aside, leaves that face as it was
// in the saved movie, as the clicks on the picture do.
TEST_F(ExportTest, TheFacesListDecidesWhatIsBlurred) {
    const std::string movie = TwoFaceMovie(25);
    Analyse(movie);
    frame->GetMenuBar()->Check(ID_MENU_OPTION_PREVIEW_SPEED, false);
    const auto& tracks = analysis().Tracks();
    int right = -1;
    for (const auto& [id, track] : tracks) {
        if (track.Box().x > 380 && right < 0) {
            right = id;
        }
    }
    ASSERT_GE(right, 0);
    wxDataViewModel* list = frame->Faces()->List()->GetModel();
    const wxDataViewItem row = frame->Faces()->ItemOf(right);
    ASSERT_TRUE(row.IsOk());
    const struct {
        const char* what;
        unsigned column;
        bool ticked;
    } choices[] = {{"Blur unticked", kFaceBlur, false}, {"Set aside ticked", kFaceSetAside, true}};
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.what);
        // What the toolkit does when a person clicks the check box.
        ASSERT_TRUE(list->ChangeValue(wxVariant(choice.ticked), row, choice.column));
        Pump(50);
        const std::string output = ScratchDir() + "/" + choice.what + ".mp4";
        Save(output);
        double outside = 0;
        for (const auto& [id, count] : MeasureBlur(movie, output, tracks, &outside)) {
            std::printf("%s: track %d blurred in %d of %d frames\n", choice.what, id, count.blurred,
                        count.frames);
            EXPECT_EQ(count.blurred, id == right ? 0 : count.frames) << id;
        }
        ASSERT_TRUE(list->ChangeValue(wxVariant(!choice.ticked), row, choice.column));
        Pump(50);
        EXPECT_TRUE(tracks.at(right).Masked() && !tracks.at(right).IsSetAside())
            << "back as it was";
    }
}

TEST_F(ExportTest, MegamindKeepsItsSoundAndEveryFrame) {
    const std::string movie = FixturePath("Megamind.avi");
    Analyse(movie);
    const std::string output = ScratchDir() + "/megamind.mp4";
    Save(output);
    const auto video = Probe(output, "v:0");
    EXPECT_EQ(video.at("nb_read_frames"), "270");
    EXPECT_NEAR(Rate(video.at("r_frame_rate")), 24000.0 / 1001.0, 1e-3);
    EXPECT_EQ(video.at("width"), "720");
    EXPECT_EQ(video.at("height"), "528");
    const auto audio = Probe(output, "a:0");
    ASSERT_EQ(audio.count("codec_type"), 1u);
    // The clip was cut from a longer film: its first AC-3 packet is the tail of a frame.
    // The sound starts with the first whole frame, one frame after the picture, as in
    // the source.
    EXPECT_NEAR(std::atof(audio.at("start_time").c_str()), 1536.0 / 48000, 1e-3);
    EXPECT_NEAR(AudioSeconds(output), AudioSeconds(movie), 0.1);
    double outside = 0;
    for (const auto& [id, count] : MeasureBlur(movie, output, tracker().Tracks(), &outside)) {
        std::printf("Megamind track %d: blurred in %d of %d frames\n", id, count.blurred,
                    count.frames);
        EXPECT_EQ(count.blurred, count.frames);
    }
}

TEST_F(ExportTest, StreamsThatCannotBeKeptAreNamedAfterTheSave) {
    // A second picture, which QuickTime's copy cannot take along.
    const std::string movie = ScratchDir() + "/two pictures.mkv";
    RunShell("ffmpeg -v error -y -i '" + TwoFaceMovie(25) +
             "' -f lavfi -i testsrc=size=160x120:rate=25:duration=2 -map 0:v -map 0:a -map 1:v "
             "-c copy -c:v:1 mpeg4 -metadata:s:v:1 language=ger '" +
             movie + "'");
    Analyse(movie);
    const std::string output = ScratchDir() + "/one picture.mov";
    {
        ModalExpectations modals;
        modals.ExpectMessage("Finish the pre-process and will save movie to HDD");
        modals.ExpectMessage("Stream 2: picture (mpeg4, language ger)");
        frame->SaveMovie(wxString::FromUTF8(output));
        EXPECT_TRUE(modals.AllMet());
    }
    EXPECT_EQ(Probe(output, "v:0").at("nb_read_frames"), "50");
    EXPECT_EQ(Probe(output, "a:0").count("codec_type"), 1u);
    EXPECT_EQ(Probe(output, "v:1").count("codec_type"), 0u);
}

TEST_F(ExportTest, SavingOntoTheOpenedMovieKeepsAMovieWithSound) {
    const std::string movie = ScratchDir() + "/own.mp4";
    RunShell("cp '" + TwoFaceMovie(25) + "' '" + movie + "'");
    Analyse(movie);
    Save(movie);
    const auto video = Probe(movie, "v:0");
    EXPECT_EQ(video.at("nb_read_frames"), "50");
    const auto audio = Probe(movie, "a:0");
    ASSERT_EQ(audio.count("codec_type"), 1u);
    EXPECT_NEAR(AudioSeconds(movie), 2.0, 0.1);
}

TEST_F(ExportTest, UnwritableFolderReportsAndChangesNothing) {
    Analyse(TwoFaceMovie(25));
    const std::string output = ScratchDir() + "/no such folder/out.mp4";
    Save(output, "The movie was not saved");
    EXPECT_NE(access((ScratchDir() + "/no such folder").c_str(), F_OK), 0);
}

TEST_F(ExportTest, ExistingOutputSurvivesAFailedRemux) {
    const std::string movie = ScratchDir() + "/vanishing.mp4";
    RunShell("cp '" + TwoFaceMovie(25) + "' '" + movie + "'");
    Analyse(movie);
    const std::string output = ScratchDir() + "/precious.mp4";
    { std::ofstream(output) << "an earlier export"; }
    // The source disappears before it can be read again: no frame of it can be blurred
    // by its index, so nothing is written.
    RunShell("rm '" + movie + "'");
    Save(output, "The movie was not saved", false);
    std::ifstream kept(output);
    std::string content((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "an earlier export");
    EXPECT_EQ(Capture("ls '" + ScratchDir() + "' | grep -c 'precious.mp4.part' || true"), "0\n");
}

TEST_F(ExportTest, SaveSaysWhereItSavedPacedOrNot) {
    const std::string movie = TwoFaceMovie(25);
    Analyse(movie);
    EXPECT_TRUE(frame->PreviewAtMovieSpeed()) << "the preview is paced unless the user says not";
    for (const bool paced : {true, false}) {
        SCOPED_TRACE(paced ? "paced" : "as fast as it goes");
        frame->GetMenuBar()->Check(ID_MENU_OPTION_PREVIEW_SPEED, paced);
        const std::string output = ScratchDir() + (paced ? "/paced.mp4" : "/unpaced.mp4");
        const TemporaryFolderForSaves temporary;
        Save(output);
        EXPECT_EQ(Status(), wxString::Format("Saved to %s", wxString::FromUTF8(output)));
        EXPECT_EQ(Field(StatusBarView::MESSAGE),
                  paced ? "Saved to paced.mp4" : "Saved to unpaced.mp4")
            << "the file by its name";
        EXPECT_EQ(Probe(output, "v:0").at("nb_read_frames"), "50");
        EXPECT_TRUE(temporary.Empty());
    }
}

TEST_F(ExportTest, EscapeStopsTheSaveAndLeavesTheEarlierFileAsItWas) {
    const std::string movie = TwoFaceMovie(25);
    Analyse(movie);
    const std::string folder = ScratchDir() + "/escape";
    std::filesystem::create_directories(folder);
    const std::string output = folder + "/precious.mp4";
    const std::string earlier = "an earlier export, \x01\x02 byte for byte";
    { std::ofstream(output, std::ios::binary) << earlier; }
    const TemporaryFolderForSaves temporary;
    std::vector<std::string> titles;
    {
        ModalExpectations modals;  // none: a stopped save asks and reports nothing in a box
        // Escape once the preview shows its progress, as a person watching it would.
        KeyPresser escape("^Preview: ", "Escape");
        frame->SaveMovie(wxString::FromUTF8(output));
        titles = escape.Titles();
    }
    ASSERT_FALSE(titles.empty()) << "the preview never showed its progress";
    EXPECT_NE(titles.front().find(" of 50 frames, "), std::string::npos) << titles.front();
    EXPECT_NE(titles.front().find(" s left (Escape cancels)"), std::string::npos) << titles.front();
    std::ifstream kept(output, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()),
              earlier);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"precious.mp4"}) << "a partial file was left";
    EXPECT_TRUE(temporary.Empty());
    EXPECT_EQ(Status(), "The save was cancelled; nothing was written.");
}

}  // namespace
