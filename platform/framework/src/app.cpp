/*
 * Runs the program on top of the wx event loop and carries out the commands that belong to the
 * application as a whole: new, open, recent files and exit. RunFrameworkApp wraps the caller's
 * CWinApp in a wxApp, whose OnInit and OnExit pass control to InitInstance and ExitInstance.
 * Commands come in through OnCmdMsg, and paths go on to OpenDocumentFile, which picks a document
 * template. The templates, in the order they were added, decide which document type is tried
 * first, and the recent file list is mirrored in the profile.
 */
#include "framework/app.h"

#include <algorithm>
#include <new>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/utils.h>

#include "framework/command_ids.h"
#include "framework/file_chooser_end.h"
#include "framework/msgbox.h"
#include "framework/toolkit_checks.h"
#include "framework_strings.h"
#include "win32/profile.h"

namespace {
// The application constructed last. The destructor clears it only when it still points at the
// object being destroyed, so an older object going away does not unset a newer one.
CWinApp* g_app = nullptr;
const char kRecentSection[] = "Recent File List";

// The result is a temporary that lives until the end of the calling expression, so its c_str() may
// be passed to a call but not kept.
std::string U8(const wxString& s) { return s.utf8_string(); }
} // namespace

CWinApp* AfxGetApp() { return g_app; }

CWinApp::CWinApp(const wxString& appName) : m_pszAppName(appName)
{
    g_app = this;
    AfxSetAppName(appName);
}

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

int CWinApp::ExitInstance()
{
    SaveRecentFiles();
    return 0;
}

// Takes ownership of the template. The first one added also serves File New and paths that no
// template matches.
void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) { m_templates.emplace_back(pTemplate); }

std::vector<CDocument*> CWinApp::GetAllDocuments() const
{
    std::vector<CDocument*> out;
    for (const auto& t : m_templates)
        out.insert(out.end(), t->GetDocuments().begin(), t->GetDocuments().end());
    return out;
}

CDocument* CWinApp::OpenDocumentFile(const wxString& path)
{
    if (m_templates.empty())
        return nullptr;
    wxFileName wanted(path);
    // Makes the path absolute and resolves dots, so that with /home/u as the current directory
    // "a/../song.wav" finds the open document /home/u/song.wav instead of opening it twice.
    wanted.Normalize(wxPATH_NORM_ABSOLUTE | wxPATH_NORM_DOTS);
    for (CDocument* d : GetAllDocuments()) {
        // Documents without a path have no file yet and cannot match.
        if (!d->GetPathName().empty() && wxFileName(d->GetPathName()) == wanted) {
            if (!d->GetViews().empty())
                if (auto* f = dynamic_cast<CMDIChildWnd*>(d->GetViews().front()->GetParentFrame()))
                    f->MDIActivate();
            return d;
        }
    }
    CDocTemplate* chosen = m_templates.front().get();
    for (const auto& t : m_templates) {
        if (t->MatchesPath(path)) {
            chosen = t.get();
            break;
        }
    }
    return chosen->OpenDocumentFile(wanted.GetFullPath());
}

void CWinApp::OnFileNew()
{
    if (!m_templates.empty())
        m_templates.front()->OpenDocumentFile(wxString());
}

wxString CWinApp::GetOpenFilter() const
{
    wxString filter;
    for (const auto& t : m_templates) {
        // A template without a filter is skipped, since it would leave an empty part between two
        // bars. "A|*.a" and "B|*.b" give "A|*.a|B|*.b|All Files (*.*)|*".
        if (t->GetFilter().empty())
            continue;
        if (!filter.empty())
            filter += "|";
        filter += t->GetFilter();
    }
    if (!filter.empty())
        filter += "|";
    return filter + "All Files (*.*)|*";
}

void CWinApp::OnFileOpen()
{
    wxFileDialog dlg(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, wxString(), wxString(), wxString(), GetOpenFilter(),
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
    if (dlg.ShowModal() != wxID_OK)
        return;
    wxArrayString paths;
    dlg.GetPaths(paths);
    for (const wxString& p : paths)
        OpenDocumentFile(p);
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    // OnCmdMsg accepts 16 command ids for recent files, so a longer list would have entries no
    // command reaches.
    m_nMaxMRU = std::min<UINT>(nMaxMRU, 16);
    m_recent.clear();
    for (UINT i = 1; i <= m_nMaxMRU; ++i) {
        std::string entry = "File" + std::to_string(i);
        std::string path = ::GetProfileString(kRecentSection, entry.c_str(), "");
        // Gaps close up on loading: with only File1 and File3 stored, the list holds two paths at
        // indexes 0 and 1.
        if (!path.empty())
            m_recent.push_back(wxString::FromUTF8(path));
    }
}

void CWinApp::AddToRecentFileList(const wxString& path)
{
    if (m_nMaxMRU == 0 || path.empty())
        return;
    // Removing the path before inserting it moves a known file to the front: b added to a, b, c
    // gives b, a, c. The comparison is by exact text.
    m_recent.erase(std::remove(m_recent.begin(), m_recent.end(), path), m_recent.end());
    m_recent.insert(m_recent.begin(), path);
    if (m_recent.size() > m_nMaxMRU)
        m_recent.resize(m_nMaxMRU);
    SaveRecentFiles();
    OnRecentFileListChanged();
}

void CWinApp::RemoveFromRecentFileList(size_t index)
{
    if (index < m_recent.size()) {
        m_recent.erase(m_recent.begin() + std::ptrdiff_t(index));
        SaveRecentFiles();
        OnRecentFileListChanged();
    }
}

void CWinApp::SaveRecentFiles()
{
    if (m_nMaxMRU == 0)
        return;
    // Runs to the maximum, not to the end of the list, so slots no longer in use are written too:
    // with a maximum of 4 and two paths, File3 and File4 get null.
    for (UINT i = 1; i <= m_nMaxMRU; ++i) {
        std::string entry = "File" + std::to_string(i);
        if (i <= m_recent.size())
            ::WriteProfileString(kRecentSection, entry.c_str(), U8(m_recent[i - 1]).c_str());
        else
            ::WriteProfileString(kRecentSection, entry.c_str(), nullptr);
    }
}

// Stops at the first document that refuses. Documents asked before it may already have been saved,
// and none is closed here.
BOOL CWinApp::SaveAllModified()
{
    for (CDocument* d : GetAllDocuments())
        if (!d->SaveModified())
            return FALSE;
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession)
{
    for (const auto& t : m_templates)
        t->CloseAllDocuments(bEndSession);
}

void CWinApp::SetRegistryKey(const wxString& company) { ::SetRegistryKey(U8(company).c_str()); }

UINT CWinApp::GetProfileInt(const wxString& section, const wxString& entry, int nDefault)
{
    return ::GetProfileInt(U8(section).c_str(), U8(entry).c_str(), nDefault);
}

BOOL CWinApp::WriteProfileInt(const wxString& section, const wxString& entry, int nValue)
{
    return ::WriteProfileInt(U8(section).c_str(), U8(entry).c_str(), nValue);
}

wxString CWinApp::GetProfileString(const wxString& section, const wxString& entry, const wxString& def)
{
    return wxString::FromUTF8(::GetProfileString(U8(section).c_str(), U8(entry).c_str(), U8(def).c_str()));
}

BOOL CWinApp::WriteProfileString(const wxString& section, const wxString& entry, const wxString& value)
{
    return ::WriteProfileString(U8(section).c_str(), U8(entry).c_str(), U8(value).c_str());
}

BOOL CWinApp::OnCmdMsg(UINT nID, CCmdUI* pCmdUI)
{
    // Handlers registered on the object come first, so a derived application can replace the
    // built-in commands below.
    if (CCmdTarget::OnCmdMsg(nID, pCmdUI))
        return TRUE;
    bool mru = nID >= ID_FILE_MRU_FILE1 && nID < ID_FILE_MRU_FILE1 + 16;
    // With a pCmdUI the call only asks for the command's state and must not run it.
    if (pCmdUI) {
        if (nID == ID_FILE_NEW || nID == ID_FILE_OPEN || nID == ID_APP_EXIT) {
            pCmdUI->m_bHandled = true;
            return TRUE;
        }
        if (mru) {
            size_t index = nID - ID_FILE_MRU_FILE1;
            pCmdUI->m_bHandled = true;
            pCmdUI->Enable(index < m_recent.size());
            // Menu text counts from one, so index 0 with /music/song.wav shows "&1 song.wav".
            if (index < m_recent.size())
                pCmdUI->SetText(wxString::Format("&%u %s", unsigned(index + 1), wxFileName(m_recent[index]).GetFullName()));
            return TRUE;
        }
        return FALSE;
    }
    if (nID == ID_FILE_NEW) {
        OnFileNew();
        return TRUE;
    }
    if (nID == ID_FILE_OPEN) {
        OnFileOpen();
        return TRUE;
    }
    if (nID == ID_APP_EXIT) {
        if (m_pMainWnd)
            m_pMainWnd->PostClose();
        return TRUE;
    }
    if (mru) {
        size_t index = nID - ID_FILE_MRU_FILE1;
        if (index < m_recent.size()) {
            // A copy, because opening the file may change the list and a reference into it could
            // then dangle.
            wxString path = m_recent[index];
            if (!OpenDocumentFile(path))
                RemoveFromRecentFileList(index);
        }
        return TRUE;
    }
    return FALSE;
}

// ---- running ---------------------------------------------------------------

namespace {
class CFrameworkWxApp : public wxApp {
public:
    explicit CFrameworkWxApp(CWinApp& app) : app_(app) {}
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        InstallFileChooserGuard();
        SetAppName(app_.m_pszAppName);
        app_.m_args.clear();
        for (int i = 1; i < argc; ++i)
            app_.m_args.push_back(argv[i]);
        // The arguments are filled in before this, so InitInstance can read them. When it answers
        // false, wx ends the program without calling OnExit, so ExitInstance does not run.
        if (!app_.InitInstance())
            return false;
        if (app_.m_pMainWnd && app_.m_pMainWnd->m_hWnd)
            SetTopWindow(app_.m_pMainWnd->m_hWnd);
        return true;
    }
    int OnExit() override { return app_.ExitInstance(); }
    // An allocation that failed in an event handler ends that handler with
    // a message, not the program with the user's unsaved work.
    bool OnExceptionInMainLoop() override
    {
        try {
            // wx calls this while the exception is being handled, so rethrowing it here recovers
            // its type.
            throw;
        } catch (const std::bad_alloc&) {
            AfxMessageBox(LoadFrameworkString(IDS_FW_NO_MEMORY), MB_OK | MB_ICONERROR);
            return true;
        } catch (...) {
            return wxApp::OnExceptionInMainLoop();
        }
    }

private:
    CWinApp& app_;
};
} // namespace

int RunFrameworkApp(int argc, char** argv, CWinApp& app)
{
    // A failed toolkit check is logged, never shown to the user as a dialog.
    InstallToolkitCheckHandler();
    // Must come before wxEntry, which then uses this instance. wx deletes it at the end, hence the
    // new; the CWinApp stays the caller's and must outlive the run.
    wxApp::SetInstance(new CFrameworkWxApp(app));
    return wxEntry(argc, argv);
}

// wx counts busy cursors, so nested objects work and the normal cursor returns with the last one
// destroyed.
CWaitCursor::CWaitCursor() { wxBeginBusyCursor(); }
CWaitCursor::~CWaitCursor() { wxEndBusyCursor(); }
void CWaitCursor::Restore() { wxSetCursor(*wxHOURGLASS_CURSOR); }

// The function is queued for the event loop even when called on the user-interface thread, so
// whatever it captures must still be alive later. Without a wx application it is dropped.
void RunOnUiThread(std::function<void()> fn)
{
    if (wxTheApp)
        wxTheApp->CallAfter(std::move(fn));
}
