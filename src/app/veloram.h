// The main window: a thin shell over one session, the document. It builds the window
// and hands the user's gestures to the units it includes, which do the work.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <wx/cmdproc.h>
#include <wx/wx.h>

#include "analysis_run.h"
#include "autosave.h"
#include "file_dialogs.h"
#include "main_menus.h"
#include "movie_panels.h"
#include "projects.h"
#include "review.h"
#include "document/save_job.h"
#include "document/session.h"
#include "status_bar.h"
#include "window_resources.h"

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
    // Writes the work as a project, as File > Save Project As does once a name is
    // chosen; a failure is told in a box.
    bool SaveProject(const wxString& path);
    // Writes the work to the user's data folder if it changed since the last time, as
    // the window does every few seconds and when it closes.
    void Autosave() { m_autosave.Write(); }
    // Where the work on the movie shown is kept; empty while it is not kept.
    const std::string& AutosaveFile() const { return m_autosave.Path(); }
    // Runs the save job to path, as File > Save does once a name is chosen; the status
    // bar says how it ended.
    void SaveMovie(const wxString& path);
    // True while frames were analysed or edits made that no save has written yet.
    bool HasUnsavedResults() const;
    // Whether File > Save shows its preview at the movie's own speed (the option).
    bool PreviewAtMovieSpeed() const;

    // Runs the analysis in idle time, or pauses it after the frame under way (Space).
    void SetRunning(bool running);
    bool IsRunning() const { return m_run.Running(); }
    // Analyses the next frame and shows it, as each idle turn does while running.
    void StepAnalysis();

    // The session the window shows.
    const Session& GetSession() const { return m_session; }
    // For tests and tools that set the session up by hand; RefreshViews shows the result.
    Session& EditSession() { return m_session; }
    // Shows the session's state again in the picture, the list and the status bar.
    void RefreshViews();
    // What the session's watcher does after each change to the work: a frame analysed
    // is shown as the run goes, anything else everywhere.
    void ShowChange(WorkChange change);
    ImagePanel* Picture() const { return &m_panels->Picture(); }
    FacesPanel* Faces() const { return &m_panels->Faces(); }
    Timeline* GetTimeline() const { return &m_panels->GetTimeline(); }
    FindingsPanel* Findings() const { return &m_panels->Findings(); }
    // The edits the user can undo and redo.
    wxCommandProcessor& Commands() { return m_commands; }

    // Shows frame index of those analysed, as the timeline and the arrow keys do;
    // looking back while the analysis runs pauses it.
    void SeekTo(int index) { m_review.SeekTo(index); }

    // Brings the status bar's fields (StatusBarView's) up to date with the run; cheap
    // when nothing changed.
    void UpdateStatus();

private:
    void BuildPanels();
    void BindEvents();
    // Shows a movie, analysed from its start or taken up from earlier work.
    void StartMovie(const wxString& path, const std::optional<Project>& earlier);

    void OnIdle(wxIdleEvent& event);
    // Keys the window answers wherever the focus is: Space runs or pauses, the arrows
    // move along the frames, + and - zoom the timeline, and the menus' shortcuts; no
    // list or check box sees them first.
    void OnCharHook(wxKeyEvent& event);
    // Brings in what the follows of drawn boxes found, at most every so often: on the
    // follow's timer and when the window is idle.
    void PollFollows();
    // Waits for the follows still going: a save keeps all of a drawn box.
    void FinishFollowing();
    void OnMenuFileSave(wxCommandEvent& event);
    void OnMenuFileSaveProject(wxCommandEvent& event);
    void OnMenuQuit(wxCommandEvent& event);
    // A choice of a setting's menu: the margin is an edit; a new smallest face or
    // detector applies to the next analysis, which it offers to start now.
    void OnMenuSetting(wxCommandEvent& event);
    // Once frames were analysed with other choices, asks whether to analyse the movie
    // again with these now or keep its tracks; right after Open, with only the first
    // frame analysed and nothing chosen on it, analyses again without asking.
    void OfferToAnalyseAgain();
    void OnMenuView(wxCommandEvent& event);
    // After a save whose check found faces: lists them beside the picture.
    void ShowFindings(const wxString& saved, const SaveJobResult& result);
    // A finding chosen in the list: its frame shown with the box found.
    void OnChooseFinding(wxCommandEvent& event);
    // The list closed: the mark goes, and the keys go back to the picture.
    void CloseFindings();
    void OnClose(wxCloseEvent& event);
    ReviewViews ReviewAsks();
    RunViews RunAsks();

    Session m_session;
    wxCommandProcessor m_commands;  // its commands act on the session
    SaveJobSettings m_saveJob;      // the check and the report as the menu chose them
    Review m_review;
    AnalysisRun m_run;
    std::unique_ptr<StatusBarView> m_status;
    Autosaver m_autosave;
    std::unique_ptr<MoviePanels> m_panels;
    wxTimer m_followTimer;
    wxLongLong m_followPolled = 0;
    wxString m_lastOpenFolder;  // where the next Open starts, in this run
    int m_findingTold = -1;     // the frame of the finding the status bar tells of
};
