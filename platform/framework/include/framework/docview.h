#pragma once
// Documents, views and document templates.
//
// A document holds data and the list of its views; a view is a window inside
// a child frame that shows one document. Views hear of changes through
// CDocument::UpdateAllViews(sender, numbered hint, hint object). A document
// template ties a document class to its frame and view classes and to the
// file type it opens.
#include <functional>
#include <memory>
#include <vector>

#include "framework/wnd.h"

class CDocument;
class CDocTemplate;
class CFrameWnd;
class CMDIChildWnd;

class CView : public CWnd {
public:
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    CFrameWnd* GetParentFrame() const { return m_pFrame; }

    // Makes the view's window as a child of parent (the child frame's client)
    // and runs OnCreate; answers false when creation failed.
    bool Create(wxWindow* parent, CFrameWnd* frame);
    // The window of the view; the default is a plain window that paints
    // through OnDraw.
    virtual wxWindow* CreateViewWindow(wxWindow* parent);
    // After the window exists: answers 0, or -1 to fail the creation.
    virtual int OnCreate() { return 0; }

    // First update after creation; the default calls OnUpdate(null, 0, null).
    virtual void OnInitialUpdate();
    // The document changed; the default repaints.
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
    virtual void OnDraw(wxDC* pDC) {}
    virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) {}

    // Commands: the view's own table, then its document's.
    BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI) override;

    // Views delete themselves with their window.
    void PostNcDestroy() override;

private:
    friend class CDocument;
    CDocument* m_pDocument = nullptr;
    CFrameWnd* m_pFrame = nullptr;
};

class CDocument : public CCmdTarget {
public:
    // Handles Save (ID_FILE_SAVE), Save As and Close for its views.
    CDocument();
    ~CDocument() override;

    // Sends the hint to every view but the sender, in the order the views were added.
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);

    void AddView(CView* pView);
    void RemoveView(CView* pView);
    const std::vector<CView*>& GetViews() const { return m_views; }

    virtual void SetModifiedFlag(BOOL bModified = TRUE);
    virtual BOOL IsModified() { return m_bModified; }

    const wxString& GetTitle() const { return m_strTitle; }
    // Sets the title and the captions of the document's frames.
    virtual void SetTitle(const wxString& title);
    const wxString& GetPathName() const { return m_strPathName; }
    // Sets the path and the title (the file's name), and adds the path to the
    // recent-file list when bAddToMRU.
    virtual void SetPathName(const wxString& path, BOOL bAddToMRU = TRUE);

    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(const wxString& path);
    virtual BOOL OnSaveDocument(const wxString& path);
    // Closes every frame of the document and deletes it.
    virtual void OnCloseDocument();
    virtual void DeleteContents() {}

    // When modified, asks "Save changes to <title>?": Yes saves (answers
    // whether it saved), No answers TRUE, Cancel answers FALSE.
    virtual BOOL SaveModified();
    // Whether the frame may close: only the document's last frame asks SaveModified.
    virtual BOOL CanCloseFrame(CFrameWnd* pFrame);
    // Save to the current path (Save As when there is none).
    virtual BOOL DoFileSave();
    // Save to path, or ask for one when empty.
    virtual BOOL DoSave(const wxString& path, BOOL bReplace = TRUE);

    // Whether closing the last view deletes the document (default true).
    bool m_bAutoDelete = true;

private:
    friend class CDocTemplate;
    std::vector<CView*> m_views;
    wxString m_strTitle;
    wxString m_strPathName;
    BOOL m_bModified = FALSE;
    CDocTemplate* m_pDocTemplate = nullptr;
    bool m_bClosing = false;
};

// Makes documents of one kind with their child frame and view.
class CDocTemplate : public CCmdTarget {
public:
    using DocFactory = std::function<CDocument*()>;
    using ViewFactory = std::function<CView*()>;
    using FrameFactory = std::function<CMDIChildWnd*()>;

    // nIDResource identifies the template (menus and icons of its frames).
    // filter is the file type, "Audio files (*.wav;*.aif)|*.wav;*.aif";
    // defaultExt without dot; empty for documents that are not files.
    CDocTemplate(UINT nIDResource, DocFactory doc, FrameFactory frame, ViewFactory view,
                 const wxString& filter = {}, const wxString& defaultExt = {});
    ~CDocTemplate() override;

    UINT GetResourceID() const { return m_nIDResource; }
    const wxString& GetFilter() const { return m_strFilter; }
    const wxString& GetDefaultExtension() const { return m_strDefExt; }
    // Answers whether this template opens the path (by extension).
    virtual bool MatchesPath(const wxString& path) const;

    // A new document (path empty; OnNewDocument) or one opened from path,
    // shown in a new frame when bMakeVisible. Null when it failed.
    virtual CDocument* OpenDocumentFile(const wxString& path, BOOL bMakeVisible = TRUE);
    // A new frame with a new view on an existing document; with bDeferTab
    // the frame is hidden and has no tab until CMDIChildWnd::AddTab.
    virtual CMDIChildWnd* CreateNewFrame(CDocument* pDoc, bool bDeferTab = false);
    // The first frame's initial update and activation.
    virtual void InitialUpdateFrame(CMDIChildWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);

    void AddDocument(CDocument* pDoc);
    void RemoveDocument(CDocument* pDoc);
    const std::vector<CDocument*>& GetDocuments() const { return m_docs; }
    // Closes (and deletes) every document of this template.
    void CloseAllDocuments(BOOL bEndSession);
    // Untitled numbering: "Untitled1", "Untitled2"...
    int m_nUntitledCount = 0;

protected:
    DocFactory m_docFactory;
    FrameFactory m_frameFactory;
    ViewFactory m_viewFactory;

private:
    UINT m_nIDResource;
    wxString m_strFilter;
    wxString m_strDefExt;
    std::vector<CDocument*> m_docs;
};
