// The main window: menus, the idle-driven analysis loop (when it runs, when it pauses)
// and the About screen.
#pragma once

#include <wx/wx.h>

#include "run_clock.h"

class FacesPanel;
class ImagePanel;

enum {
    ID_MENU_FILE_OPEN = 1000,
    ID_MENU_FILE_SAVE = 1001,
    ID_MENU_OPTION_HALT = 1002,
    ID_MENU_OPTION_MARGIN_NONE = 1003,
    ID_MENU_OPTION_MARGIN_NORMAL = 1004,
    ID_MENU_OPTION_MARGIN_WIDE = 1005,
    ID_MENU_OPTION_PREVIEW_SPEED = 1006,
    ID_MENU_VIEW_FACES = 1007,
    // Option > Smallest Face, finest first; the last finds large faces only.
    ID_MENU_OPTION_FACE_16 = 1008,
    ID_MENU_OPTION_FACE_DEFAULT = 1009,
    ID_MENU_OPTION_FACE_32 = 1010,
    ID_MENU_OPTION_FACE_48 = 1011,
    ID_MENU_OPTION_FACE_LARGE = 1012,
};

class MainFrame : public wxFrame {
public:
    MainFrame(wxWindow* parent, int id, const wxString& title, const wxPoint& pos,
              const wxSize& size, long style);
    ~MainFrame() override;

    virtual void OnIdle(wxIdleEvent& event);
    virtual void OnMenuFileOpen(wxCommandEvent& event);
    virtual void OnMenuFileSave(wxCommandEvent& event);
    virtual void OnMenuQuit(wxCommandEvent& event);
    virtual void OnMenuOptionHalt(wxCommandEvent& event);
    void OnMenuOptionMargin(wxCommandEvent& event);
    // Option > Smallest Face: the scale plan of the next analysis; a movie whose analysis
    // is under way starts it again with the new plan.
    void OnMenuOptionSmallestFace(wxCommandEvent& event);
    // View > Faces: shows or hides the faces list; the window grows or shrinks with it.
    void OnMenuViewFaces(wxCommandEvent& event);
    virtual void OnAbout(wxCommandEvent& event);
    // Space in the panel: runs the analysis, or pauses it after the frame under way.
    void OnToggleRun(wxCommandEvent& event);
    // What the panel's analysis step did: pauses the run where the user asked for it
    // or where it failed, and tells the user how the analysis ended.
    void OnAnalysisStep(wxCommandEvent& event);
    // A click on the picture: the faces list shows the choices it changed.
    void OnTrackChoice(wxCommandEvent& event);

    void SetProcessComplete(bool complete);
    // Opens and starts analysing a movie, as File > Open does once a file is chosen.
    void OpenMovie(const wxString& path);
    // True while an analysis has results that no save has written yet.
    bool HasUnsavedResults() const;
    // Saves the blurred movie to path, as File > Save does once a name is chosen; the
    // status bar says how it ended.
    void SaveMovie(const wxString& path);
    // Whether File > Save shows its preview at the movie's own speed (the option).
    bool PreviewAtMovieSpeed() const;

    wxMenuBar* m_menuBar = nullptr;
    wxMenu* m_fileMenu = nullptr;
    wxMenu* m_optionMenu = nullptr;
    wxMenu* m_viewMenu = nullptr;
    bool m_processLoop = false;
    bool m_stopAtNewDetect = false;
    ImagePanel* m_imagePanel = nullptr;
    FacesPanel* m_facesPanel = nullptr;  // beside the picture
    wxString m_filePath;
    wxString m_lastOpenFolder;  // where the next Open starts, in this run
    bool m_resultsSaved = false;

    // The status bar's fields, left to right.
    enum StatusField {
        STATUS_STATE,  // Running / Paused / Finished, or how a save ended
        STATUS_FRAME,  // frame n of N
        STATUS_TIME,   // the frame's time in the movie
        STATUS_SPEED,  // frames a second and time left, while running
        STATUS_FACES,  // faces in this frame
        STATUS_BLUR,   // tracks to be blurred
        STATUS_FIELDS
    };
    // Brings every field up to date with the run; cheap when nothing changed.
    void UpdateStatus();

private:
    // Stops the run, enables Save and shows the message (an error box when failed).
    void EndRun(const wxString& message, bool failed);
    void OnClose(wxCloseEvent& event);
    // Asks before results that were not saved are thrown away; true to go on.
    bool ConfirmQuit();
    // Tells the panel how large the picture may be shown: the display's work area less
    // the rest of the window (menus, status bar, border, side panels).
    void GiveThePictureItsRoom();
    // Moves the window back inside the work area of its display where it reaches past it.
    void KeepOnScreen();
    wxString StateText() const;
    void SetStatusField(int field, const wxString& text);

    int m_pausedOnTrack = -1;  // the new track Stop At New Detect paused on, else -1
    wxString m_stateShown;     // the state last written, so a save's message stays
    StepRate m_stepRate;
};

// The hint shown before a movie is open, naming the menu item that opens one.
wxString StartHint(const wxString& menuTitle, const wxString& itemLabel);

// The Open dialog's filter: movies first (common extensions, both cases), then all files.
wxString MovieFileFilter();

// The folder the Open dialog starts in: the last one used in this run, else the user's
// Videos folder, else their home.
wxString OpenStartFolder(const wxString& lastUsed);

// The title readout: pointer relative to the window, then the panel's size.
wxString FormatTitleReadout(const wxPoint& pointer, const wxPoint& window, const wxSize& panel);
