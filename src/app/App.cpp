#include "App.h"

#include <wx/display.h>

#include "common/memory_use.h"
#include "movie_reader.h"
#include "veloram.h"

wxIMPLEMENT_APP(MyApp);

bool MyApp::OnInit() {
    ReturnBigBuffersToTheSystem();
    ShowOnlyFfmpegErrors();
    if (!m_locale.Init(wxLANGUAGE_DEFAULT, wxLOCALE_LOAD_DEFAULT)) {
        wxMessageBox("Can't Initialize the Default Locale", "Warning", wxOK);
    }
    AddResourceCatalogPath();
    if (!m_locale.AddCatalog("Veloram")) {
        wxMessageBox("Can't Load Localization Resource", "Warning", wxOK);
    }

    const wxRect clientArea = wxDisplay(0u).GetClientArea();
    m_frame = new MainFrame(nullptr, wxID_ANY, _("Veloram"), wxPoint(40, 40), wxSize(480, 480),
                            wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxCLIP_CHILDREN);
    m_frame->ShowAbout();
    m_frame->Move(clientArea.GetTopLeft());
    // The menus live in the window on this platform, so it stays on screen: hiding it
    // would leave File > Open out of reach.
    m_frame->Show();
    // A movie named on the command line (or by the desktop's Open With) is opened once
    // the start-up screen is over, as File > Open would.
    if (argc > 1) {
        const wxString movie = argv[1];
        CallAfter([this, movie] { m_frame->OpenMovie(movie); });
    }
    return true;
}
