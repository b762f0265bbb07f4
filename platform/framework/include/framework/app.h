#pragma once
// The application object: document templates, opening and creating documents,
// the recent-file list (kept in the profile), the profile itself and the
// last stop of command routing. One exists per program; AfxGetApp finds it.
#include <functional>
#include <memory>
#include <vector>

#include "framework/frames.h"

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const wxString& appName);
    ~CWinApp() override;

    // The application's name, shown in captions and put in place of "§APPNAME§".
    wxString m_pszAppName;
    // The main frame. Not owned: the program keeps the frame object and
    // deletes it in ExitInstance at the latest (its window is gone by then).
    CMDIFrameWnd* m_pMainWnd = nullptr;

    // The command line without the program name, set before InitInstance.
    std::vector<wxString> m_args;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance();
    // Idle time; answer TRUE to be called again before the next event.
    virtual BOOL OnIdle(LONG lCount) { return FALSE; }

    // Takes ownership of the template.
    void AddDocTemplate(CDocTemplate* pTemplate);
    const std::vector<std::unique_ptr<CDocTemplate>>& GetDocTemplates() const { return m_templates; }

    // Opens path with the template that matches it (the first template when
    // none does); a document already open with that path is activated instead.
    virtual CDocument* OpenDocumentFile(const wxString& path);
    // A new document of the first template.
    virtual void OnFileNew();
    // Asks for files and opens them.
    virtual void OnFileOpen();
    // The open-dialog filter of all templates' file types.
    virtual wxString GetOpenFilter() const;

    // Recent files: at most nMaxMRU entries (the program uses 8), newest first,
    // loaded from and saved to the profile section "Recent File List".
    void LoadStdProfileSettings(UINT nMaxMRU = 8);
    virtual void AddToRecentFileList(const wxString& path);
    void RemoveFromRecentFileList(size_t index);
    const std::vector<wxString>& GetRecentFiles() const { return m_recent; }
    // Called after the recent-file list changed, so that a menu showing it
    // can follow before it is next opened.
    virtual void OnRecentFileListChanged() {}

    // Asks every modified document; FALSE when the user cancelled.
    BOOL SaveAllModified();
    void CloseAllDocuments(BOOL bEndSession);
    std::vector<CDocument*> GetAllDocuments() const;

    // Profile (the settings store): section and entry as the program names them.
    void SetRegistryKey(const wxString& company);
    UINT GetProfileInt(const wxString& section, const wxString& entry, int nDefault);
    BOOL WriteProfileInt(const wxString& section, const wxString& entry, int nValue);
    wxString GetProfileString(const wxString& section, const wxString& entry, const wxString& def = {});
    BOOL WriteProfileString(const wxString& section, const wxString& entry, const wxString& value);

    // The active view changed (called by the main frame).
    virtual void OnActiveViewChanged(CView* pView) {}

    // File commands: New, Open, recent files, Exit.
    BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI) override;

protected:
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    std::vector<wxString> m_recent;
    UINT m_nMaxMRU = 0;

private:
    void SaveRecentFiles();
};

CWinApp* AfxGetApp();

// Runs the program: initialises the toolkit, calls InitInstance and, when it
// answered TRUE, runs the event loop until the main frame is gone; answers
// ExitInstance's value.
int RunFrameworkApp(int argc, char** argv, CWinApp& app);

// The wait cursor for the scope of the object.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore();
};

// Hands work from any thread to the user-interface thread; it runs there at
// the next turn of the event loop. Only the UI thread touches windows.
void RunOnUiThread(std::function<void()> fn);
