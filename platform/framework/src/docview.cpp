/*
 * Ties documents, their views and the templates that create both. CDocTemplate::OpenDocumentFile
 * builds a document with a frame and view, fills it from a path or as a new one, and then lets the
 * view draw it. A document lists its views and each listed view points back, so whichever side
 * dies first must clear the other's pointer. Closing runs through OnCloseDocument, which destroys
 * the frames or views and may delete the document, so callers must not touch it afterwards.
 * Commands that a view does not handle go on to its document.
 */
#include "framework/docview.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/filename.h>

#include "framework/app.h"
#include "framework/command_ids.h"
#include "framework/dialog_titles.h"
#include "framework/msgbox.h"
#include "framework_strings.h"

// ---- CView ----------------------------------------------------------------

CView::~CView()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

// Failure leaves the view object alive for the caller to delete, as CMDIChildWnd::Create does.
// m_pFrame is set before the window is made, so OnCreate can already use it.
bool CView::Create(wxWindow* parent, CFrameWnd* frame)
{
    m_pFrame = frame;
    wxWindow* w = CreateViewWindow(parent);
    if (!w)
        return false;
    Attach(w);
    if (OnCreate() == -1) {
        // Unbound before it is destroyed, so that the end of the window is not also the end of
        // this object, which the caller still has to delete.
        Detach();
        w->Destroy();
        return false;
    }
    return true;
}

wxWindow* CView::CreateViewWindow(wxWindow* parent)
{
    auto* w = new wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE);
    w->Bind(wxEVT_PAINT, [this, w](wxPaintEvent&) {
        // A paint handler must create the paint DC even when nothing is drawn. The test below
        // compares pointers before the captured view is used, because the window may no longer
        // belong to it.
        wxPaintDC dc(w);
        if (FromHandlePermanent(w) == this)
            OnDraw(&dc);
    });
    return w;
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
// The base ignores sender and hint and repaints the whole view; a view that can redraw less
// overrides this.
void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(true); }

BOOL CView::OnCmdMsg(UINT nID, CCmdUI* pCmdUI)
{
    if (CWnd::OnCmdMsg(nID, pCmdUI))
        return TRUE;
    return m_pDocument ? m_pDocument->OnCmdMsg(nID, pCmdUI) : FALSE;
}

void CView::PostNcDestroy()
{
    // The view leaves the list before the count is tested, so an empty list means it was the last
    // one. The local copy of the pointer is needed because RemoveView clears m_pDocument. During
    // OnCloseDocument m_bAutoDelete is false, so this branch does not start a second close.
    if (m_pDocument) {
        CDocument* doc = m_pDocument;
        doc->RemoveView(this);
        m_pDocument = nullptr;
        if (doc->GetViews().empty() && doc->m_bAutoDelete)
            doc->OnCloseDocument();
    }
    delete this;
}

// ---- CDocument ------------------------------------------------------------

CDocument::CDocument()
{
    AddCommand(ID_FILE_SAVE, [this] { DoFileSave(); });
    AddCommand(ID_FILE_SAVE_AS, [this] { DoSave(wxString()); });
    AddCommand(ID_FILE_CLOSE, [this] {
        if (SaveModified())
            OnCloseDocument();
    });
}

CDocument::~CDocument()
{
    // Views that outlive the document get a null pointer, which keeps their destructor from
    // calling RemoveView on a deleted object.
    for (CView* v : m_views)
        v->m_pDocument = nullptr;
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint)
{
    // A view may close itself in OnUpdate; work on a copy of the list.
    std::vector<CView*> views = m_views;
    for (CView* v : views) {
        // The pointer is looked up in the live list before it is used, since a view missing there
        // may be deleted. A null pSender leaves no view out.
        if (v != pSender && std::find(m_views.begin(), m_views.end(), v) != m_views.end())
            v->OnUpdate(pSender, lHint, pHint);
    }
}

void CDocument::AddView(CView* pView)
{
    if (std::find(m_views.begin(), m_views.end(), pView) == m_views.end())
        m_views.push_back(pView);
    pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), pView), m_views.end());
    // A view that has meanwhile been added to another document keeps its new pointer.
    if (pView->m_pDocument == this)
        pView->m_pDocument = nullptr;
}

void CDocument::SetModifiedFlag(BOOL bModified) { m_bModified = bModified; }

void CDocument::SetTitle(const wxString& title)
{
    m_strTitle = title;
    for (CView* v : m_views)
        if (CFrameWnd* f = v->GetParentFrame())
            f->OnUpdateFrameTitle(TRUE);
}

void CDocument::SetPathName(const wxString& path, BOOL bAddToMRU)
{
    m_strPathName = path;
    // The title becomes the file name with its extension: "/home/docs/plan.txt" gives "plan.txt".
    SetTitle(wxFileName(path).GetFullName());
    if (bAddToMRU && AfxGetApp())
        AfxGetApp()->AddToRecentFileList(path);
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    // With no path, the next save asks for a file name.
    m_strPathName.clear();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(const wxString&)
{
    // Documents that are files override this; the base has nothing to read.
    DeleteContents();
    SetModifiedFlag(FALSE);
    return FALSE;
}

// Failure is the default, so DoSave reports an error until a derived document writes its own data.
BOOL CDocument::OnSaveDocument(const wxString&) { return FALSE; }

void CDocument::OnCloseDocument()
{
    // Destroying frames and views can lead back here; the flag turns such a nested call into a
    // no-op.
    if (m_bClosing)
        return;
    m_bClosing = true;
    bool autoDelete = m_bAutoDelete;
    m_bAutoDelete = false; // closing the frames must not delete the document under us
    std::vector<CView*> views = m_views;
    for (CView* v : views) {
        // An earlier pass may have destroyed this view along with a shared frame.
        if (std::find(m_views.begin(), m_views.end(), v) == m_views.end())
            continue;
        if (auto* frame = dynamic_cast<CMDIChildWnd*>(v->GetParentFrame()))
            frame->DestroyWindow();
        else
            v->DestroyWindow();
    }
    DeleteContents();
    m_bAutoDelete = autoDelete;
    if (m_bAutoDelete)
        delete this;
    else
        m_bClosing = false;
}

// TRUE means the caller may go on closing. Answering Yes returns the result of the save, so a
// cancelled file dialog or a failed write stops the close too.
BOOL CDocument::SaveModified()
{
    if (!IsModified())
        return TRUE;
    wxString name = m_strPathName.empty() ? m_strTitle : wxFileName(m_strPathName).GetFullName();
    wxString prompt = LoadFrameworkString(IDS_FW_SAVE_CHANGES);
    prompt.Replace("%1", name);
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDCANCEL: return FALSE;
    case IDYES: return DoFileSave();
    default: return TRUE;
    }
}

// The question is put off until the last frame: with a document open in frames A and B, closing A
// asks nothing, and closing B then calls SaveModified.
BOOL CDocument::CanCloseFrame(CFrameWnd* pFrame)
{
    for (CView* v : m_views)
        if (v->GetParentFrame() != pFrame)
            return TRUE; // another frame still shows the document
    return SaveModified();
}

BOOL CDocument::DoFileSave() { return DoSave(m_strPathName, TRUE); }

// An empty path opens the file dialog, which is how Save As and the first save of a new document
// get a name. Cancelling returns FALSE and changes nothing.
BOOL CDocument::DoSave(const wxString& path, BOOL bReplace)
{
    wxString target = path;
    if (target.empty()) {
        wxString filter = m_pDocTemplate ? m_pDocTemplate->GetFilter() : wxString();
        wxString ext = m_pDocTemplate ? m_pDocTemplate->GetDefaultExtension() : wxString();
        wxString name = m_strTitle;
        // The extension is held without its dot: with "txt", "Draft" is offered as "Draft.txt"
        // while "notes.txt" stays as it is.
        if (!ext.empty() && !name.EndsWith("." + ext))
            name += "." + ext;
        wxFileDialog dlg(nullptr, LoadFrameworkString(IDS_FW_SAVE_AS), wxString(), name, filter.empty() ? wxString("*") : filter,
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dlg.ShowModal() != wxID_OK)
            return FALSE;
        target = dlg.GetPath();
    }
    if (!OnSaveDocument(target)) {
        wxString msg = LoadFrameworkString(IDS_FW_SAVE_FAILED);
        msg.Replace("%1", target);
        AfxMessageBox(msg, MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (bReplace)
        SetPathName(target);
    SetModifiedFlag(FALSE);
    return TRUE;
}

// ---- CDocTemplate ---------------------------------------------------------

CDocTemplate::CDocTemplate(UINT nIDResource, DocFactory doc, FrameFactory frame, ViewFactory view,
                           const wxString& filter, const wxString& defaultExt)
    : m_docFactory(std::move(doc)), m_frameFactory(std::move(frame)), m_viewFactory(std::move(view)),
      m_nIDResource(nIDResource), m_strFilter(filter), m_strDefExt(defaultExt)
{
}

CDocTemplate::~CDocTemplate()
{
    std::vector<CDocument*> docs = m_docs;
    for (CDocument* d : docs)
        d->m_pDocTemplate = nullptr;
}

// Compares the extension with the first pattern group of the filter, ignoring case. With
// "Text|*.txt;*.log|All|*.*" the patterns are "*.txt" and "*.log", so "/tmp/A.LOG" matches and
// "a.png" does not, whatever the later groups say.
bool CDocTemplate::MatchesPath(const wxString& path) const
{
    if (m_strFilter.empty())
        return false;
    wxString ext = wxFileName(path).GetExt().Lower();
    wxString patterns = m_strFilter.AfterFirst('|').BeforeFirst('|').Lower();
    for (const wxString& p : wxSplit(patterns, ';'))
        if (p == "*." + ext || p == "*.*" || p == "*")
            return true;
    return false;
}

void CDocTemplate::AddDocument(CDocument* pDoc)
{
    pDoc->m_pDocTemplate = this;
    if (std::find(m_docs.begin(), m_docs.end(), pDoc) == m_docs.end())
        m_docs.push_back(pDoc);
}

void CDocTemplate::RemoveDocument(CDocument* pDoc)
{
    m_docs.erase(std::remove(m_docs.begin(), m_docs.end(), pDoc), m_docs.end());
}

CMDIChildWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, bool bDeferTab)
{
    CWinApp* app = AfxGetApp();
    if (!app || !app->m_pMainWnd || !m_frameFactory || !m_viewFactory)
        return nullptr;
    CMDIChildWnd* frame = m_frameFactory();
    // Has to precede Create, which reads the flag to decide whether to add a tab.
    if (bDeferTab)
        frame->DeferTab();
    CView* view = m_viewFactory();
    if (!frame->Create(app->m_pMainWnd, pDoc, view)) {
        // The view is not deleted here, because a failed Create has already done it.
        delete frame;
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CMDIChildWnd* pFrame, CDocument*, BOOL bMakeVisible)
{
    // The view is filled before its tab is brought to the front.
    if (CView* v = pFrame->GetActiveView())
        v->OnInitialUpdate();
    pFrame->OnUpdateFrameTitle(TRUE);
    if (bMakeVisible)
        pFrame->MDIActivate();
}

CDocument* CDocTemplate::OpenDocumentFile(const wxString& path, BOOL bMakeVisible)
{
    CDocument* doc = m_docFactory ? m_docFactory() : nullptr;
    if (!doc)
        return nullptr;
    AddDocument(doc);
    CMDIChildWnd* frame = CreateNewFrame(doc);
    if (!frame) {
        // No view is attached at this point, so a plain delete is enough; the destructor takes the
        // document off the template's list.
        delete doc;
        return nullptr;
    }
    if (path.empty()) {
        wxString title = LoadFrameworkString(IDS_FW_UNTITLED) + wxString::Format("%d", ++m_nUntitledCount);
        doc->SetTitle(title);
        if (!doc->OnNewDocument()) {
            doc->OnCloseDocument();
            return nullptr;
        }
    } else {
        CWaitCursor wait;
        if (!doc->OnOpenDocument(path)) {
            // The frame exists by now, so the document is closed rather than deleted: that takes
            // the frame and view down with it.
            doc->OnCloseDocument();
            return nullptr;
        }
        // Path and title are set after a successful load, so a file that failed to open does not
        // reach the recent file list.
        doc->SetPathName(path);
    }
    InitialUpdateFrame(frame, doc, bMakeVisible);
    return doc;
}

void CDocTemplate::CloseAllDocuments(BOOL)
{
    // Closing a document can remove it from m_docs, so the loop runs over a copy. No question
    // about unsaved changes is asked here; the caller has to do that first.
    std::vector<CDocument*> docs = m_docs;
    for (CDocument* d : docs)
        d->OnCloseDocument();
}
