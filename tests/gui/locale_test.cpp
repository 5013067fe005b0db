// With a Japanese user, every translated text of the main window is Japanese.
#include <gtest/gtest.h>
#include <wx/intl.h>

#include "gui_harness.h"
#include "image_panel.h"
#include "main_menus.h"
#include "save/output_name.h"
#include "save_preview.h"
#include "veloram.h"

TEST(Japanese, MenusAndMessagesComeFromTheCatalog) {
    wxLocale japanese;
    ASSERT_TRUE(japanese.Init(wxLANGUAGE_JAPANESE, wxLOCALE_LOAD_DEFAULT))
        << "the ja_JP.UTF-8 locale is missing (scripts/setup.sh generates it)";
    ASSERT_TRUE(japanese.AddCatalog("Veloram"));

    MainFrame* frame = MakeMainFrame();
    const wxString labels[] = {
        frame->GetMenuBar()->GetMenuLabelText(0),
        frame->GetMenuBar()->GetMenuLabelText(1),
        frame->GetMenuBar()->FindItem(ID_MENU_FILE_OPEN)->GetItemLabelText(),
        frame->GetMenuBar()->FindItem(ID_MENU_FILE_SAVE)->GetItemLabelText(),
        frame->GetMenuBar()->FindItem(wxID_EXIT)->GetItemLabelText(),
        frame->GetMenuBar()->FindItem(ID_MENU_OPTION_HALT)->GetItemLabelText(),
        frame->GetMenuBar()->FindItem(wxID_ABOUT)->GetItemLabelText(),
    };
    for (const wxString& label : labels) {
        EXPECT_FALSE(label.IsAscii()) << "untranslated: " << label.utf8_str();
    }
    // The toolkit's own texts, as the check's progress box shows them, come from its
    // catalog (wx3.2-i18n).
    for (const char* own : {"Elapsed time:", "Remaining time:", "Cancel"}) {
        EXPECT_FALSE(wxGetTranslation(own).IsAscii()) << "untranslated: " << own;
    }
    {
        ModalExpectations modals;
        modals.Expect({"Japanese quit question",
                       [](const wxString& message, const wxString& title) {
                           return !message.IsAscii() && !title.IsAscii();
                       },
                       wxID_NO,
                       {}});
        wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
        frame->ProcessWindowEvent(quit);
    }
    {
        ModalExpectations modals;
        modals.Expect({"Japanese end message",
                       [](const wxString& message, const wxString&) { return !message.IsAscii(); },
                       wxID_OK,
                       {}});
        frame->SetRunning(true);  // Space before any movie: the run ends at once
        Pump(300);
    }
    {
        // File > Save proposes the name veloram-batch writes, whatever the language.
        const std::string movie = ScratchDir() + "/locale name.mp4";
        RunShell("test -f '" + movie +
                 "' || ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 0.4 "
                 "-c:v libx264 -pix_fmt yuv420p '" +
                 movie + "'");
        frame->EditSession().Open(movie);
        ModalExpectations modals;
        modals.ExpectFileDialog("", [&movie](wxFileDialog* dialog) {
            EXPECT_EQ(dialog->GetFilename(), "locale name-blurred.mp4");
            EXPECT_EQ(Utf8(dialog->GetDirectory() + "/" + dialog->GetFilename()),
                      OutputPathFor(movie, ""));
        });
        wxCommandEvent save(wxEVT_MENU, ID_MENU_FILE_SAVE);
        frame->ProcessWindowEvent(save);
        EXPECT_TRUE(modals.AllMet());
    }
    {
        // After an edit, the Edit menu names it in Japanese, the verbs included.
        wxCommandEvent wide(wxEVT_MENU, ItemOf(MarginChoices(), BlurMargin::Wide));
        frame->ProcessWindowEvent(wide);
        Pump(50);
        const wxString undo = frame->GetMenuBar()->FindItem(wxID_UNDO)->GetItemLabelText();
        EXPECT_TRUE(undo.StartsWith(wxString::FromUTF8("元に戻す(U): "))) << undo.utf8_str();
        wxCommandEvent undoEdit(wxEVT_MENU, wxID_UNDO);
        frame->ProcessWindowEvent(undoEdit);
        Pump(50);
        const wxString redo = frame->GetMenuBar()->FindItem(wxID_REDO)->GetItemLabelText();
        EXPECT_TRUE(redo.StartsWith(wxString::FromUTF8("やり直す(R): "))) << redo.utf8_str();
    }
    // The Space key still works: its catalog entry is a single space.
    EXPECT_EQ(wxGetTranslation(" "), " ");
    frame->Destroy();
    Pump(50);
}
