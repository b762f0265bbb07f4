/*
 * Renders the one-page cover into a bitmap and sends it to the printer or to a preview window.
 * OnPrintPage does the drawing for both, asking the application for its current print layout each
 * time. PrintCover stores the settings of a successful print back in the application; the preview
 * works on a copy.
 */
#include "coverapp/cover_print.h"

#include <wx/cmndata.h>
#include <wx/dc.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/print.h>

#include <algorithm>

#include "coverapp/plakora_main.h"
#include "coverdraw/cover_render.h"

namespace {

// Resolution of the page picture handed to the printer or the preview.
constexpr double kMaxRenderDpi = 200.0;

} // namespace

CCoverPrintout::CCoverPrintout(CPlakoraMain& app) : wxPrintout("Sonavelle Plakora"), m_app(app) {}

// The cover is always one page.
void CCoverPrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo)
{
    *minPage = *maxPage = *pageFrom = *pageTo = 1;
}

bool CCoverPrintout::OnPrintPage(int)
{
    wxDC* dc = GetDC();
    if (!dc)
        return false;
    PRINTLAYOUT layout;
    m_app.ReadPrintLayout(layout);
    int pageW = 0, pageH = 0, ppiX = 0, ppiY = 0;
    GetPageSizePixels(&pageW, &pageH);
    GetPPIPrinter(&ppiX, &ppiY);
    if (pageW <= 0 || pageH <= 0 || ppiX <= 0)
        return false;
    // Caps the picture at kMaxRenderDpi and never enlarges it: at 600 dpi the factor is 1/3, so a
    // 4960-pixel width becomes 1653.
    const double factor = std::min(1.0, kMaxRenderDpi / ppiX);
    const int w = std::max(1, static_cast<int>(pageW * factor)), h = std::max(1, static_cast<int>(pageH * factor));
    // Scales the DC so that the reduced picture is fitted to the page.
    FitThisSizeToPage(wxSize(w, h));
    CoverBitmap page = RenderCoverPage(&m_app.Doc(), layout, ppiX * factor / 2540.0, w, h);
    if (page.pixels.empty())
        return false;
    wxImage image(w, h, false);
    unsigned char* rgb = image.GetData();
    // Pixels hold red in bits 16 to 23, green in 8 to 15 and blue lowest; wxImage wants three
    // separate bytes in that order.
    for (std::size_t i = 0; i < page.pixels.size(); ++i) {
        rgb[3 * i] = static_cast<unsigned char>(page.pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<unsigned char>(page.pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<unsigned char>(page.pixels[i]);
    }
    dc->DrawBitmap(wxBitmap(image), 0, 0);
    return true;
}

bool PrintCover(wxWindow* parent, CPlakoraMain& app, bool prompt)
{
    wxPrintDialogData data(app.PrintData());
    data.SetMinPage(1);
    data.SetMaxPage(1);
    wxPrinter printer(&data);
    CCoverPrintout printout(app);
    if (!printer.Print(parent, &printout, prompt)) {
        // A cancelled dialog also lands here, but without a message.
        if (wxPrinter::GetLastError() == wxPRINTER_ERROR)
            wxMessageBox("The cover could not be printed.", "Sonavelle Plakora", wxOK | wxICON_ERROR, parent);
        return false;
    }
    app.PrintData() = printer.GetPrintDialogData().GetPrintData();
    return true;
}

void PreviewCover(wxWindow* parent, CPlakoraMain& app)
{
    wxPrintDialogData data(app.PrintData());
    // One printout draws the preview and the other serves printing from it; wxPrintPreview owns
    // both.
    auto* preview = new wxPrintPreview(new CCoverPrintout(app), new CCoverPrintout(app), &data);
    if (!preview->IsOk()) {
        delete preview;
        wxMessageBox("Print preview needs a printer.", "Sonavelle Plakora", wxOK | wxICON_INFORMATION, parent);
        return;
    }
    // From here the frame owns the preview.
    auto* frame = new wxPreviewFrame(preview, parent, "Print Preview", wxDefaultPosition, wxSize(800, 900));
    frame->Centre();
    frame->Initialize();
    frame->Show();
}
