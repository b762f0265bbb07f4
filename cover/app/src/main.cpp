// The cover designer program.
#include <wx/app.h>

#include <memory>

#include "coverapp/plakora_main.h"
#include "framework/toolkit_checks.h"
#include "win32/registry.h"

class CPlakoraApp : public wxApp {
public:
    // A failed toolkit check is logged, never shown to the user as a dialog.
    CPlakoraApp() { InstallToolkitCheckHandler(); }
    bool OnInit() override
    {
        std::vector<std::string> args;
        for (int i = 1; i < argc; ++i)
            args.emplace_back(argv[i].utf8_str());
        m_main = std::make_unique<CPlakoraMain>();
        return m_main->Start(args);
    }
    int OnExit() override
    {
        m_main.reset();
        // The settings store is written out and closed: no journal is left.
        RegFlushAndCloseStore();
        return wxApp::OnExit();
    }

private:
    std::unique_ptr<CPlakoraMain> m_main;
};

wxIMPLEMENT_APP(CPlakoraApp);
