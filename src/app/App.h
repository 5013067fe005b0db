// The application object: locale, message catalog and the main window.
#pragma once

#include <wx/wx.h>

class MainFrame;

class MyApp : public wxApp {
public:
    bool OnInit() override;

private:
    MainFrame* m_frame = nullptr;
    wxLocale m_locale;
};
