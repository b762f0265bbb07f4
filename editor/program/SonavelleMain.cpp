// Entry point of the editor. The application object grows with the editor;
// for now it opens the main window and leaves when it is closed.
#include <wx/wx.h>

namespace {

class CSonavelleApp final : public wxApp {
public:
    bool OnInit() override
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Sonavelle", wxDefaultPosition, wxSize(1024, 700));
        frame->CreateStatusBar();
        frame->SetStatusText("Ready");
        frame->Show();
        SetTopWindow(frame);
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP(CSonavelleApp);
