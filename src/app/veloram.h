// The main window: menus, the idle-driven analysis loop and the About screen.
#pragma once

#include <wx/wx.h>

class ImagePanel;

enum {
    ID_MENU_FILE_OPEN = 1000,
    ID_MENU_FILE_SAVE = 1001,
    ID_MENU_OPTION_HALT = 1002,
    ID_MENU_OPTION_MARGIN_NONE = 1003,
    ID_MENU_OPTION_MARGIN_NORMAL = 1004,
    ID_MENU_OPTION_MARGIN_WIDE = 1005,
    ID_MENU_OPTION_PREVIEW_SPEED = 1006,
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
    virtual void OnAbout(wxCommandEvent& event);

    void SetProcessComplete(bool complete);
    // Whether File > Save shows its preview at the movie's own speed (the option).
    bool PreviewAtMovieSpeed() const;
    void activateProcessLoop();

    wxMenuBar* m_menuBar = nullptr;
    wxMenu* m_fileMenu = nullptr;
    wxMenu* m_optionMenu = nullptr;
    bool m_processLoop = false;
    bool m_stopAtNewDetect = false;
    ImagePanel* m_imagePanel = nullptr;
    wxString m_filePath;
};

// The title readout: pointer relative to the window, then the panel's size.
wxString FormatTitleReadout(const wxPoint& pointer, const wxPoint& window, const wxSize& panel);
