// A result window: a new document of a registered kind (the colour-map or
// spectrum kind) titled like its source, whose view the caller fills before
// the window's first update. The window can be made ahead of its result
// (hidden and without a tab), so that the toolkit's work of making it is
// done while the analysis runs.
#include "appshell/EditorParts.h"
#include "appshell/PendingResultWindow.h"
#include "appshell/SonavelleApp.h"
#include "framework/frames.h"

CPendingResultWindow::CPendingResultWindow(CDocTemplate* tmpl, CDocument* doc, CMDIChildWnd* frame,
                                           const wxString& title)
    : m_pTemplate(tmpl), m_pDoc(doc), m_pFrame(frame), m_window(frame->m_hWnd), m_strTitle(title)
{
}

CPendingResultWindow::~CPendingResultWindow()
{
    if (m_bDone)
        return;
    // The window goes, and its document with it.
    if (CMDIChildWnd* frame = Frame())
        frame->DestroyWindow();
}

CMDIChildWnd* CPendingResultWindow::Frame() const
{
    wxWindow* window = m_window.get();
    return window && CWnd::FromHandlePermanent(window) == m_pFrame ? m_pFrame : nullptr;
}

bool CPendingResultWindow::Show(const std::function<bool(CView&)>& fill)
{
    CMDIChildWnd* frame = Frame();
    if (m_bDone || !frame)
        return false;
    for (CView* view : m_pDoc->GetViews()) {
        if (!fill(*view))
            continue;
        m_bDone = true;
        m_pTemplate->AddDocument(m_pDoc);
        // The title (with the view's suffix) before the tab, so that the tab
        // is made with its caption rather than laid out again for it.
        m_pDoc->SetTitle(m_strTitle);
        frame->AddTab();
        m_pTemplate->InitialUpdateFrame(frame, m_pDoc, TRUE);
        // The main window's title names the new window now, not at the next
        // idle time.
        if (CMDIFrameWnd* main = frame->GetMDIFrame())
            main->UpdateFrameTitles();
        return true;
    }
    return false; // the destructor closes the window
}

std::unique_ptr<CPendingResultWindow> CSonavelleApp::PrepareResultWindow(EditorDocKind kind, CDocument* pSource)
{
    CDocTemplate* tmpl = nullptr;
    switch (kind) {
    case EditorDocKind::ColorMap: tmpl = m_pColorMapTemplate; break;
    case EditorDocKind::Spectrum: tmpl = m_pSpectrumTemplate; break;
    default: break;
    }
    const EditorDocKindParts* parts = GetDocKindParts(kind);
    if (!tmpl || !parts || !parts->newResultDocument)
        return nullptr;
    CDocument* doc = parts->newResultDocument();
    if (!doc)
        return nullptr;
    CMDIChildWnd* frame = tmpl->CreateNewFrame(doc, true);
    if (!frame) {
        delete doc;
        return nullptr;
    }
    return std::make_unique<CPendingResultWindow>(tmpl, doc, frame, pSource ? pSource->GetTitle() : wxString());
}

bool CSonavelleApp::OpenResultWindow(EditorDocKind kind, CDocument* pSource, const std::function<bool(CView&)>& fill)
{
    std::unique_ptr<CPendingResultWindow> window = PrepareResultWindow(kind, pSource);
    return window && window->Show(fill);
}
