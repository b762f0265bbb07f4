// A result window: a new document of a registered kind (the colour-map or
// spectrum kind) titled like its source, whose view the caller fills before
// the window's first update.
#include "appshell/EditorParts.h"
#include "appshell/SonavelleApp.h"
#include "framework/frames.h"

bool CSonavelleApp::OpenResultWindow(EditorDocKind kind, CDocument* pSource, const std::function<bool(CView&)>& fill)
{
    CDocTemplate* tmpl = nullptr;
    switch (kind) {
    case EditorDocKind::ColorMap: tmpl = m_pColorMapTemplate; break;
    case EditorDocKind::Spectrum: tmpl = m_pSpectrumTemplate; break;
    default: break;
    }
    const EditorDocKindParts* parts = GetDocKindParts(kind);
    if (!tmpl || !parts || !parts->newResultDocument)
        return false;
    CDocument* doc = parts->newResultDocument();
    if (!doc)
        return false;
    tmpl->AddDocument(doc);
    CMDIChildWnd* frame = tmpl->CreateNewFrame(doc);
    if (!frame) {
        delete doc;
        return false;
    }
    doc->SetTitle(pSource ? pSource->GetTitle() : wxString());
    for (CView* view : doc->GetViews())
        if (fill(*view)) {
            tmpl->InitialUpdateFrame(frame, doc, TRUE);
            return true;
        }
    // No view took the result: the window goes, and its document with it.
    frame->DestroyWindow();
    return false;
}
