/*
 * Sets up one audio effect in a dialog: it hosts the effect's property pages in a notebook and
 * moves settings between the effect, stored presets and VST files. The constructor does what needs
 * no window (preview graph, pages, last settings); OnInitDialog then sizes the window to the pages
 * and activates the first one. Pages, presets and preview work on the same effect object, so the
 * preview is stopped before settings are applied or pages released. Given audio, the class is a
 * dialog with preview; given none, it is the settings window of a chain entry.
 */
#include "effectsdialog/ApplyTransformDlg.h"

#include "framework/command_ids.h"

#include <algorithm>

#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/checkbox.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include "com/com.h"
#include "common/IAudioTransform.h"
#include "common/IStaticFilterPreset.h"
#include "common/IVSTTransform.h"
#include "directshow/interfaces.h"
#include "effectschain/TransformPreset.h"
#include "engine/audio_data.h"
#include "engine/audio_stream.h"
#include "framework/ddx.h"
#include "framework/msgbox.h"
#include "win32/bstr.h"

namespace {

EffectDeviceProvider& DeviceProvider()
{
    // Built on the first call, so setting the provider does not depend on the start-up order of
    // static objects in other units.
    static EffectDeviceProvider provider;
    return provider;
}

// "text|patterns||" as the toolkit's file dialog takes it.
wxString Wildcard(UINT id)
{
    wxString filter = LoadFrameworkString(id);
    // All trailing bars go, so "A|*.a||" becomes "A|*.a"; an empty string ends the loop at once.
    while (filter.EndsWith("|"))
        filter.RemoveLast();
    return filter;
}

// Puts a window that has grown past the edges of its screen's work area
// back inside it (centred on its parent first, as a dialog opens).
void KeepOnScreen(wxWindow* w)
{
    w->CentreOnParent();
    const int index = wxDisplay::GetFromWindow(w);
    // A window that lies on no display gives wxNOT_FOUND; the first display is used then.
    const wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetClientArea();
    wxRect r = w->GetRect();
    // GetRight() is the last column inside, hence the + 1. With an area from 0 to 999, a window
    // 300 wide at 800 moves to 700. One 1200 wide would get -200, and the outer max brings it to
    // 0, so an oversized window keeps its left and top edges visible.
    r.x = std::max(area.x, std::min(r.x, area.GetRight() + 1 - r.width));
    r.y = std::max(area.y, std::min(r.y, area.GetBottom() + 1 - r.height));
    w->Move(r.GetPosition());
}

// The page's size in pixels, at least 1 x 1.
wxSize PageSize(const PROPPAGEINFO& info) { return wxSize(std::max<LONG>(info.size.cx, 1), std::max<LONG>(info.size.cy, 1)); }

} // namespace

namespace {
EffectDialogRunner& DialogRunner()
{
    static EffectDialogRunner runner;
    return runner;
}
} // namespace

// Setting an empty runner brings back DoModal.
void SetEffectDialogRunner(EffectDialogRunner runner) { DialogRunner() = std::move(runner); }

INT_PTR RunEffectDialog(CApplyTransformDlg& dlg) { return DialogRunner() ? DialogRunner()(dlg) : dlg.DoModal(); }

void SetEffectPlaybackDeviceProvider(EffectDeviceProvider provider) { DeviceProvider() = std::move(provider); }

CComPtr<IAudioOutputDevice> GetEffectPlaybackDevice()
{
    // Without a provider the result is null: the constructor then builds no preview graph and
    // OnInitDialog disables the Preview button.
    return DeviceProvider() ? DeviceProvider()() : CComPtr<IAudioOutputDevice>();
}

// ---- the page site -------------------------------------------------------------

class CApplyTransformDlg::CPageSite final : public CComObject<CPageSite, IPropertyPageSite> {
public:
    // Status reports from a page are accepted and dropped: OnOK applies every page without asking
    // which one has changed.
    HRESULT OnStatusChange(DWORD) override { return S_OK; }
    HRESULT GetLocaleID(DWORD* locale) override
    {
        if (!locale) return E_POINTER;
        *locale = 0x0409;
        return S_OK;
    }
    HRESULT GetPageContainer(IUnknown** container) override
    {
        // The out pointer is cleared even though the call fails, as COM expects, so a page that
        // ignores the result does not use a stray pointer.
        if (container) *container = nullptr;
        return E_NOTIMPL;
    }
    HRESULT TranslateAccelerator(void*) override { return E_NOTIMPL; }
};

// ---- construction ----------------------------------------------------------------

CApplyTransformDlg::CApplyTransformDlg(IUnknown* audio, const CSection* range, DWORD channelMask, IUnknown* transform,
                                       BOOL loadLastSettings, const CLSID& clsid)
    : CBaseDialog(audio ? IDD : IDD_SETTINGS, static_cast<CWnd*>(nullptr)), m_pAudio(audio), m_pTransform(transform),
      m_clsid(clsid), m_dwChannelMask(audio ? channelMask : 0), m_bLoadLast(loadLastSettings != FALSE),
      m_bSettingsWindow(audio == nullptr), m_pSite(CPageSite::Create())
{
    if (range)
        m_section = *range;
    // The graph takes the audio's sample size only when the audio reports a positive one;
    // otherwise its own setting stays.
    if (CComPtr<IAudioData> data = m_pAudio ? m_pAudio.As<IAudioData>() : nullptr) {
        SHORT bits = 16;
        if (SUCCEEDED(data->GetBitsPerSample(&bits)) && bits > 0)
            m_graph.SetBitsPerSample(bits);
    }
    // A preview graph needs both a readable source and an output device. Lacking either is no
    // error: the dialog opens without preview.
    if (CComPtr<IAudioSource> source = m_pAudio ? m_pAudio.As<IAudioSource>() : nullptr) {
        if (CComPtr<IAudioOutputDevice> device = GetEffectPlaybackDevice()) {
            m_graph.AddTransform(m_pTransform);
            // After a failed build the constructor leaves before collecting pages; OnInitDialog
            // sees the flag, shows a message and closes the dialog.
            if (!m_graph.BuildForPreview(m_section, source, int(m_dwChannelMask), device)) {
                m_bInitFailed = true;
                m_graph.Reset();
                return;
            }
        }
    }
    CollectPages();
    // The last settings go into the effect before any page has been activated, so they are already
    // in place when OnInitDialog activates the first page.
    if (m_bLoadLast)
        LoadPreset(LastSettingsKeyBase(), kLastSettingsValue);
}

CApplyTransformDlg::~CApplyTransformDlg()
{
    // The order matters: the graph lets go of the effect first, then the active page takes down
    // its window while the parent panel still exists, then the pages are released, and the dialog
    // window goes last. At most one page is active, because OnTabSelChange deactivates the page it
    // leaves.
    StopPreview();
    if (m_hWnd && m_nCurPage >= 0 && std::size_t(m_nCurPage) < m_pages.size())
        m_pages[std::size_t(m_nCurPage)]->Deactivate();
    ReleasePages();
    if (m_hWnd)
        DestroyWindow();
}

void CApplyTransformDlg::CollectPages()
{
    if (!m_pTransform)
        return;
    CAUUID list;
    // The result is not checked: a list left empty simply yields no pages.
    if (auto specify = m_pTransform.As<ISpecifyPropertyPages>())
        specify->GetPages(&list);
    if (auto transform = m_pTransform.As<IAudioTransform>()) {
        CAUUID own;
        transform->GetPages(&own);
        // The effect's own list replaces the filter list when it names any.
        if (own.cElems) {
            // Whichever list loses is freed here, so exactly one remains for the free at the end
            // of the method.
            CoTaskMemFree(list.pElems);
            list = own;
        } else {
            CoTaskMemFree(own.pElems);
        }
    }
    // The pages edit the effect itself unless it hands out another object for them.
    CComPtr<IUnknown> object = m_pTransform;
    if (auto provider = m_pTransform.As<IPageObjectProvider>()) {
        CComPtr<IUnknown> inner;
        if (SUCCEEDED(provider->GetPageObject(&inner)) && inner)
            object = inner;
    }
    // A page that cannot be created or refuses the object is skipped. Title, size and page are
    // pushed only after both steps succeed, so one index fits all three vectors and also the
    // notebook tab.
    for (ULONG i = 0; i < list.cElems && list.pElems; ++i) {
        CComPtr<IPropertyPage> page;
        if (FAILED(CoCreateInstance(list.pElems[i], page, CLSCTX_INPROC)) || !page)
            continue;
        // The site is handed over before SetObjects, so a page can already reach it while it takes
        // the object.
        if (auto user = page.As<IPropertyPageSiteUser>())
            user->SetPageSite(m_pSite);
        IUnknown* objects[1] = {object.Get()};
        if (FAILED(page->SetObjects(1, objects)))
            continue;
        PROPPAGEINFO info;
        page->GetPageInfo(&info);
        m_pageTitles.push_back(Utf16ToUtf8(BstrView(info.pszTitle)));
        m_pageSizes.push_back(PageSize(info));
        // The strings in PROPPAGEINFO belong to the caller once GetPageInfo has returned; the
        // title has been copied by now.
        SysFreeString(info.pszTitle);
        SysFreeString(info.pszDocString);
        SysFreeString(info.pszHelpFile);
        m_pages.push_back(page);
    }
    // The list itself is ours to free, whatever was made of it.
    CoTaskMemFree(list.pElems);
}

void CApplyTransformDlg::ReleasePages()
{
    for (auto& page : m_pages) {
        // A count of zero tells the page to drop the objects it holds. Without this, a page still
        // referenced elsewhere would keep the effect alive and go on pointing at the site.
        page->SetObjects(0, nullptr);
        if (auto user = page.As<IPropertyPageSiteUser>())
            user->SetPageSite(nullptr);
    }
    m_pages.clear();
}

BOOL CApplyTransformDlg::CreateSettingsWindow()
{
    // Creates the window without a modal loop or a parent, so the call returns as soon as the
    // window exists.
    if (!CDialog::Create(IDD_SETTINGS, static_cast<wxWindow*>(nullptr)))
        return FALSE;
    return TRUE;
}

// ---- initialisation -------------------------------------------------------------

BOOL CApplyTransformDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    // Nothing below may run in this case, since neither pages nor a graph exist.
    if (m_bInitFailed) {
        AfxMessageBox(LoadFrameworkString(246), MB_OK);
        EndDialog(IDCANCEL);
        return TRUE;
    }
    wxWindow* dlg = m_hWnd;
    // The dialog says which effect it sets up.
    if (const std::string name = EffectName(); !name.empty())
        SetWindowText(wxString::FromUTF8(name));
    // The template's tab and frame controls only mark places. Their rectangles are read before the
    // tab control is destroyed, and fixed ones stand in when a control is absent.
    wxWindow* tabPlace = GetDlgItem(IDC_TAB);
    wxWindow* frame = GetDlgItem(IDC_FRAME);
    const wxRect tabRect = tabPlace ? tabPlace->GetRect() : wxRect(10, 40, 350, 24);
    const wxRect frameRect = frame ? frame->GetRect() : wxRect(tabRect.x, tabRect.GetBottom(), tabRect.width, 1);

    m_largestPage = wxSize(0, 0);
    for (const wxSize& s : m_pageSizes)
        m_largestPage = wxSize(std::max(m_largestPage.x, s.x), std::max(m_largestPage.y, s.y));
    // The window only grows: a page 400 wide in a frame of 350 gives dx 50, one 300 wide gives 0.
    // In height the pages get no credit for the frame, so a page 200 high gives dy 212.
    const int dx = std::max(0, m_largestPage.x - frameRect.width);
    // The tab strip's own frame around the pages.
    const int dy = m_pages.empty() ? 0 : m_largestPage.y + 12;
    // Wide enough for the largest page. ActivatePage uses only the width and height, because each
    // page sits at the origin of its own panel.
    m_rcPage = wxRect(frameRect.GetTopLeft(), wxSize(std::max(frameRect.width, m_largestPage.x), m_largestPage.y));

    if (tabPlace)
        tabPlace->Destroy();
    // The notebook takes over the placeholder's ID, which is why the placeholder has to be gone
    // first.
    m_tab = new wxNotebook(dlg, IDC_TAB, tabRect.GetPosition(), wxSize(tabRect.width + dx, tabRect.height + dy));
    // The panels are empty hosts in the order of m_pages, so a tab number is also a page index. A
    // page's own window appears only when ActivatePage runs.
    for (std::size_t i = 0; i < m_pages.size(); ++i)
        m_tab->AddPage(new wxPanel(m_tab, wxID_ANY), wxString::FromUTF8(m_pageTitles[i]), i == 0);
    // Bound after the tabs are added, so a selection event from AddPage cannot activate a page
    // before the layout is finished.
    m_tab->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& e) { OnTabSelChange(e.GetSelection()); });

    // Controls that the template in use does not have are passed over.
    auto shift = [this](UINT id, int x, int y, int widen) {
        if (wxWindow* w = GetDlgItem(id)) {
            w->Move(w->GetPosition() + wxPoint(x, y));
            if (widen)
                w->SetSize(w->GetSize() + wxSize(widen, 0));
        }
    };
    // OK and Cancel only move down below the pages; Preview and Bypass sit at the right edge and
    // also follow the added width.
    if (!m_bSettingsWindow) {
        shift(IDOK, 0, dy, 0);
        shift(IDCANCEL, 0, dy, 0);
        shift(IDC_PREVIEW, dx, dy, 0);
        shift(IDC_BYPASS, dx, dy, 0);
    }
    shift(IDC_MORE, dx, 0, 0);
    shift(IDC_PRESETS, 0, 0, dx);
    // The window grows by the same dx and dy as its contents, and only then is it checked against
    // the screen.
    dlg->SetClientSize(dlg->GetClientSize() + wxSize(dx, dy));
    KeepOnScreen(dlg);

    // ActivatePage does not record the page, so its callers do. With no pages the index stays 0,
    // and the size checks elsewhere reject it.
    m_nCurPage = 0;
    if (!m_pages.empty())
        ActivatePage(0);

    // The same combo box holds programs for a VST effect and presets for any other, so the meaning
    // of its row numbers depends on IsVst().
    if (IsVst())
        FillProgramList();
    else
        FillPresetList();
    AddNotify(IDC_PRESETS, CBN_SELCHANGE, [this] { OnPresetSelChange(); });
    AddCommand(IDC_MORE, [this] { OnMore(); });
    if (!m_bSettingsWindow) {
        AddCommand(IDC_PREVIEW, [this] { OnPreview(); });
        AddCommand(IDC_BYPASS, [this] { OnBypass(); });
        // The device is asked for again, because it may have become busy or gone away since the
        // constructor ran.
        CComPtr<IAudioOutputDevice> device = GetEffectPlaybackDevice();
        VARIANT_BOOL busy = VARIANT_FALSE;
        if (device)
            device->IsBusy(&busy);
        // No preview without a free device, or when no preview graph could be built.
        if (wxWindow* preview = GetDlgItem(IDC_PREVIEW))
            preview->Enable(device && !busy && m_pAudio && m_pAudio.As<IAudioSource>());
    }
    return TRUE;
}

void CApplyTransformDlg::ActivatePage(int index)
{
    if (!m_tab || index < 0 || std::size_t(index) >= m_pages.size())
        return;
    wxWindow* panel = m_tab->GetPage(std::size_t(index));
    // The rectangle is relative to the panel, which becomes the parent of the page's window.
    RECT rc;
    rc.left = 0;
    rc.top = 0;
    rc.right = m_rcPage.width;
    rc.bottom = m_rcPage.height;
    // Activate creates the page's window, with FALSE for a page that is not modal; Show then makes
    // it visible.
    m_pages[std::size_t(index)]->Activate(panel, &rc, FALSE);
    m_pages[std::size_t(index)]->Show(SW_SHOW);
}

void CApplyTransformDlg::OnTabSelChange(int page)
{
    // Selecting the current tab again is ignored, otherwise its page would be torn down and
    // rebuilt. A negative number means no tab is selected.
    if (page < 0 || page == m_nCurPage || std::size_t(page) >= m_pages.size())
        return;
    if (m_nCurPage >= 0 && std::size_t(m_nCurPage) < m_pages.size())
        m_pages[std::size_t(m_nCurPage)]->Deactivate();
    ActivatePage(page);
    m_nCurPage = page;
}

void CApplyTransformDlg::RefreshPages()
{
    // A repeated Show is the only sign the pages get that a preset has changed the effect beneath
    // them.
    for (auto& page : m_pages)
        page->Show(SW_SHOW);
}

std::string CApplyTransformDlg::EffectName() const
{
    if (!m_pTransform)
        return {};
    // An audio transform has the last word: when it gives no name the result is empty, and the
    // filter's name is not tried. OnInitDialog then leaves the template's caption.
    if (auto transform = m_pTransform.As<IAudioTransform>()) {
        BSTR name = nullptr;
        std::string text;
        if (SUCCEEDED(transform->GetName(&name)) && name)
            text = Utf16ToUtf8(BstrView(name));
        SysFreeString(name);
        return text;
    }
    if (auto filter = m_pTransform.As<IBaseFilter>()) {
        std::string name;
        if (SUCCEEDED(filter->QueryFilterInfo(&name, nullptr)))
            return name;
    }
    return {};
}

bool CApplyTransformDlg::IsVst() const { return m_pTransform && m_pTransform.As<IVSTTransform>(); }

// ---- preview, bypass, OK and Cancel -----------------------------------------------

void CApplyTransformDlg::OnPreview()
{
    wxWindow* button = GetDlgItem(IDC_PREVIEW);
    // The graph's state decides, not the button's text, so one button both starts and stops.
    if (m_graph.IsRunning()) {
        if (button)
            SetChildText(button, LoadFrameworkString(385));
        m_graph.Stop();
        return;
    }
    if (button)
        SetChildText(button, LoadFrameworkString(386));
    m_graph.Run();
}

void CApplyTransformDlg::OnBypass()
{
    auto* check = dynamic_cast<wxCheckBox*>(GetDlgItem(IDC_BYPASS));
    // Bypass is a channel mask of 0 on the running graph; clearing the box puts back the mask
    // given to the constructor. The graph need not be restarted.
    m_graph.SetChannelMask(check && check->GetValue() ? 0 : int(m_dwChannelMask));
}

void CApplyTransformDlg::StopPreview()
{
    // Runs on OK or Cancel and again in the destructor, also when no graph was ever built, so both
    // calls have to bear repetition.
    m_graph.Stop();
    m_graph.Reset();
}

void CApplyTransformDlg::OnOK()
{
    // Stopped first, so that the pages do not write to the effect while the graph is still running
    // it.
    StopPreview();
    // What is typed on a page but not yet taken (no Enter, the focus still
    // in the field) goes to the effect before its settings are used.
    for (auto& page : m_pages)
        page->Apply();
    // TRUE replaces the previous last settings without asking. If writing fails the user sees a
    // message, but the dialog still closes with IDOK. VST effects are left out.
    if (!IsVst())
        SavePreset(LastSettingsKeyBase(), kLastSettingsValue, TRUE);
    EndDialog(IDOK);
}

void CApplyTransformDlg::OnCancel()
{
    // Unlike OnOK, this applies no page and stores no last settings.
    StopPreview();
    EndDialog(IDCANCEL);
}

// ---- presets ----------------------------------------------------------------------

bool CApplyTransformDlg::SavePreset(const std::string& keyBase, const std::string& name, BOOL overwrite)
{
    if (!m_pTransform)
        return false;
    // The question comes up only when overwriting was not allowed beforehand and the name is
    // taken. Any answer but Yes leaves the stored preset as it was.
    if (!overwrite && PresetExists(keyBase, m_clsid, name) &&
        AfxMessageBox(LoadFrameworkString(339), MB_YESNO) != IDYES)
        return false;
    std::string error;
    if (!WritePreset(keyBase, m_clsid, name, SaveTransformPreset(m_pTransform), &error)) {
        AfxMessageBox(wxString::Format(LoadFrameworkString(4143), wxString::FromUTF8(error)), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

void CApplyTransformDlg::LoadPreset(const std::string& keyBase, const std::string& name)
{
    // A missing preset is no error: an effect used for the first time has no last settings and
    // keeps its own values.
    if (!m_pTransform || !PresetExists(keyBase, m_clsid, name))
        return;
    LoadTransformPreset(m_pTransform, ReadPreset(keyBase, m_clsid, name));
    RefreshPages();
}

void CApplyTransformDlg::FillPresetList()
{
    auto* combo = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_PRESETS));
    if (!combo)
        return;
    combo->Clear();
    // Reset here so that an effect without built-in presets counts 0. OnPresetSelChange relies on
    // this number to tell the two groups of rows apart.
    m_nRomPresets = 0;
    if (auto rom = m_pTransform ? m_pTransform.As<IStaticFilterPreset>() : nullptr) {
        LONG count = 0;
        // A failed call leaves 0, and a negative count is raised to 0.
        if (SUCCEEDED(rom->GetPresetCount(&count)))
            m_nRomPresets = int(std::max<LONG>(count, 0));
        for (int i = 0; i < m_nRomPresets; ++i) {
            // The zeroed buffer gives an empty name if the call fails, and the forced last zero
            // ends a name that fills all 100 places. The row is added either way, so row i stays
            // preset i.
            WCHAR name[100] = {};
            rom->GetPresetName(i, name, 100);
            name[99] = 0;
            combo->Append(LoadFrameworkString(333) + " " + wxString::FromUTF8(Utf16ToUtf8(std::u16string_view(name))));
        }
    }
    // User presets follow the built-in ones in the order of ListPresetNames; OnPresetSelChange
    // calls the same function to turn a row back into a name.
    for (const auto& name : ListPresetNames(kPresetKeyBase, m_clsid))
        combo->Append(LoadFrameworkString(335) + " " + wxString::FromUTF8(name));
    combo->SetSelection(wxNOT_FOUND);
}

void CApplyTransformDlg::FillProgramList()
{
    auto* combo = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_PRESETS));
    auto vst = m_pTransform ? m_pTransform.As<IVSTTransform>() : nullptr;
    if (!combo || !vst)
        return;
    combo->Clear();
    LONG count = 0;
    // If the call fails, count stays 0 and the list remains empty.
    vst->GetProgramCount(&count);
    for (LONG i = 0; i < count; ++i) {
        BSTR name = nullptr;
        vst->GetProgramName(i, &name);
        std::string text = Utf16ToUtf8(BstrView(name));
        SysFreeString(name);
        // A program without a name is shown by number, counted from 1: program 0 appears as 1.
        combo->Append(text.empty() ? wxString::Format(LoadFrameworkString(264), int(i + 1)) : wxString::FromUTF8(text));
    }
    combo->SetSelection(wxNOT_FOUND);
}

void CApplyTransformDlg::OnPresetSelChange()
{
    auto* combo = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_PRESETS));
    if (!combo || combo->GetSelection() == wxNOT_FOUND)
        return;
    const int index = combo->GetSelection();
    // For a VST effect the row is the program number itself, as FillProgramList adds one row for
    // each program.
    if (auto vst = m_pTransform.As<IVSTTransform>()) {
        vst->SetProgram(index);
        return;
    }
    // With 3 built-in presets, rows 0 to 2 are those and row 3 is the user's first preset.
    const CPresetChoice choice = PresetAtComboIndex(index, m_nRomPresets);
    if (choice.kind == CPresetChoice::Rom) {
        if (auto rom = m_pTransform.As<IStaticFilterPreset>())
            rom->SetPreset(choice.index);
        RefreshPages();
    } else if (choice.kind == CPresetChoice::User) {
        // The names are read again, so the size check covers a list that has become shorter since
        // the combo box was filled.
        const auto names = ListPresetNames(kPresetKeyBase, m_clsid);
        if (std::size_t(choice.index) < names.size())
            LoadPreset(kPresetKeyBase, names[std::size_t(choice.index)]);
    }
}

void CApplyTransformDlg::OnMore() { ShowMoreMenu(); }

void CApplyTransformDlg::ShowMoreMenu()
{
    wxMenu menu;
    if (IsVst()) {
        AppendMenuCommand(&menu, ID_RENAME_PROGRAM, "&Rename Program...");
        menu.AppendSeparator();
        AppendMenuCommand(&menu, ID_SAVE_PROGRAM, "&Save Program...");
        AppendMenuCommand(&menu, ID_LOAD_PROGRAM, "&Load Program...");
        AppendMenuCommand(&menu, ID_SAVE_BANK, "S&ave Bank...");
        AppendMenuCommand(&menu, ID_LOAD_BANK, "L&oad Bank...");
    } else {
        AppendMenuCommand(&menu, ID_ADD_PRESET, "Add Preset...");
        AppendMenuCommand(&menu, ID_REMOVE_PRESET, "Remove Preset...");
    }
    wxWindow* button = GetDlgItem(IDC_MORE);
    // The menu opens at the button's lower left corner, in the dialog's coordinates; without a
    // button the toolkit picks the position.
    const wxPoint at = button ? button->GetPosition() + wxPoint(0, button->GetSize().y) : wxDefaultPosition;
    const int chosen = m_hWnd->GetPopupMenuSelectionFromUser(menu, at);
    // wxID_NONE means the menu was dismissed. Otherwise the toolkit's ID is turned back into the
    // command number that RunMoreCommand switches on.
    if (chosen != wxID_NONE)
        RunMoreCommand(WxIdToCommand(chosen));
}

void CApplyTransformDlg::RunMoreCommand(UINT command)
{
    switch (command) {
    case ID_ADD_PRESET: AddPreset(); break;
    case ID_REMOVE_PRESET: RemovePreset(); break;
    case ID_SAVE_BANK: SaveBankFile(); break;
    case ID_LOAD_BANK: LoadBankFile(); break;
    case ID_SAVE_PROGRAM: SaveProgramFile(); break;
    case ID_LOAD_PROGRAM: LoadProgramFile(); break;
    case ID_RENAME_PROGRAM: RenameProgram(); break;
    default: break;
    }
}

void CApplyTransformDlg::AddPreset()
{
    CAddPresetDlg dlg(wxString(), this);
    if (dlg.DoModal() != IDOK)
        return;
    // An empty name stores nothing. FALSE makes SavePreset ask before it replaces a preset of the
    // same name.
    if (!dlg.m_strName.empty())
        SavePreset(kPresetKeyBase, dlg.m_strName.utf8_string(), FALSE);
    FillPresetList();
}

// This member hides the free function of the same name, so the call that deletes the preset needs
// its leading "::".
void CApplyTransformDlg::RemovePreset()
{
    CRemovePresetDlg dlg(this);
    // The names have to be in place before DoModal, because the dialog copies them into its list
    // as it opens.
    for (const auto& name : ListPresetNames(kPresetKeyBase, m_clsid))
        dlg.m_names.push_back(wxString::FromUTF8(name));
    if (dlg.DoModal() != IDOK || dlg.m_strName.empty())
        return;
    ::RemovePreset(kPresetKeyBase, m_clsid, dlg.m_strName.utf8_string());
    FillPresetList();
}

void CApplyTransformDlg::RenameProgram()
{
    auto vst = m_pTransform.As<IVSTTransform>();
    if (!vst)
        return;
    CAddPresetDlg dlg(LoadFrameworkString(265), this);
    if (dlg.DoModal() != IDOK)
        return;
    vst->RenameProgram(CComBSTR(dlg.m_strName.utf8_string()));
    auto* combo = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_PRESETS));
    // Refilling the list clears the selection, so the row is remembered here and put back if it
    // still exists.
    const int selected = combo ? combo->GetSelection() : wxNOT_FOUND;
    FillProgramList();
    if (combo && selected != wxNOT_FOUND && selected < int(combo->GetCount()))
        combo->SetSelection(selected);
}

namespace {

// One VST file command: the file dialog, the call, the message on failure.
template <class Call>
void VstFileCommand(wxWindow* parent, bool open, const char* extension, UINT filter, UINT failure, Call call)
{
    wxFileDialog dlg(parent, wxString(), wxString(), wxString(), Wildcard(filter),
                     open ? (wxFD_OPEN | wxFD_FILE_MUST_EXIST) : (wxFD_SAVE | wxFD_OVERWRITE_PROMPT));
    if (dlg.ShowModal() != wxID_OK)
        return;
    wxString path = dlg.GetPath();
    // The test ignores case: "Lead" becomes "Lead.fxp", while "Lead.FXP" stays as typed.
    if (!open && !path.Lower().EndsWith(wxString(".") + extension))
        path += wxString(".") + extension;
    // Anything other than S_OK counts as failure, other success codes included. The temporary
    // string lives only until the call returns.
    if (call(CComBSTR(path.utf8_string())) != S_OK)
        AfxMessageBox(wxString::Format(LoadFrameworkString(failure), path), MB_OK);
}

} // namespace

void CApplyTransformDlg::LoadProgramFile()
{
    // String 263 is the filter for program files and 262 the one for banks; 266 reports a failed
    // load and 267 a failed save.
    if (auto vst = m_pTransform.As<IVSTTransform>())
        VstFileCommand(m_hWnd, true, "fxp", 263, 266, [&](BSTR p) { return vst->LoadProgram(p); });
}

void CApplyTransformDlg::SaveProgramFile()
{
    if (auto vst = m_pTransform.As<IVSTTransform>())
        VstFileCommand(m_hWnd, false, "fxp", 263, 267, [&](BSTR p) { return vst->SaveProgram(p); });
}

void CApplyTransformDlg::LoadBankFile()
{
    if (auto vst = m_pTransform.As<IVSTTransform>())
        VstFileCommand(m_hWnd, true, "fxb", 262, 266, [&](BSTR p) { return vst->LoadBank(p); });
}

void CApplyTransformDlg::SaveBankFile()
{
    if (auto vst = m_pTransform.As<IVSTTransform>())
        VstFileCommand(m_hWnd, false, "fxb", 262, 267, [&](BSTR p) { return vst->SaveBank(p); });
}

// ---- the settings window of a chain entry ---------------------------------------

CApplyTransformDlg* GetSettingsDialog(CTransformInfo& entry)
{
    // Each entry has one settings window, made on the first request and owned by the entry; later
    // requests return the same one. The null audio selects the settings template and rules out
    // preview, and FALSE keeps the entry's own settings from being replaced by the last used ones.
    if (!entry.m_pSettingsDlg) {
        auto dlg = std::make_unique<CApplyTransformDlg>(nullptr, nullptr, 0, entry.m_pTransform, FALSE, entry.m_clsid);
        // A window of its own, not tied to a frame: it first shows in the
        // middle of the screen rather than wherever the desktop puts it.
        if (dlg->CreateSettingsWindow() && dlg->GetSafeHwnd())
            dlg->GetSafeHwnd()->Centre();
        entry.m_pSettingsDlg = std::move(dlg);
    }
    // The cast holds only as long as nothing but a CApplyTransformDlg is stored in this member.
    return static_cast<CApplyTransformDlg*>(entry.m_pSettingsDlg.get());
}

// ---- small dialogs ------------------------------------------------------------------

CAddPresetDlg::CAddPresetDlg(const wxString& caption, CWnd* parent) : CBaseDialog(IDD, parent), m_strCaption(caption) {}

BOOL CAddPresetDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    // AddPreset passes an empty caption and keeps the template's title; RenameProgram passes its
    // own.
    if (!m_strCaption.empty())
        SetWindowText(m_strCaption);
    if (auto* edit = dynamic_cast<wxTextCtrl*>(GetDlgItem(IDC_NAME)))
        edit->SetMaxLength(80);
    return TRUE;
}

void CAddPresetDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_NAME, m_strName);
    // Repeats the field's limit on the string itself, so the 80 characters hold even if no limit
    // was set on the control.
    if (m_strName.length() > 80)
        m_strName.Truncate(80);
}

CRemovePresetDlg::CRemovePresetDlg(CWnd* parent) : CBaseDialog(IDD, parent) {}

BOOL CRemovePresetDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    if (auto* list = dynamic_cast<wxListBox*>(GetDlgItem(IDC_LIST)))
        for (const auto& name : m_names)
            list->Append(name);
    return TRUE;
}

void CRemovePresetDlg::DoDataExchange(CDataExchange* pDX)
{
    // Only reading back is handled here, since OnInitDialog fills the list.
    if (!pDX->m_bSaveAndValidate)
        return;
    auto* list = dynamic_cast<wxListBox*>(GetDlgItem(IDC_LIST));
    // No selected row gives an empty name, which CApplyTransformDlg::RemovePreset treats like
    // Cancel.
    m_strName = list && list->GetSelection() != wxNOT_FOUND ? list->GetString(unsigned(list->GetSelection())) : wxString();
}
