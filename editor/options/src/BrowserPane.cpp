/*
 * Puts a folder combo and a file list into two dialogs, a child pane and a wizard page, and keeps
 * both controls on the same place. Each dialog builds its CBrowserControls in OnInitDialog from
 * one shared start record, so SetBrowserStart must run before that to have an effect.
 * Notifications arrive at the dialog's OnNotify, which handles opened files (and on the page,
 * clicks) itself and passes the rest to CBrowserControls::OnNotify. An opened file becomes a
 * document in the pane; on the page it is added to the end of the wizard's document.
 */
#include "options/BrowserPane.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include "appdoc/AudioDoc.h"
#include "appservices/filter_registry.h"
#include "framework/app.h"
#include "options/OptionsStrings.h"
#include "win32/paths.h"

namespace {

struct BrowserStart {
    std::string folder;
    std::vector<std::string> extensions;
};

// Built on the first call, so it does not depend on the order in which source files set up their
// globals.
BrowserStart& Start()
{
    static BrowserStart start;
    return start;
}

// The template's placeholder's place, the placeholder itself gone.
wxRect TakePlaceholder(CWnd& dlg, int id)
{
    wxWindow* w = dlg.GetDlgItem(id);
    // A template without the control still yields a usable place: 100 by 20 at the origin.
    if (!w)
        return wxRect(0, 0, 100, 20);
    // Read before Destroy, after which the window can no longer be asked.
    const wxRect r = w->GetRect();
    w->Destroy();
    return r;
}

} // namespace

// Replaces both values together. Controls that already exist keep what they were created with, as
// the record is read in the two OnInitDialog methods alone.
void SetBrowserStart(const std::string& folder, const std::vector<std::string>& extensions)
{
    Start() = {folder, extensions};
}

// An empty extension list means the types the import filters read, and an empty start folder means
// the music folder.
void CBrowserControls::Create(CWnd& dlg, const std::string& startFolder, const std::vector<std::string>& extensions)
{
    m_pDlg = &dlg;
    wxWindow* parent = dlg.GetSafeHwnd();
    // Both placeholders go before the real controls are made, because these take over the same ids
    // and GetDlgItem must find them and not the old windows.
    const wxRect combo = TakePlaceholder(dlg, IDC_FOLDERS);
    const wxRect list = TakePlaceholder(dlg, IDC_FILES);
    m_wndFolders.Create(parent, IDC_FOLDERS, combo);
    m_wndFiles.Create(parent, IDC_FILES, list);
    // Tab order as the template had it: combo, then list.
    if (wxWindow* up = m_wndFolders.GetSafeHwnd())
        m_wndFiles.GetSafeHwnd()->MoveAfterInTabOrder(up);

    std::vector<std::string> accepted = extensions;
    if (accepted.empty())
        GetImportFileExtensions(accepted);
    // Must precede SetFolder: the listing copies the extensions when it starts, so a later change
    // would not reach it.
    m_wndFiles.SetExtensions(accepted);
    const std::string folder = startFolder.empty() ? GetMusicFolder() : startFolder;
    // No music folder: the desktop, from which the user can go anywhere.
    const CNameSpaceItem start = CNameSpaceItem::FromNames(sv::places::PlaceForPath(folder));
    // The list's SetFolder sends no folder notification, so the combo is set here by hand.
    m_wndFiles.SetFolder(start);
    m_wndFolders.SetFolder(start);
    ShowStatus();
}

// Shows the list's folder error in the status line, or empties and hides the line when there is
// none. It runs right after a folder change and again when the listing ends, since a read error is
// known only then.
void CBrowserControls::ShowStatus()
{
    if (!m_pDlg)
        return;
    auto* status = dynamic_cast<wxStaticText*>(m_pDlg->GetDlgItem(IDC_STATUS));
    if (!status)
        return;
    const wxString& error = m_wndFiles.GetFolderError();
    wxString text = LoadFrameworkString(IDS_FOLDER_UNREADABLE);
    text.Replace("%s", error);
    status->SetLabel(error.empty() ? wxString() : text);
    status->Show(!error.empty());
}

// Carries a folder change from one control to the other; true means the notification was used up.
// The list does not answer its own SetFolder with NOTIFY_FOLDER_CHANGED, so a choice in the combo
// does not come back as a change in the list.
bool CBrowserControls::OnNotify(WPARAM wParam, const NMHDR* header)
{
    if (!header)
        return false;
    if (header->hwndFrom == m_wndFiles.GetSafeHwnd()) {
        switch (wParam) {
        case NOTIFY_FOLDER_CHANGED:
            m_wndFolders.SetFolder(m_wndFiles.GetCurrentFolder());
            ShowStatus();
            return true;
        case NOTIFY_LISTING_DONE: ShowStatus(); return true;
        default: return false;
        }
    }
    if (header->hwndFrom == m_wndFolders.GetSafeHwnd() && wParam == NOTIFY_FOLDER_CHOSEN) {
        m_wndFiles.SetFolder(m_wndFolders.GetCurrentFolder());
        ShowStatus();
        return true;
    }
    return false;
}

// ----------------------------------------------------------------- Pane

CBrowserPane::CBrowserPane() : CBaseDialog(IDD, static_cast<wxWindow*>(nullptr))
{
    // Tied to the control's id, which the picture button made in OnInitDialog takes over from the
    // text button.
    AddNotify(IDC_UP, BN_CLICKED, [this] { OnUp(); });
}

CBrowserPane::~CBrowserPane() = default;

BOOL CBrowserPane::Create(wxWindow* parent, int nID)
{
    if (!CreateAsChild(IDD, parent))
        return FALSE;
    // The window takes the id its parent chose, in place of the one it was created with.
    m_hWnd->SetId(nID);
    m_hWnd->Show();
    return TRUE;
}

BOOL CBrowserPane::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    SetWindow(m_hWnd);
    const wxSize s = m_hWnd->GetClientSize();
    m_cxInitial = s.x;
    m_cyInitial = s.y;
    m_hWnd->SetBackgroundColour(ColourFromRef(kBackground));
    m_controls.Create(*this, Start().folder, Start().extensions);
    // The up button shows a picture: a picture button in the text button's place.
    if (wxWindow* text = GetDlgItem(IDC_UP)) {
        const wxRect r = text->GetRect();
        auto* up = new wxBitmapButton(m_hWnd, IDC_UP, wxArtProvider::GetBitmap(wxART_GO_DIR_UP, wxART_BUTTON, wxSize(16, 16)),
                                      r.GetPosition(), r.GetSize());
        // The old button must still exist here, as the new one takes its tab position from it;
        // only then is the old one destroyed.
        up->MoveAfterInTabOrder(text);
        text->Destroy();
        up->SetToolTip("Up One Level");
    }
    // The list takes up growth in both directions and the combo grows in width only, while the up
    // button keeps to the right edge.
    AddAnchor(CBrowserControls::IDC_FILES, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    AddAnchor(CBrowserControls::IDC_FOLDERS, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_UP, ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(CBrowserControls::IDC_STATUS, ANCHOR_LEFT | ANCHOR_RIGHT);
    return TRUE;
}

void CBrowserPane::OnSize(UINT nType, int cx, int cy)
{
    // The base class hears of each size change; the anchors move only once m_hDlg is set.
    CBaseDialog::OnSize(nType, cx, cy);
    if (m_hDlg)
        RepositionAnchors();
}

// GoUp reports the new folder, and OnNotify then brings the combo along.
void CBrowserPane::OnUp() { m_controls.m_wndFiles.GoUp(); }

BOOL CBrowserPane::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT*)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // The list stores the path before it sends this, so it can be read back here. The notification
    // counts as handled even if the path is empty.
    if (header && header->hwndFrom == m_controls.m_wndFiles.GetSafeHwnd() && wParam == NOTIFY_FILE_OPENED) {
        const wxString path = m_controls.m_wndFiles.GetCurrentPath();
        if (!path.empty())
            if (CWinApp* app = AfxGetApp())
                app->OpenDocumentFile(path);
        return TRUE;
    }
    return m_controls.OnNotify(wParam, header) ? TRUE : FALSE;
}

// ------------------------------------------------------------------ Page

CFileOpenPage::CFileOpenPage(CWizardDoc* pDoc, CWizardMgr* pMgr) : CWizardPage(IDD, pDoc, pMgr)
{
    AddNotify(IDC_UP, BN_CLICKED, [this] { OnUp(); });
}

CFileOpenPage::~CFileOpenPage() = default;

BOOL CFileOpenPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    m_controls.Create(*this, Start().folder, Start().extensions);
    AddAnchor(CBrowserControls::IDC_FILES, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    AddAnchor(CBrowserControls::IDC_FOLDERS, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_UP, ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(CBrowserControls::IDC_STATUS, ANCHOR_LEFT | ANCHOR_RIGHT);
    // Next waits for a file.
    EnablePrevious();
    if (m_pMgr)
        m_pMgr->UpdateButtons();
    return TRUE;
}

void CFileOpenPage::OnPrevious()
{
    if (m_pMgr)
        m_pMgr->GoToPage(IDD_PREVIOUS_PAGE);
}

// Reached from the Next button and from opening a file in the list. The file goes in at the
// document's present length, so with a length of 1000 it starts at 1000, behind what is there.
// Without a path or an audio document the page stays.
void CFileOpenPage::OnNext()
{
    const wxString path = m_controls.m_wndFiles.GetCurrentPath();
    auto* doc = dynamic_cast<CAudioDoc*>(m_pDoc);
    if (path.empty() || !doc)
        return;
    doc->InsertAudioFile(path, doc->GetLength(), TRUE);
    if (m_pMgr)
        m_pMgr->GoToPage(IDD_RESTORATION_PAGE);
}

void CFileOpenPage::OnUp() { m_controls.m_wndFiles.GoUp(); }

BOOL CFileOpenPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT*)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->hwndFrom == m_controls.m_wndFiles.GetSafeHwnd()) {
        if (wParam == NOTIFY_FILE_OPENED) {
            OnNext();
            return TRUE;
        }
        if (wParam == NOTIFY_ITEM_CLICKED) {
            // A click on a folder, or on a file of an unknown type, leaves the path empty and so
            // turns Next off again.
            EnableNext(!m_controls.m_wndFiles.GetCurrentPath().empty());
            if (m_pMgr)
                m_pMgr->UpdateButtons();
            return TRUE;
        }
    }
    return m_controls.OnNotify(wParam, header) ? TRUE : FALSE;
}

BOOL CFileOpenPage::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN) {
        // The null test matters: a message without a window would otherwise equal a list that has
        // no window yet.
        const bool inList = pMsg->hwnd && pMsg->hwnd == m_controls.m_wndFiles.GetSafeHwnd();
        // Backspace goes up one folder wherever the focus is on the page, and the focused control
        // does not get the key.
        if (pMsg->wParam == WXK_BACK) {
            OnUp();
            return TRUE;
        }
        // Enter in the list opens the item; anywhere else the page keeps it
        // from the wizard.
        if (pMsg->wParam == VK_RETURN && inList) {
            m_controls.m_wndFiles.OpenItem();
            return TRUE;
        }
    }
    return CWizardPage::PreTranslateMessage(pMsg);
}
