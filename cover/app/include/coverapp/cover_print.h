#pragma once
// Printing and print preview of the cover: one page with the parts the
// application's print layout chooses.
#include <wx/print.h>

class CPlakoraMain;

// The page as the printer or the preview gets it: the chosen parts at their
// positions, drawn into a picture of at most 200 dots per inch that is fitted
// to the printable area.
class CCoverPrintout : public wxPrintout {
public:
    explicit CCoverPrintout(CPlakoraMain& app);
    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
    bool HasPage(int page) override { return page == 1; }
    bool OnPrintPage(int page) override;

private:
    CPlakoraMain& m_app;
};

// Print (prompt: with the print dialog) and quick print (prompt false).
bool PrintCover(wxWindow* parent, CPlakoraMain& app, bool prompt);
void PreviewCover(wxWindow* parent, CPlakoraMain& app);
