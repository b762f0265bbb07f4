#include "appshell/StartDialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/filename.h>
#include <wx/weakref.h>

#include "appservices/product.h"
#include "appshell/AboutDialogs.h"
#include "appshell/SonavelleApp.h"
#include "appui/alpha_bitmap.h"
#include "appui/window_control.h"
#include "common/Registry.h"
#include "controls/buttons.h"
#include "resources/string_table.h"
#include "win32/bstr.h"
#include "win32/paths.h"

namespace {

constexpr int kFirstChannelCommand = 1000;
constexpr UINT IDS_FIRST_CHOICE = 48403; // "New Recording", "Open...", "Record", ...

CStartDialog::UpdateRunner& Runner()
{
    static CStartDialog::UpdateRunner runner;
    return runner;
}

bool IsWebAddress(const std::string& url)
{
    auto starts = [&](const char* p) {
        const std::size_t n = std::char_traits<char>::length(p);
        if (url.size() <= n)
            return false;
        for (std::size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != p[i])
                return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

// Button, end code and picture (a bitmap id), in the order of the template;
// the captions follow in the string table from IDS_FIRST_CHOICE.
struct Choice {
    UINT id;
    int code;
    UINT picture;
};
constexpr Choice kChoices[] = {{CStartDialog::IDC_NEW, 100, 385}, {CStartDialog::IDC_OPEN, 101, 388},
                               {CStartDialog::IDC_RECORD, 102, 386}, {CStartDialog::IDC_WIZARD, 103, 384},
                               {CStartDialog::IDC_CDPROJECT, 104, 383}};

} // namespace

int GetBuildNumber() { return SV_BUILD_NUMBER & 0xFFFF; }

std::string GetNewsFeedAddress()
{
    CRegistry key;
    if (key.Open(HKEY_LOCAL_MACHINE, kProductKey, TRUE) != ERROR_SUCCESS)
        return {};
    return key.ReadString("NewsFeed", "");
}

CStartDialog::UpdateRunner CStartDialog::SetUpdateRunner(UpdateRunner runner) { return std::exchange(Runner(), std::move(runner)); }

CStartDialog::CStartDialog(std::vector<wxString> recentFiles, std::function<bool(int code)> enabled)
    : CBaseDialog(IDD, static_cast<wxWindow*>(nullptr)), m_recent(std::move(recentFiles)), m_enabled(std::move(enabled))
{
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd)
        m_pParentWnd = app->m_pMainWnd->GetSafeHwnd();
    if (CAlphaBitmap picture; picture.LoadResource(IDB_BACKGROUND))
        m_background = wxBitmap(picture.ToImage());
    AddCommand(IDC_MORE, [this] {
        if (!m_pChannels)
            return;
        wxWindow* more = GetDlgItem(IDC_MORE);
        if (more)
            more->PopupMenu(m_pChannels.get(), 0, more->GetSize().y);
    });
}

BOOL CStartDialog::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    m_hWnd->SetBackgroundColour(*wxWHITE);
    // The picture lies under the controls, which are drawn over it.
    BindWnd(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(m_hWnd);
        if (m_background.IsOk())
            dc.DrawBitmap(m_background, 0, 0, true);
    });
    // The five choices; those the program cannot carry out now are grey.
    UINT caption = IDS_FIRST_CHOICE;
    for (const Choice& c : kChoices) {
        wxWindow* w = GetDlgItem(c.id);
        if (auto button = w ? GetHostedControl(w).As<ISkinButtonCtrl>() : nullptr) {
            button->SetCaption(CComBSTR(LoadResString(caption)));
            button->SetBackColor(0xFFFFFF);
        }
        SetSkinButtonBitmap(c.id, c.picture);
        ++caption;
        if (m_enabled && !m_enabled(c.code))
            EnableSkinButton(c.id, FALSE);
    }
    BindWnd(SV_EVT_CONTROL, [this](CControlEvent& e) {
        const int id = e.GetId();
        for (const Choice& c : kChoices)
            if (id == int(c.id) && e.m_dispid == 1) {
                if (!m_enabled || m_enabled(c.code))
                    OnChoice(c.code);
                return;
            }
        if (id == int(IDC_NEWS) && e.m_dispid == 2 && !e.m_args.empty()) {
            OnChannelsLoaded(e.m_args[0].iVal);
            return;
        }
        if (id == int(IDC_NEWS) && e.m_dispid == 1 && e.m_args.size() >= 3) {
            auto text = [&](size_t i) {
                return i < e.m_args.size() && e.m_args[i].vt == VT_BSTR ? wxString::FromUTF8(BstrToUtf8(e.m_args[i].bstrVal))
                                                                       : wxString();
            };
            OnNewsItem(text(0), text(1), e.m_args[2].lVal, text(3));
            return;
        }
        e.Skip();
    });
    for (UINT id : {IDC_RECENT_CAPTION, IDC_NEWS_CAPTION})
        if (wxWindow* w = GetDlgItem(id); w && GetTitleFont())
            w->SetFont(*GetTitleFont());
    // The recent files as links; a click ends the dialog with the file's command.
    for (size_t i = 0; i < m_links.size(); ++i) {
        const UINT id = IDC_RECENT_FIRST + UINT(i);
        const wxString name = i < m_recent.size() ? wxFileName(m_recent[i]).GetFullName() : wxString();
        SetDlgItemText(id, name);
        if (!name.empty() && m_links[i].SubclassDlgItem(id, this)) {
            m_links[i].SetURL(name);
            const int code = 57616 + int(i);
            m_links[i].m_hWnd->Bind(wxEVT_LEFT_UP, [this, code](wxMouseEvent&) { OnChoice(code); });
        }
    }
    // Compact until the news has arrived; the dialog's own layout runs when
    // it is shown, so the size is set once that is over.
    m_fullSize = m_hWnd->GetSize();
    m_fullClientSize = m_hWnd->GetClientSize();
    auto compact = [this] {
        if (!m_bCompact || !m_hWnd)
            return;
        if (wxWindow* caption = GetDlgItem(IDC_NEWS_CAPTION)) {
            // The client area ends at the news caption's top. Held as the
            // largest size too: a window manager maps a new window at the
            // size it was made with, which undid a plain resize.
            const wxSize client(m_fullClientSize.x, caption->GetPosition().y);
            m_hWnd->SetMaxClientSize(client);
            m_hWnd->SetClientSize(client);
        }
    };
    compact();
    wxWindowRef alive(m_hWnd);
    m_hWnd->CallAfter([alive, compact] {
        if (!alive)
            return;
        compact();
        // Over the main window, which the window manager may have put on
        // top after the dialog appeared.
        alive->Raise();
    });
    if (AfxGetApp() && AfxGetApp()->GetProfileInt("Updates", "StartCheck", 1) != 0) {
        if (wxWindow* panel = GetDlgItem(IDC_NEWS))
            m_pNews = GetHostedControl(panel).As<INewsFeedCtrl>();
        const std::string address = GetNewsFeedAddress();
        if (m_pNews && !address.empty()) {
            m_nMinimumBuild = std::max<long>(long(AfxGetApp()->GetProfileInt("Updates", "IgnoreBuilds", 0)), GetBuildNumber());
            m_pNews->SetMinimumBuild(LONG(m_nMinimumBuild));
            m_pNews->Load(CComBSTR(address));
        }
    }
    return TRUE;
}

void CStartDialog::OnChoice(int code) { EndDialog(code); }

void CStartDialog::OnChannelsLoaded(int count)
{
    if (count <= 0 || !m_pNews)
        return; // a feed that could not be read leaves the dialog compact
    m_bCompact = false;
    m_hWnd->SetMaxSize(wxDefaultSize);
    m_hWnd->SetClientSize(m_fullClientSize);
    LONG current = 0;
    m_pNews->GetCurrentChannel(&current);
    m_pChannels = std::make_unique<wxMenu>();
    for (int i = 0; i < count; ++i) {
        BSTR name = nullptr;
        m_pNews->GetChannelName(i, &name);
        wxMenuItem* item = m_pChannels->AppendRadioItem(kFirstChannelCommand + i, wxString::FromUTF8(BstrToUtf8(name)));
        SysFreeString(name);
        if (i == current)
            item->Check(true);
    }
    m_pChannels->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { OnChannelChosen(e.GetId() - kFirstChannelCommand); });
}

void CStartDialog::OnChannelChosen(int index)
{
    if (!m_pNews || FAILED(m_pNews->SetCurrentChannel(index)))
        return;
    if (m_pChannels)
        if (wxMenuItem* item = m_pChannels->FindItem(kFirstChannelCommand + index))
            item->Check(true);
}

void CStartDialog::OnNewsItem(const wxString& url, const wxString& type, long build, const wxString& sha256)
{
    if (type != "Update") {
        // Other items are web pages; nothing else is handed to the desktop.
        if (IsWebAddress(url.utf8_string()))
            ShellOpen(url.utf8_string());
        return;
    }
    std::string path;
    bool ok = false;
    if (Runner()) {
        ok = Runner()(url, build, sha256, path);
    } else {
        CUpdateDlg dlg(url, build, sha256);
        ok = dlg.DoModal() == IDOK;
        path = dlg.GetTarget();
    }
    if (ok && !path.empty()) {
        // The verified file goes to the desktop, which decides what opening
        // it means; we never run it. Then the program makes way for it.
        ShellOpen(FilePathToUri(path));
        if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd)
            app->m_pMainWnd->PostClose();
    }
    EndDialog(IDOK);
}
