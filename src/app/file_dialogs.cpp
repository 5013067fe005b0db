/*
 * Builds the texts and runs the modal dialogs through which the user picks files and confirms a
 * quit or a new analysis. The functions keep no state and open or write no file themselves: a
 * caller gets a path or a yes/no and acts on it. A cancelled file dialog gives an empty string, so
 * callers must test for that before using the path. Paths passed as std::string are read as UTF-8.
 */
#include "file_dialogs.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "projects.h"

wxString MovieFileFilter() {
    static const char* const extensions[] = {"mp4",  "m4v", "mov",  "mkv", "webm",
                                             "avi",  "mpg", "mpeg", "ts",  "mts",
                                             "m2ts", "3gp", "wmv",  "flv", "ogv"};
    // GTK matches patterns case-sensitively, and cameras write MOV and MP4.
    wxString patterns;
    for (const char* extension : extensions) {
        const wxString lower(extension);
        patterns += "*." + lower + ";*." + lower.Upper() + ";";
    }
    // Each pass adds a pair such as "*.mp4;*.MP4;", so the last one leaves a semicolon that must
    // go before the "|".
    patterns.RemoveLast();
    // Descriptions and patterns alternate between the bars, so ProjectFileFilter() has to supply
    // whole pairs or the entries after it shift.
    return _("Movies") + "|" + patterns + "|" + ProjectFileFilter() + "|" + _("All files") + "|*";
}

wxString OpenStartFolder(const wxString& lastUsed) {
    // The remembered folder may have been deleted or unmounted since, so it is checked at each
    // call.
    if (!lastUsed.empty() && wxDirExists(lastUsed)) {
        return lastUsed;
    }
    const wxString videos = wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Videos);
    if (!videos.empty() && wxDirExists(videos)) {
        return videos;
    }
    return wxGetHomeDir();
}

// The label must hold its shortcut after a tab: "&Open\tCtrl+O" under "&File" gives "File › Open"
// and "Ctrl+O". Without a tab the brackets would be empty.
wxString StartHint(const wxString& menuTitle, const wxString& itemLabel) {
    const wxString item = wxStripMenuCodes(menuTitle, wxStrip_Menu) + wxString::FromUTF8(" › ") +
                          wxStripMenuCodes(itemLabel, wxStrip_Menu);
    return wxString::Format(_("Open a movie with %s (%s)"), item, itemLabel.AfterFirst('\t'));
}

wxString FormatTitleReadout(const wxPoint& pixel, const wxSize& picture) {
    return wxString::Format(_("(%d,%d)/(%d,%d)"), pixel.x, pixel.y, picture.GetWidth(),
                            picture.GetHeight());
}

wxString AskMovieOutput(wxWindow* parent, const std::string& proposed) {
    const wxFileName name(wxString::FromUTF8(proposed));
    wxFileDialog dialog(parent, _("Save Movie File"), name.GetPath(), name.GetFullName(),
                        _("Movie file (*.mp4)|*.mp4"), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    return dialog.ShowModal() == wxID_CANCEL ? wxString() : dialog.GetPath();
}

wxString AskProjectPath(wxWindow* parent, const std::string& moviePath) {
    const wxFileName movie(wxString::FromUTF8(moviePath));
    // GetName() drops only the last extension: "trip.old.mp4" proposes "trip.old.veloram".
    wxFileDialog dialog(parent, _("Save Project"), movie.GetPath(), movie.GetName() + ".veloram",
                        ProjectFileFilter(), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    return dialog.ShowModal() == wxID_CANCEL ? wxString() : dialog.GetPath();
}

wxString AskMovieToOpen(wxWindow* parent, const wxString& lastUsed) {
    wxFileDialog dialog(parent, wxEmptyString, OpenStartFolder(lastUsed), wxEmptyString,
                        MovieFileFilter(), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return dialog.ShowModal() == wxID_CANCEL ? wxString() : dialog.GetPath();
}

bool AskToAnalyseAgain(wxWindow* parent, const wxString& choices) {
    wxMessageDialog question(
        parent,
        wxString::Format(_("Analyse the movie again from its first frame with %s?\n"
                           "The faces found so far, and what you chose for them, are replaced. "
                           "Keep the Tracks leaves them as they are, and the new choice waits "
                           "for the next analysis."),
                         choices),
        _("Analyse Again"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    // Only the wording changes; the buttons still return the yes and no IDs. No is the default, so
    // Return keeps the tracks.
    question.SetYesNoLabels(_("Analyse Again"), _("Keep the Tracks"));
    return question.ShowModal() == wxID_YES;
}

bool AskToQuit(bool unsavedResults) {
    const wxString question =
        unsavedResults ? _("Quit without saving the blurred movie?") : _("Quit Veloram?");
    // wxMessageBox returns wxYES, not the wxID_YES that ShowModal gives above; the two constants
    // differ.
    return wxMessageBox(question, _("Confirmation"), wxYES_NO | wxNO_DEFAULT) == wxYES;
}
