#include "veloram.h"

#include <algorithm>

#include <wx/filename.h>

#include "about.h"
#include "image_panel.h"
#include "save_preview.h"
#include "saved_check.h"
#include "timeline.h"
#include "view_events.h"
#include "window_placement.h"

namespace {

// Milliseconds between two looks at what the follows of drawn boxes found: the bar
// grows smoothly, and the picture is not painted again for each frame followed.
constexpr int kFollowShownEvery = 150;

// The key that runs and pauses the analysis: Space, as the catalog names it.
// Frames read for thumbnails in one idle turn: about 30 ms together on a 5-min 720p movie.
constexpr int kThumbnailFramesAtOnce = 2;

bool IsRunKey(const wxKeyEvent& key) {
    const wxString space = _(" ");
    return key.GetModifiers() == wxMOD_NONE && space.length() == 1 &&
           static_cast<int>(space[0].GetValue()) == key.GetKeyCode();
}

}  // namespace

MainFrame::MainFrame(wxWindow* parent, int id, const wxString& title, const wxPoint& pos,
                     const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style),
      m_session(NetworkDetectors(BundledNetworks(), WindowDetectorSetting()),
                WindowDetectorSetting().threadsPerNetwork),
      m_review(m_session, m_commands, ReviewAsks()),
      m_run(m_session, RunAsks()),
      m_autosave(m_session, [this](const wxString& failure) { SetStatusText(failure); }) {
    SetMinSize(wxSize(480, 480));
    SetMenuBar(BuildMenuBar());
    m_commands.SetEditMenu(GetMenuBar()->GetMenu(1));
    m_commands.SetRedoAccelerator("\tCtrl+Shift+Z");
    m_commands.Initialize();
    m_saveJob.networks = BundledNetworks();
    m_saveJob.detector = WindowDetectorSetting();
    m_status = std::make_unique<StatusBarView>(*this, m_session);
    BindEvents();
    LoadDetectorOrWarn(m_session, true);
    BuildPanels();
    m_session.WatchChanges([this](WorkChange change) { ShowChange(change); });
    m_autosave.StartTimer();
}

MainFrame::~MainFrame() {
    // The panels are child windows; destroying them here keeps the order the frame
    // expects. The list goes first: it is a view of the session, as the picture is.
    Unbind(wxEVT_IDLE, &MainFrame::OnIdle, this);
    m_session.WatchChanges({});
    m_autosave.StopTimer();
    m_panels.reset();
}

ReviewViews MainFrame::ReviewAsks() {
    return {[this] { RefreshViews(); }, [this] { SetRunning(false); },
            [this] { return m_run.Running(); },
            [this] {
                GetMenuBar()->Enable(ID_MENU_EDIT_STOP_FOLLOWING, true);
                if (!m_followTimer.IsRunning()) m_followTimer.Start(kFollowShownEvery);
                UpdateStatus();
            }};
}

void MainFrame::BindEvents() {
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ShowAbout(); }, wxID_ABOUT);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            const wxString path = AskMovieToOpen(this, m_lastOpenFolder);
            if (!path.empty()) OpenMovie(path);
        },
        ID_MENU_FILE_OPEN);
    Bind(wxEVT_MENU, &MainFrame::OnMenuFileSave, this, ID_MENU_FILE_SAVE);
    Bind(wxEVT_MENU, &MainFrame::OnMenuFileSaveProject, this, ID_MENU_FILE_SAVE_PROJECT);
    Bind(wxEVT_MENU, &MainFrame::OnMenuQuit, this, wxID_EXIT);
    Bind(wxEVT_MENU, &MainFrame::OnMenuSetting, this, ID_MENU_SETTING_FIRST, ID_MENU_SETTING_LAST);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent& event) { m_saveJob.report = event.IsChecked(); },
        ID_MENU_OPTION_REPORT);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            m_panels->ShowFacesList(GetMenuBar()->IsChecked(ID_MENU_VIEW_FACES));
        },
        ID_MENU_VIEW_FACES);
    Bind(wxEVT_MENU, &MainFrame::OnMenuView, this, ID_MENU_VIEW_BOXES, ID_MENU_VIEW_ORIGINAL);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent& event) {
            const int id = event.GetId();
            const bool start = id == ID_MENU_VIEW_NEXT_START || id == ID_MENU_VIEW_PREVIOUS_START;
            const bool forward = id == ID_MENU_VIEW_NEXT_START || id == ID_MENU_VIEW_NEXT_END;
            m_review.SeekToTrackEdge(start ? TrackEdge::Start : TrackEdge::End, forward);
        },
        ID_MENU_VIEW_NEXT_START, ID_MENU_VIEW_PREVIOUS_END);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_review.EndTrack(Picture()->HighlightedTrack()); },
        ID_MENU_EDIT_END_TRACK);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_review.StopFollowing(); },
        ID_MENU_EDIT_STOP_FOLLOWING);
    m_followTimer.SetOwner(this);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { PollFollows(); }, m_followTimer.GetId());
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_review.Undo(); }, wxID_UNDO);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_review.Redo(); }, wxID_REDO);
    Bind(wxEVT_IDLE, &MainFrame::OnIdle, this);
    Bind(wxEVT_CHAR_HOOK, &MainFrame::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
    const auto choice = [this](wxCommandEvent& event) {
        m_review.TrackChoice(event.GetEventType(), event.GetInt(), event.GetExtraLong());
    };
    for (const wxEventType type :
         {EVT_TOGGLE_BLUR, EVT_TOGGLE_SET_ASIDE, EVT_TOGGLE_BLUR_AT, EVT_TOGGLE_SET_ASIDE_AT}) {
        Bind(wxEventTypeTag<wxCommandEvent>(type), choice);
    }
    Bind(EVT_SELECT_TRACK, [this](wxCommandEvent& event) { m_panels->Highlight(event.GetInt()); });
    Bind(EVT_SEEK, [this](wxCommandEvent& event) { m_review.SeekTo(event.GetInt()); });
    Bind(EVT_CHOOSE_FINDING, &MainFrame::OnChooseFinding, this);
    Bind(EVT_CLOSE_FINDINGS, [this](wxCommandEvent&) { CloseFindings(); });
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent& event) {
            const int step = event.GetId() == ID_MENU_VIEW_NEXT_FINDING ? 1 : -1;
            if (!m_panels->FindingsListShown()) m_panels->ShowFindingsList(true);
            const int chosen = Findings()->Chosen();
            Findings()->Choose(chosen < 0 && step < 0 ? -1 : chosen + step);
        },
        ID_MENU_VIEW_NEXT_FINDING, ID_MENU_VIEW_PREVIOUS_FINDING);
    Bind(EVT_DRAW_BOX, [this](BoxEvent& event) { m_review.DrawBox(event.Box()); });
    Bind(EVT_MOVE_BOX, [this](BoxEvent& event) { m_review.MoveBox(event.Track(), event.Box()); });
}

void MainFrame::BuildPanels() {
    m_panels = std::make_unique<MoviePanels>(
        *this, m_session,
        StartHint(GetMenuBar()->GetMenuLabel(0), GetMenuBar()->GetLabel(ID_MENU_FILE_OPEN)));
    Layout();
    Fit();
    Centre(wxBOTH);
}

void MainFrame::ShowAbout() {
    ShowAboutScreen(m_panels ? Picture()->Logo() : cv::Mat());
}

void MainFrame::OnIdle(wxIdleEvent& event) {
    // The start-up warning runs a modal loop, and so idle events, while the panels are
    // still being built.
    if (!m_panels) return;
    if (IsShown()) SetTitle(m_panels->TitleReadout());
    UpdateStatus();
    PollFollows();
    if (m_run.Running()) {
        StepAnalysis();
        event.RequestMore(true);
    }
    // The thumbnails of work taken up come a few frames at a time, keys answered between.
    if (m_session.View().ThumbnailsDue()) {
        m_session.RestoreThumbnails(kThumbnailFramesAtOnce);
        m_panels->ShowSession();
        event.RequestMore(true);
    }
}

void MainFrame::OnCharHook(wxKeyEvent& event) {
    if (IsRunKey(event)) {
        SetRunning(!m_run.Running());
        return;
    }
    if (m_review.SeekByKey(event) || (m_panels && GetTimeline()->ZoomByKey(event))) return;
    // A disabled item's key goes on to the window that has the focus, as a menu's own
    // accelerator would: Escape closes the findings list when no box is followed.
    wxMenuItem* item = ShortcutItem(*GetMenuBar(), event);
    if (item && item->IsEnabled()) {
        RunMenuItem(*this, *item);
        return;
    }
    event.Skip();
}

void MainFrame::PollFollows() {
    // The timer runs from a follow's start until it is wrapped up here.
    if (!m_followTimer.IsRunning()) return;
    const wxLongLong now = wxGetLocalTimeMillis();
    if (now - m_followPolled < kFollowShownEvery) return;
    m_followPolled = now;
    m_session.TakeFollowed();
    if (m_session.Following()) return;
    m_followTimer.Stop();
    GetMenuBar()->Enable(ID_MENU_EDIT_STOP_FOLLOWING, false);
    UpdateStatus();
}

void MainFrame::FinishFollowing() {
    if (!m_session.Following()) return;
    wxBusyCursor following;
    m_session.FinishFollowing();
}

void MainFrame::OpenMovie(const wxString& path) {
    // The work on the movie shown so far is kept before another takes its place.
    Autosave();
    const std::optional<WorkToOpen> work = ChooseWork(this, path);
    if (!work) return;
    m_autosave.KeepAt(work->keptAt);
    StartMovie(work->movie, work->earlier);
}

void MainFrame::StartMovie(const wxString& path, const std::optional<Project>& earlier) {
    m_lastOpenFolder = wxFileName(path).GetPath();
    // Work taken up waits for Space, as a new movie's first frame; a new analysis goes
    // on running if it was.
    const bool running = m_run.Running() && !earlier;
    m_run.Reset();
    m_run.SetRunning(running);
    GiveThePictureItsRoom(*this, *Picture());
    if (earlier) {
        m_session.ApplySettings(earlier->settings);
        ShowSettings(*GetMenuBar(), earlier->settings);
        if (!earlier->analysis.complete) LoadDetectorOrWarn(m_session, false);
        m_session.OpenProject(*earlier, Utf8(path));
    } else {
        LoadDetectorOrWarn(m_session, false);
        m_session.Open(Utf8(path));
    }
    // Another movie's edits cannot be undone on this one.
    m_commands.ClearCommands();
    m_commands.SetMenuStrings();
    m_panels->Highlight(-1);
    // Another movie's findings do not show on this one.
    ShowFindings(path, SaveJobResult());
    if (!earlier) StepAnalysis();
    Picture()->Layout();
    // Only finished work taken up can be saved at once; a new analysis must run first.
    GetMenuBar()->Enable(ID_MENU_FILE_SAVE, earlier && m_session.View().Complete());
    GetMenuBar()->Enable(ID_MENU_FILE_SAVE_PROJECT, m_session.View().FrameIndex() > 0);
    Show();
    Fit();
    KeepOnScreen(*this);
    UpdateStatus();
}

void MainFrame::OnMenuFileSave(wxCommandEvent&) {
    const wxString path = AskMovieOutput(this, m_session.ProposedOutput());
    if (!path.empty()) SaveMovie(path);
}

void MainFrame::SaveMovie(const wxString& path) {
    FinishFollowing();
    // The painted copies go: the encoder needs the room at 4K.
    Picture()->ReleasePaintBuffers();
    const std::optional<SaveJobResult> result =
        SaveMovieTo(*this, m_session, path, PreviewAtMovieSpeed(), m_saveJob);
    if (result && m_session.WasSaved()) m_commands.MarkAsSaved();
    if (result) ShowFindings(path, *result);
}

void MainFrame::OnMenuFileSaveProject(wxCommandEvent&) {
    const wxString path = AskProjectPath(this, m_session.MoviePath());
    if (!path.empty()) SaveProject(path);
}

bool MainFrame::SaveProject(const wxString& path) {
    FinishFollowing();
    return SaveProjectTo(*this, m_session, path);
}

void MainFrame::OnMenuQuit(wxCommandEvent&) {
    if (AskToQuit(HasUnsavedResults())) {
        Show();
        Close(true);
    }
}

void MainFrame::OnClose(wxCloseEvent& event) {
    // The window manager's close button asks too, but only about unsaved results:
    // closing the window has never asked otherwise.
    if (event.CanVeto() && HasUnsavedResults() && !AskToQuit(HasUnsavedResults())) {
        event.Veto();
        return;
    }
    m_autosave.StopTimer();
    Autosave();
    event.Skip();
}

void MainFrame::OnMenuView(wxCommandEvent& event) {
    const PictureView view = event.GetId() == ID_MENU_VIEW_RESULT     ? PictureView::Result
                             : event.GetId() == ID_MENU_VIEW_ORIGINAL ? PictureView::Original
                                                                      : PictureView::Boxes;
    GetMenuBar()->Check(event.GetId(), true);
    Picture()->SetView(view);
    UpdateStatus();
}

void MainFrame::ShowChange(WorkChange change) {
    if (change == WorkChange::Analysed) {
        m_panels->ShowStep(m_session.View().Complete());
        return;
    }
    if (change == WorkChange::Edit) {
        ShowSettingChoice(*GetMenuBar(), MarginChoices(), static_cast<int>(m_session.Margin()));
    }
    RefreshViews();
}

void MainFrame::RefreshViews() {
    // A finding's message is about its frame, not the one moved on to.
    if (m_findingTold >= 0 && m_session.Playhead() != m_findingTold) {
        m_findingTold = -1;
        SetStatusText(wxString());
    }
    m_panels->ShowSession();
    UpdateStatus();
}

bool MainFrame::PreviewAtMovieSpeed() const {
    return GetMenuBar()->IsChecked(ID_MENU_OPTION_PREVIEW_SPEED);
}

void MainFrame::SetRunning(bool running) {
    m_run.SetRunning(running);
}

void MainFrame::StepAnalysis() {
    m_run.Step();
}

RunViews MainFrame::RunAsks() {
    return {[this] { return GetMenuBar()->IsChecked(ID_MENU_OPTION_HALT); },
            [this](int id) { Picture()->HighlightTrack(id); },
            [this] { return Picture()->HighlightedTrack(); },
            [this] { GetMenuBar()->Enable(ID_MENU_FILE_SAVE, true); }, [this] { UpdateStatus(); }};
}

void MainFrame::UpdateStatus() {
    if (!m_panels || !m_status) return;
    m_status->Update({m_run.Running(), m_run.PausedOnTrack(), &m_run.Rate(),
                      ViewStatusText(Picture()->View()), m_session.FollowReached()});
}
