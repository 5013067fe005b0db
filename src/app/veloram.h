// The main window: a shell over one session. It holds the menus, the idle-driven
// analysis loop (when it runs, when it pauses) and the About screen, makes the choices
// its views send up, and keeps the views up to date.
#pragma once

#include <optional>
#include <string>

#include <wx/cmdproc.h>
#include <wx/timer.h>
#include <wx/wx.h>

#include "run_clock.h"
#include "session.h"

class BoxEvent;
class FacesPanel;
class ImagePanel;
class Timeline;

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
    // View: the picture with boxes, as it will be saved, or untouched.
    ID_MENU_VIEW_BOXES = 1013,
    ID_MENU_VIEW_RESULT = 1014,
    ID_MENU_VIEW_ORIGINAL = 1015,
    ID_MENU_EDIT_END_TRACK = 1016,
    ID_MENU_FILE_SAVE_PROJECT = 1017,
    ID_MENU_OPTION_CHECK_SAVED = 1018,
    ID_MENU_OPTION_REPORT = 1019,
    // Option > Detector, in the order of DetectorOf.
    ID_MENU_OPTION_DETECTOR_SMALL = 1020,
    ID_MENU_OPTION_DETECTOR_SSD = 1021,
    ID_MENU_OPTION_DETECTOR_BOTH = 1022,
    // Option > Check Saved Movie: off, a sample of the frames (ID_MENU_OPTION_CHECK_SAVED)
    // or every frame.
    ID_MENU_OPTION_CHECK_OFF = 1023,
    ID_MENU_OPTION_CHECK_EVERY = 1024,
};

class MainFrame : public wxFrame {
public:
    MainFrame(wxWindow* parent, int id, const wxString& title, const wxPoint& pos,
              const wxSize& size, long style);
    ~MainFrame() override;

    // The About screen, as shown once the window is built at start-up.
    void ShowAbout();
    // Opens a movie or a project, as File > Open does once a file is chosen: a movie
    // worked on before offers to go on with that work, else its analysis starts.
    void OpenMovie(const wxString& path);
    // Writes the work on the movie shown as a project, as File > Save Project As does
    // once a name is chosen; a failure is told in a box.
    bool SaveProject(const wxString& path);
    // Writes the work to the user's data folder if it changed since the last time, as
    // the window does every few seconds and when it closes.
    void Autosave();
    // Where the work on the movie shown is kept; empty while it is not kept.
    const std::string& AutosaveFile() const { return m_autosavePath; }
    // Saves the blurred movie to path, as File > Save does once a name is chosen; the
    // status bar says how it ended.
    void SaveMovie(const wxString& path);
    // True while an analysis has results that no save has written yet.
    bool HasUnsavedResults() const;
    // Whether File > Save shows its preview at the movie's own speed (the option).
    bool PreviewAtMovieSpeed() const;

    // Runs the analysis in idle time, or pauses it after the frame under way, as Space
    // does.
    void SetRunning(bool running);
    bool IsRunning() const { return m_running; }
    // Analyses the next frame and shows it, as each idle turn does while running.
    void StepAnalysis();

    // The session the window shows.
    const Session& GetSession() const { return m_session; }
    // For tests and tools that set the session up by hand; RefreshViews shows the result.
    Session& EditSession() { return m_session; }
    // Shows the session's state again in the picture, the list and the status bar.
    void RefreshViews();
    ImagePanel* Picture() const { return m_imagePanel; }
    FacesPanel* Faces() const { return m_facesPanel; }
    Timeline* GetTimeline() const { return m_timeline; }
    // The edits the user can undo and redo.
    wxCommandProcessor& Commands() { return m_commands; }

    // Shows frame index of those analysed, as the timeline and the arrow keys do;
    // looking back while the analysis runs pauses it.
    void SeekTo(int index);

    // The status bar's fields, left to right.
    enum StatusField {
        STATUS_STATE,  // Running / Paused / Finished, or how a save ended
        STATUS_FRAME,  // frame n of N
        STATUS_TIME,   // the frame's time in the movie
        STATUS_SPEED,  // frames a second and time left, while running
        STATUS_FACES,  // faces in this frame
        STATUS_BLUR,   // tracks to be blurred
        STATUS_VIEW,   // which view the picture shows
        STATUS_FIELDS
    };
    // Brings every field up to date with the run; cheap when nothing changed.
    void UpdateStatus();

private:
    void BuildMenus();
    void BuildStatusBar();
    void BuildPanels();
    void BindEvents();
    // Makes the face detector, or only where a save gave it back or the smallest face
    // changed; a failure is told in a box, and no movie is analysed.
    void LoadDetector(bool evenIfReady);

    void OnIdle(wxIdleEvent& event);
    // Keys the window answers wherever the focus is: Space runs or pauses, and the
    // menus' shortcuts; no list or check box sees them first.
    void OnCharHook(wxKeyEvent& event);
    void OnMenuFileOpen(wxCommandEvent& event);
    void OnMenuFileSave(wxCommandEvent& event);
    void OnMenuFileSaveProject(wxCommandEvent& event);
    // After a save: the check of the saved movie and the redaction report, as the
    // options ask; faces the check found are listed in a window of their own.
    void AfterSave(const wxString& path);
    // Shows a movie, analysed from its start or taken up from earlier work.
    void StartMovie(const wxString& path, const std::optional<Project>& earlier);
    void OpenProjectFile(const wxString& path);
    // The work kept on this movie when the user chooses to go on with it. Sets where
    // this movie's work is kept from now on (nowhere when a kept file cannot be read,
    // which is then left alone and the user told).
    std::optional<Project> EarlierWork(const std::string& moviePath);
    void StartAutosave();
    // Ticks the margin and smallest face of a project taken up.
    void ShowSettings(const ProjectSettings& settings);
    void OnMenuQuit(wxCommandEvent& event);
    void OnMenuOptionMargin(wxCommandEvent& event);
    // Option > Smallest Face: the scale plan of the next analysis; a movie whose analysis
    // is under way starts it again with the new plan.
    void OnMenuOptionSmallestFace(wxCommandEvent& event);
    void OnMenuOptionDetector(wxCommandEvent& event);
    // View > Faces: shows or hides the faces list; the window grows or shrinks with it.
    void OnMenuViewFaces(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    // Reviewing: the timeline, the views, the boxes drawn and the history of edits.
    void OnSeek(wxCommandEvent& event);
    // Left/Right a frame, Page Up/Down a second, Home/End the ends; false for other keys.
    bool SeekByKey(const wxKeyEvent& key);
    void OnMenuView(wxCommandEvent& event);
    void OnDrawBox(BoxEvent& event);
    void OnMoveBox(BoxEvent& event);
    void OnMenuEditEndTrack(wxCommandEvent& event);
    void OnUndoRedo(wxCommandEvent& event);
    // What a follow of a drawn box reports to, and asks whether to go on.
    KeepFollowing FollowProgress();
    // Runs an edit through the history, and shows the session as it left it.
    void Submit(wxCommand* command);
    // Ticks the margin the session has, after an undo changed it.
    void ShowMargin();
    // A view asks for a choice on a track: made in the session, then shown everywhere.
    void OnTrackChoice(wxCommandEvent& event);
    void OnSelectTrack(wxCommandEvent& event);
    // What a step did: pauses the run where the user asked for it or where it failed,
    // and tells the user how the analysis ended.
    void AfterStep(const StepResult& result);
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
    // Faces in the frame shown: the detections of the latest, else the face tracks there.
    int FacesShown() const;
    wxString ViewText() const;
    void SetStatusField(int field, const wxString& text);

    Session m_session;
    wxCommandProcessor m_commands;  // its commands act on the session
    wxMenu* m_fileMenu = nullptr;
    wxMenu* m_editMenu = nullptr;
    wxMenu* m_optionMenu = nullptr;
    wxMenu* m_viewMenu = nullptr;
    ImagePanel* m_imagePanel = nullptr;
    FacesPanel* m_facesPanel = nullptr;  // beside the picture
    Timeline* m_timeline = nullptr;      // under the picture
    bool m_running = false;
    wxString m_lastOpenFolder;  // where the next Open starts, in this run
    bool m_resultsSaved = false;
    int m_pausedOnTrack = -1;  // the new track Stop At New Detect paused on, else -1
    wxString m_stateShown;     // the state last written, so a save's message stays
    StepRate m_stepRate;

    // Autosave: what changed since the last write, told apart by the edits made, the
    // frames analysed and whether the analysis finished.
    struct AutosaveMark {
        long changes = -1;
        int frames = 0;
        bool complete = false;
        bool operator==(const AutosaveMark& o) const {
            return changes == o.changes && frames == o.frames && complete == o.complete;
        }
    };
    wxTimer m_autosaveTimer;
    std::string m_autosavePath;
    std::string m_autosaveFailure;  // the last failure told, so it is told once
    long m_changes = 0;             // edits shown since the start
    AutosaveMark m_autosaved;
};

// How the window runs its networks, and the bundled network they load (throws when the
// model archive is missing or cannot be read).
DetectorSetting WindowDetectorSetting();
cv::dnn::Net LoadBundledNetwork();
// The bundled networks, each read from the model archive when asked for.
NetworkLoaders BundledNetworks();

// The dialogs' filter for project files.
wxString ProjectFileFilter();

// The hint shown before a movie is open, naming the menu item that opens one.
wxString StartHint(const wxString& menuTitle, const wxString& itemLabel);

// The Open dialog's filter: movies first (common extensions, both cases), then all files.
wxString MovieFileFilter();

// The folder the Open dialog starts in: the last one used in this run, else the user's
// Videos folder, else their home.
wxString OpenStartFolder(const wxString& lastUsed);

// The title readout: the movie's pixel under the pointer, then the movie's picture size.
wxString FormatTitleReadout(const wxPoint& pixel, const wxSize& picture);
