#pragma once
// CStartDialog: dialog 108 "Welcome to §APPNAME§", shown when the editor
// starts without a file. Five picture buttons (new recording 100, open 101,
// record 102, cleaning wizard 103, CD project 104; a button whose command is
// not available is disabled), links to the four most recent files (57616 ..
// 57619) and the news panel. The dialog only chooses; the application
// carries the choice out (CSonavelleApp::RunStartupChoice).
//
// The news panel loads the feed address of the machine's settings
// (product key "NewsFeed", empty by default: the dialog then stays compact)
// when "Updates"/"StartCheck" (default 1) is on, with the minimum build the
// greater of "Updates"/"IgnoreBuilds" and this build. An item of kind
// exactly "Update" goes to CUpdateDlg; a verified download is handed to the
// desktop as its file:// address (never run by us), the program quits and
// the dialog ends with IDOK. Other items open in the browser (web addresses
// only).
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/menu.h>

#include "appui/base_dialog.h"
#include "appui/hyperlink.h"
#include "controls/news_feed.h"

class CStartDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 108;
    static constexpr UINT IDC_NEW = 1279, IDC_OPEN = 1284, IDC_RECORD = 1158, IDC_WIZARD = 1281, IDC_CDPROJECT = 1280;
    static constexpr UINT IDC_RECENT_CAPTION = 1282, IDC_NEWS_CAPTION = 1283, IDC_NEWS = 1287, IDC_MORE = 1288;
    static constexpr UINT IDC_RECENT_FIRST = 1290;
    // The background picture, drawn at the top-left corner in its own size.
    static constexpr UINT IDB_BACKGROUND = 241;

    // recentFiles: the recent-file list, newest first (may be empty).
    // enabled: whether the choice 100 .. 104 can be carried out.
    CStartDialog(std::vector<wxString> recentFiles, std::function<bool(int code)> enabled = {});

    BOOL OnInitDialog() override;

    // News panel events (also driven by tests).
    void OnChannelsLoaded(int count);
    void OnNewsItem(const wxString& url, const wxString& type, long build, const wxString& sha256);
    void OnChannelChosen(int index);

    bool IsCompact() const { return m_bCompact; }
    const wxBitmap& GetBackground() const { return m_background; }
    wxMenu* GetChannelMenu() const { return m_pChannels.get(); }
    CComPtr<INewsFeedCtrl> GetNews() const { return m_pNews; }
    long GetMinimumBuild() const { return m_nMinimumBuild; }

    // Runs the update dialog for an offer: true with the verified file's
    // path. Replaceable for tests; the default shows CUpdateDlg.
    using UpdateRunner = std::function<bool(const wxString& url, long build, const wxString& sha256, std::string& path)>;
    static UpdateRunner SetUpdateRunner(UpdateRunner runner);

private:
    void OnChoice(int code);
    std::vector<wxString> m_recent;
    std::function<bool(int)> m_enabled;
    std::array<CHyperLink, 4> m_links;
    CComPtr<INewsFeedCtrl> m_pNews;
    std::unique_ptr<wxMenu> m_pChannels;
    wxBitmap m_background;
    wxSize m_fullSize;
    wxSize m_fullClientSize;
    bool m_bCompact = true;
    long m_nMinimumBuild = 0;
};

// The news feed address of the machine's settings (empty: none).
std::string GetNewsFeedAddress();
// The build number of this program (the fourth part of its version).
int GetBuildNumber();
