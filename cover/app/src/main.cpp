// The cover designer program.
#include <wx/app.h>

#include <memory>
#include <optional>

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
        CPlakoraMain::RegisterShellFileTypes();
        if (CPlakoraMain::IsPrintCommand(args)) {
            // No window and no event loop: OnRun answers the status.
            m_printStatus = m_main->RunPrintCommand(args);
            return true;
        }
        return m_main->Start(args);
    }
    int OnRun() override
    {
        if (m_printStatus)
            return *m_printStatus;
        return wxApp::OnRun();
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
    std::optional<int> m_printStatus;
};

wxIMPLEMENT_APP(CPlakoraApp);
