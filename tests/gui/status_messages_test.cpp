// The status bar's messages fit their field whatever the language and the window's
// width, never losing their verb: a file is named by its name, its path in the tooltip.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <wx/dcclient.h>
#include <wx/intl.h>

#include "gui_harness.h"
#include "image_panel.h"
#include "main_menus.h"
#include "document/save_job.h"
#include "saved_check.h"
#include "status_bar.h"
#include "veloram.h"

namespace {

std::string ShortMovie() {
    const std::string path = ScratchDir() + "/status bars.mp4";
    RunShell("test -f '" + path +
             "' || ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 0.4 "
             "-c:v libx264 -pix_fmt yuv420p '" +
             path + "'");
    return path;
}

wxString Shown(MainFrame* frame) {
    return frame->GetStatusBar()->GetStatusText(StatusBarView::MESSAGE);
}

// The message's width as the bar's font draws it, against the room its field gives
// text: the field less the margin the bar keeps on each side (and one pixel for GTK).
void ExpectFits(MainFrame* frame, const char* where) {
    wxStatusBar* bar = frame->GetStatusBar();
    wxRect field;
    ASSERT_TRUE(bar->GetFieldRect(StatusBarView::MESSAGE, field));
    wxClientDC dc(bar);
    dc.SetFont(bar->GetFont());
    const wxString text = Shown(frame);
    std::string fields;
    for (int f = 0; f < StatusBarView::FIELDS; ++f) {
        wxRect r;
        bar->GetFieldRect(f, r);
        fields +=
            std::to_string(r.width) + " [" + std::string(bar->GetStatusText(f).utf8_str()) + "] ";
    }
    EXPECT_LE(dc.GetTextExtent(text).x, field.width - 2 * 2 - 1)
        << where << ": \"" << text.utf8_str() << "\" in a field " << field.width << " px wide; "
        << fields << " bar " << bar->GetClientSize().x;
}

// The words of a message format around its "%s", the verb among them.
void ExpectWordsOf(const wxString& format, const wxString& shown, const char* where) {
    const wxString before = format.BeforeFirst('%');
    const wxString after = format.AfterFirst('%').Mid(1);
    EXPECT_TRUE(shown.StartsWith(before) && shown.EndsWith(after))
        << where << ": \"" << shown.utf8_str() << "\" lost words of \"" << format.utf8_str()
        << "\"";
}

// The bar as wide as a window of that width would make it. (The window itself keeps the
// size its content needs under Xvfb with no window manager.)
void ResizeTo(MainFrame* frame, int width) {
    wxStatusBar* bar = frame->GetStatusBar();
    bar->SetSize(width, bar->GetSize().y);
    Pump(50);
    ASSERT_EQ(bar->GetClientSize().x, width);
}

}  // namespace

TEST(StatusMessages, FitTheirFieldAndKeepTheirVerbInEnglishAndJapanese) {
    const std::string movie = ShortMovie();
    const std::string folder = ScratchDir() + "/a folder whose name is far too long for any bar";
    std::filesystem::create_directories(folder);
    for (const bool japanese : {false, true}) {
        const char* language = japanese ? "Japanese" : "English";
        std::unique_ptr<wxLocale> locale;
        if (japanese) {
            locale = std::make_unique<wxLocale>();
            ASSERT_TRUE(locale->Init(wxLANGUAGE_JAPANESE, wxLOCALE_LOAD_DEFAULT));
            ASSERT_TRUE(locale->AddCatalog("Veloram"));
        }
        std::filesystem::remove_all(DataHome());  // no offer to go on with the other's work
        MainFrame* frame = MakeMainFrame();
        ChooseMenuItem(*frame, ItemOf(CheckChoices(), CheckScope::Off));
        frame->OpenMovie(wxString::FromUTF8(movie));
        {
            ModalExpectations modals;
            modals.Expect({"the analysis's closing message",
                           [](const wxString&, const wxString&) { return true; },
                           wxID_OK,
                           {}});
            frame->SetRunning(true);
            const wxLongLong end = wxGetLocalTimeMillis() + 60000;
            while (frame->IsRunning() && wxGetLocalTimeMillis() < end) Pump(20);
            ASSERT_TRUE(frame->GetSession().View().Complete()) << language;
        }
        const wxString output = wxString::FromUTF8(folder + "/meeting in the trial room " +
                                                   (japanese ? "ja" : "en") + "-blurred.mp4");
        {
            ModalExpectations modals;
            modals.Expect({"the save's closing message",
                           [](const wxString&, const wxString&) { return true; },
                           wxID_OK,
                           {}});
            frame->SaveMovie(output);
        }
        Pump(100);
        auto* bar = dynamic_cast<MessageStatusBar*>(frame->GetStatusBar());
        ASSERT_NE(bar, nullptr);
        const wxString name = output.AfterLast('/');
        const wxString saved = _("Saved to %s");

        ResizeTo(frame, 1400);
        EXPECT_EQ(Shown(frame), wxString::Format(saved, name)) << language << ": its name only";
        EXPECT_EQ(bar->WholeMessage(), wxString::Format(saved, output));
        ExpectFits(frame, language);
        // The tooltip over the message tells it whole, the path included.
        wxRect field;
        bar->GetFieldRect(StatusBarView::MESSAGE, field);
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetPosition(field.GetPosition() + wxPoint(5, 5));
        motion.SetEventObject(bar);
        bar->ProcessWindowEvent(motion);
        EXPECT_EQ(bar->GetToolTipText(), wxString::Format(saved, output)) << language;

        // The narrowest window: the name is shortened, or other fields give way.
        ResizeTo(frame, 480);
        ExpectFits(frame, language);
        ExpectWordsOf(saved, Shown(frame), language);
        EXPECT_TRUE(Shown(frame).Contains(".mp4")) << Shown(frame).utf8_str();

        // A message about a part that may be shortened keeps its words whole.
        const wxString bare = _("A face left bare in the saved movie: %s");
        const wxString box = "1234, 567, 89 x 90 " + wxString('=', 60) + " 1234, 567, 89 x 90";
        const auto worded = [&bare](const wxString& part) { return wxString::Format(bare, part); };
        TellAbout(*frame, box, worded);
        ExpectFits(frame, language);
        ExpectWordsOf(bare, Shown(frame), language);
        EXPECT_EQ(bar->WholeMessage(), worded(box));

        // A text another unit writes into the frame's status text fits too, cut in its
        // middle, so that neither end is lost.
        frame->SetStatusText(worded(box));
        Pump(50);
        ExpectFits(frame, language);
        EXPECT_TRUE(Shown(frame).StartsWith(bare.Left(8))) << Shown(frame).utf8_str();
        EXPECT_TRUE(Shown(frame).EndsWith("89 x 90")) << Shown(frame).utf8_str();
        EXPECT_EQ(bar->WholeMessage(), worded(box));

        frame->Destroy();
        Pump(50);
    }
}

// The bar words a message again whenever it is redrawn (a wider window, an edit that
// rewrites another field), long after the save's result is gone: the check's figures
// must be the message's own.
TEST(StatusMessages, TheChecksFiguresOutliveTheSavesResult) {
    MainFrame* frame = MakeMainFrame();
    const wxString path = wxString::FromUTF8(ScratchDir() + "/checked-blurred.mp4");
    for (const int found : {0, 3}) {
        {
            SaveJobResult result;
            result.check = SaveCheck{};
            result.check->framesChecked = 42;
            result.check->seconds = 7;
            result.check->findings.resize(static_cast<std::size_t>(found));
            TellSaveJob(*frame, path, result);
            // Whatever the result held is written over once it is gone.
            result.check->framesChecked = -1;
            result.check->findings.assign(5, CheckFinding{});
        }
        ResizeTo(frame, 1300);
        ResizeTo(frame, 1400);
        const wxString expected =
            found == 0
                ? wxString::Format(_("Saved to %s; checked: no face found (%d frames in %.0f s)"),
                                   "checked-blurred.mp4", 42, 7.0)
                : wxString::Format(
                      _("Saved to %s; the check found %d faces left bare, %d of them likely "
                        "faces"),
                      "checked-blurred.mp4", found, 0);
        EXPECT_EQ(std::string(Shown(frame).utf8_str()), std::string(expected.utf8_str()));
    }
    frame->Destroy();
    Pump(50);
}

// The findings panel's text is wrapped where the language allows: Japanese has no
// spaces, and wxStaticText::Wrap left its one line cut after a few words.
TEST(WrapToWidth, BreaksAtSpacesAndBetweenJapaneseCharacters) {
    const auto tenPerCharacter = [](const wxString& text) {
        return static_cast<int>(text.length()) * 10;
    };
    const struct {
        const char* name;
        const char* text;
        const char* wrapped;
    } cases[] = {
        {"fits", "short line", "short line"},
        {"at spaces", "one two three four", "one two\nthree four"},
        {"a word wider than the line", "unbreakableword ab", "unbreakableword\nab"},
        {"Japanese", "枠を描いて保存し直してください", "枠を描いて保存し直し\nてください"},
        {"a line break kept", "one\ntwo", "one\ntwo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WrapToWidth(wxString::FromUTF8(c.text), 100, tenPerCharacter).utf8_string(),
                  c.wrapped);
    }
}
