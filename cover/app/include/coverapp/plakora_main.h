#pragma once
// The cover designer's program object: the one document, its main window,
// the application-wide print layout and printer settings, and start-up from
// the command line. wxApp (or a test) creates one after wxWidgets is up.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cover/plakora_doc.h"
#include "coverdraw/print_layout.h"

class wxPrintData;
class CMainFrame;
class CPlakoraView;

class CPlakoraMain {
public:
    CPlakoraMain();
    ~CPlakoraMain();
    CPlakoraMain(const CPlakoraMain&) = delete;
    CPlakoraMain& operator=(const CPlakoraMain&) = delete;

    // The New Cover dialog; tests may replace it before Start.
    std::function<CNewCoverChoice(CPlakoraDoc&)> newCoverDialog;

    // Creates the main window and processes the arguments (after the program
    // name): none makes a new document, a path opens it (".xml": imports disc
    // information). False when that fails; the window is gone then.
    bool Start(const std::vector<std::string>& args);

    // The print commands of the command line, run without a window:
    //   -p <file>             print to the print service's default printer
    //   -pt <printer> <file>  print to the named printer
    // Whether args (after the program name) are one of them.
    static bool IsPrintCommand(const std::vector<std::string>& args);
    // Opens the cover and prints it; messages go to standard error. The
    // program's exit status: 0 printed, 1 the file or the printing failed,
    // 2 the arguments are not a print command.
    int RunPrintCommand(const std::vector<std::string>& args);

    // Puts the install's desktop entry and file types into the user's data
    // folder when the desktop does not know them yet (start-up; does nothing
    // outside an install) and has the desktop's databases refreshed.
    static void RegisterShellFileTypes();

    CPlakoraDoc& Doc() { return *m_doc; }
    CMainFrame* Frame() { return m_frame; }
    CPlakoraView* View();

    // The application's print layout and the printer settings it follows.
    PRINTLAYOUT m_printLayout;
    wxPrintData& PrintData() { return *m_printData; }
    // Refreshes paper and orientation from the printer settings and copies
    // the whole layout out.
    void ReadPrintLayout(PRINTLAYOUT& layout);
    // Takes a layout over and hands paper and orientation to the printer settings.
    void ApplyPrintLayout(const PRINTLAYOUT& layout);

    static CPlakoraMain* Instance();

private:
    CPlakoraDocHooks MakeHooks();

    std::unique_ptr<wxPrintData> m_printData;
    std::unique_ptr<CPlakoraDoc> m_doc;
    CMainFrame* m_frame = nullptr;
    bool m_bErrorsToConsole = false;  // no window: a print command runs
};

// Makes wxImage the decoder of image objects: PNG, JPEG and BMP, told by
// their first bytes (its GIF decoder crashes on damaged files).
void InstallWxCoverImageDecoder();
