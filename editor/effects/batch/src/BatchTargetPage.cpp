/*
 * Lets the user choose output type, format, folder and effects, hear one job as a preview and
 * start the run. The controls write into the shared document as they change, and the effect list
 * is refilled from the document's chain after an edit. Loading, adding, moving or removing effects
 * stops the preview before the chain is touched. RunProcessing remembers folder and type and opens
 * the progress dialog, which moves the document along from a timer and from a handler called at
 * the end of each pass, until the run ends or the user cancels.
 */
#include <wx/checkbox.h>
#include <wx/ctrlsub.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "appservices/app_paths.h"
#include "appservices/filter_registry.h"
#include "effectsbatch/BatchPages.h"
#include "effectsbatch/BatchStrings.h"
#include "effectsdialog/ApplyTransformDlg.h"
#include "effectsdialog/TransformBrowser.h"
#include "effectspane/ChainerBar.h"
#include "framework/app.h"
#include "framework/msgbox.h"
#include "win32/bstr.h"

namespace {

wxItemContainer* Items(const CWnd* w, UINT id) { return dynamic_cast<wxItemContainer*>(w->GetDlgItem(int(id))); }

// Channel counts by list index, in the order of the texts that OnInitDialog appends: the third
// line, 5.1, has index 2 and gives 6.
constexpr short kChannelChoices[] = {1, 2, 6, 8};

} // namespace

CBatchTargetPage::CBatchTargetPage(CBatchWizDoc* pDoc, CWizardMgr* pMgr) : CBatchPreviewPage(IDD, pDoc, pMgr)
{
    AddNotify(IDC_TYPE, CBN_SELCHANGE, [this] { OnTypeChanged(); });
    AddCommand(IDC_OPTIONS, [this] {
        auto& doc = *m_pBatchDoc;
        if (!doc.m_pExportFilter) return;
        CComBSTR ext(doc.m_strExtension.utf8_string());
        VARIANT_BOOL has = VARIANT_FALSE;
        doc.m_pExportFilter->HasSettings(ext, &has);
        if (!has)
            AfxMessageBox(LoadFrameworkString(BatchStr::NoSettings), MB_OK | MB_ICONINFORMATION);
        else
            doc.m_pExportFilter->ShowSettings(ext, m_hWnd);
    });
    AddCommand(IDC_KEEP_FORMAT, [this] {
        // The flag in the document is what counts: it is flipped first and the box is then set
        // from it.
        m_pBatchDoc->m_bKeepFormat = !m_pBatchDoc->m_bKeepFormat;
        UpdateFormatControls();
    });
    AddNotify(IDC_RATE, EN_CHANGE, [this] {
        long rate = 0;
        // Text that is not a whole number is stored as 0: "48000" gives 48000, while "48k" or an
        // empty field gives 0.
        m_pBatchDoc->m_nSampleRate = GetDlgItemText(IDC_RATE).ToLong(&rate) ? int(rate) : 0;
    });
    AddNotify(IDC_BITS, CBN_SELCHANGE, [this] {
        // Index 0 gives 8 bits, 1 gives 16 and 3 gives 32; no selection, which is -1, gives 0.
        if (auto* c = Items(this, IDC_BITS)) m_pBatchDoc->m_nBitsPerSample = short(8 * (c->GetSelection() + 1));
    });
    AddNotify(IDC_CHANNELS, CBN_SELCHANGE, [this] {
        const int n = Items(this, IDC_CHANNELS) ? Items(this, IDC_CHANNELS)->GetSelection() : -1;
        m_pBatchDoc->m_nChannels = n >= 0 && n < 4 ? kChannelChoices[n] : 2;
    });
    AddNotify(IDC_DITHER, CBN_SELCHANGE, [this] {
        // The list index itself is the stored value, so the order of the dither texts in
        // OnInitDialog must not change on its own.
        if (auto* c = Items(this, IDC_DITHER)) m_pBatchDoc->m_nDither = short(c->GetSelection());
    });
    AddNotify(IDC_FOLDER, EN_CHANGE, [this] { m_pBatchDoc->m_strTargetFolder = GetDlgItemText(IDC_FOLDER); });
    AddCommand(IDC_BROWSE, [this] {
        CString path = GetDlgItemText(IDC_FOLDER);
        if (ChooseBatchFolder(path)) {
            m_pBatchDoc->m_strTargetFolder = path;
            SetDlgItemText(IDC_FOLDER, path);
        }
    });
    AddCommand(IDC_ADD, [this] {
        CTransformBrowser browser;
        if (browser.DoModal() != IDOK) return;
        // An empty VST path means that the choice is identified by its class id.
        AddEffect(browser.m_strVSTPath.empty() ? std::make_unique<CTransformInfo>(browser.m_clsid)
                                               : std::make_unique<CTransformInfo>(browser.m_strVSTPath));
    });
    AddCommand(IDC_REMOVE, [this] { RemoveEffect(); });
    AddCommand(IDC_EDIT, [this] {
        ShowEffectSettings(m_pList ? m_pList->GetSelectedEntry(m_pBatchDoc->m_chain) : nullptr);
    });
    AddCommand(IDC_LOAD_CHAIN, [this] {
        // wxFileDialog takes pairs of description and pattern with no bar at the end, so trailing
        // bars are cut off.
        wxString filter = LoadFrameworkString(BatchStr::ChainFileFilter);
        while (filter.EndsWith("|")) filter.RemoveLast();
        wxFileDialog dlg(m_hWnd, wxString(), wxString(), wxString(), filter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dlg.ShowModal() != wxID_OK) return;
        // Stopped only after a file was chosen: cancelling the dialog leaves a running preview
        // alone.
        OnStop();
        std::string unreadable;
        const bool ok = m_pBatchDoc->m_chain.LoadFromFile(dlg.GetPath().utf8_string(), nullptr, &unreadable);
        // Refilled after a failed load too, so that the list shows whatever the chain now holds.
        RefillEffects();
        if (!ok)
            AfxMessageBox(unreadable.empty()
                              ? wxString::Format(LoadFrameworkString(BatchStr::NotAChain), dlg.GetPath())
                              : wxString::FromUTF8(unreadable),
                          MB_OK | MB_ICONERROR);
    });
    AddCommand(IDC_PREVIEW, [this] { OnPreview(); });
    AddCommand(IDC_STOP, [this] { OnStop(); });
}

CBatchTargetPage::~CBatchTargetPage() = default;

bool CBatchTargetPage::CanJumpTo() { return !m_pBatchDoc->m_root.m_children.empty(); }

bool CBatchTargetPage::GetNextButton(CString& caption, UINT& nIDBitmap)
{
    caption = LoadFrameworkString(BatchStr::Start);
    nIDBitmap = 355;
    return true;
}

// Takes the first extension named in a filter description, without the dot. "Audio (*.aaa;*.bbb)"
// is cut to "aaa;*.bbb)" and then at the semicolon to "aaa"; with a single pattern the closing
// bracket ends it. Without "*." the result is empty.
CString CBatchTargetPage::ExtensionOf(const CString& description)
{
    const int at = description.Find("*.");
    if (at == wxNOT_FOUND) return {};
    CString ext = description.Mid(size_t(at) + 2);
    const int semicolon = ext.Find(';');
    if (semicolon != wxNOT_FOUND) return ext.Left(size_t(semicolon));
    const int paren = ext.Find(')');
    return paren != wxNOT_FOUND ? ext.Left(size_t(paren)) : ext;
}

BOOL CBatchTargetPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    // The effect list in the place between the headings and the preview row.
    m_pList = std::make_unique<CEffectList>(
        m_hWnd, [this](unsigned from, unsigned to) { OnItemMoved(from, to); }, [this] { OnChecksChanged(); },
        [this] { GetDlgItem(IDC_EDIT) ? OnCommand(IDC_EDIT, 0) : FALSE; });
    // These are dialog units; MapDialogRect turns them into pixels to suit the dialog's font.
    wxRect listRect(7, 97, 300, 57);
    MapDialogRect(listRect);
    m_pList->GetWindow()->SetSize(listRect);

    const UINT LT = ANCHOR_LEFT | ANCHOR_TOP, B = ANCHOR_LEFT | ANCHOR_BOTTOM;
    // The effect list alone is tied to all four sides: it takes up extra height, while the
    // controls below it move with the bottom edge.
    AddAnchor(CEffectList::kId, LT | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    for (UINT id : {1254u, IDC_TYPE, 1171u, IDC_FOLDER}) AddAnchor(id, LT | ANCHOR_RIGHT);
    AddAnchor(IDC_PREVIEW_LIST, ANCHOR_LEFT | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    for (UINT id : {IDC_OPTIONS, IDC_BROWSE}) AddAnchor(id, ANCHOR_RIGHT | ANCHOR_TOP);
    for (UINT id : {IDC_ADD, IDC_REMOVE, IDC_EDIT, IDC_LOAD_CHAIN}) AddAnchor(id, ANCHOR_RIGHT | ANCHOR_TOP);
    for (UINT id : {IDC_PREVIEW, IDC_STOP}) AddAnchor(id, ANCHOR_RIGHT | ANCHOR_BOTTOM);
    AddAnchor(1243, B);

    for (UINT id : {1254u, 1171u, 1170u})
        if (wxWindow* w = GetDlgItem(int(id))) w->SetFont(*GetTitleFont());
    // The check box's text on the blue page.
    if (wxWindow* w = GetDlgItem(IDC_KEEP_FORMAT)) w->SetForegroundColour(*wxWHITE);

    if (auto* c = Items(this, IDC_BITS)) {
        for (const char* t : {"8", "16", "24", "32 (IEEE)"}) c->Append(t);
        // SetSelection raises no change event, so this and the two selections below set only the
        // controls. The document's own starting values have to agree with 16 bits, stereo and no
        // dithering.
        c->SetSelection(1);
    }
    if (auto* c = Items(this, IDC_CHANNELS)) {
        for (const char* t : {"Mono", "Stereo", "5.1 channel surround", "7.1 channel surround"}) c->Append(t);
        c->SetSelection(1);
    }
    if (auto* c = Items(this, IDC_DITHER)) {
        for (const char* t : {"No dithering", "Noise shaping only", "Noise shaping and dithering"}) c->Append(t);
        c->SetSelection(0);
    }
    SetDlgItemText(IDC_RATE, wxString::Format("%d", m_pBatchDoc->m_nSampleRate));
    UpdateFormatControls();

    EnablePrevious();
    EnableNext(true);
    m_pMgr->UpdateButtons();

    CWinApp* app = AfxGetApp();
    const wxArrayString parts = wxSplit(wxString::FromUTF8(BuildExportFilterString()), '|', '\0');
    if (auto* types = Items(this, IDC_TYPE)) {
        // Only the descriptions are used; the patterns are passed over because ExtensionOf reads
        // the extension from the description.
        for (size_t i = 0; i + 1 < parts.size(); i += 2)
            if (!parts[i].empty()) types->Append(parts[i]);
        // The stored number counts from 1, as RunProcessing writes it: 3 means index 2. A number
        // outside the present list falls back to the first type.
        const int last = app ? int(app->GetProfileInt("General", "LastSaveFilter", 1)) - 1 : 0;
        if (types->GetCount() > 0) types->SetSelection(last >= 0 && unsigned(last) < types->GetCount() ? last : 0);
    }
    const wxString music = wxString::FromUTF8(AppPaths::GetMyMusicFolder());
    m_pBatchDoc->m_strTargetFolder = app ? app->GetProfileString("General", "LastAudioDir", music) : music;
    SetDlgItemText(IDC_FOLDER, m_pBatchDoc->m_strTargetFolder);
    // Called by hand, as selecting the type above raised no event; it gives the document its first
    // extension and filter.
    OnTypeChanged();
    RefillEffects();
    UpdatePreviewButtons();
    return TRUE;
}

void CBatchTargetPage::OnTypeChanged()
{
    auto& doc = *m_pBatchDoc;
    auto* types = Items(this, IDC_TYPE);
    const int n = types ? types->GetSelection() : -1;
    doc.m_pExportFilter = nullptr;
    doc.m_strExtension = n >= 0 ? ExtensionOf(types->GetString(unsigned(n))) : CString();
    // findExportFilter may be unset, and then the document is left without a filter. The other
    // users of m_pExportFilter have to test it for null.
    doc.m_pExportFilter = doc.m_engine.findExportFilter ? doc.m_engine.findExportFilter(doc.m_strExtension.utf8_string())
                                                        : nullptr;
    if (doc.m_pExportFilter) {
        CComBSTR ext(doc.m_strExtension.utf8_string());
        VARIANT_BOOL has = VARIANT_FALSE;
        doc.m_pExportFilter->HasSettings(ext, &has);
        if (wxWindow* w = GetDlgItem(IDC_OPTIONS)) w->Enable(has != VARIANT_FALSE);
    }
}

void CBatchTargetPage::UpdateFormatControls()
{
    const bool keep = m_pBatchDoc->m_bKeepFormat;
    if (auto* box = dynamic_cast<wxCheckBox*>(GetDlgItem(IDC_KEEP_FORMAT))) box->SetValue(keep);
    for (UINT id : {IDC_RATE, IDC_BITS, IDC_CHANNELS, IDC_DITHER})
        if (wxWindow* w = GetDlgItem(int(id))) w->Enable(!keep);
}

void CBatchTargetPage::RefillEffects()
{
    if (m_pList) m_pList->Refill(m_pBatchDoc->m_chain);
}

void CBatchTargetPage::OnChecksChanged()
{
    // The changed checks go into the chain even while a preview runs. It is restarted only if
    // something really changed, and a stopped preview is not started.
    const bool changed = m_pList && m_pList->ApplyChecksTo(m_pBatchDoc->m_chain);
    if (changed && m_pBatchDoc->IsPreviewRunning()) {
        OnStop();
        OnPreview();
    }
}

void CBatchTargetPage::OnItemMoved(unsigned from, unsigned to)
{
    // The chain must not be reordered under a running preview. The refill then brings the list
    // back in step with the chain.
    OnStop();
    m_pBatchDoc->m_chain.MoveEntry(from, to);
    RefillEffects();
}

void CBatchTargetPage::AddEffect(std::unique_ptr<CTransformInfo> entry)
{
    if (!entry || !entry->HasEffect()) return;
    OnStop();
    // The move below empties entry, so the bare pointer is taken now; it refers to the object that
    // the chain then owns.
    CTransformInfo* added = entry.get();
    // Before the selected entry; at the end without one.
    auto& chain = m_pBatchDoc->m_chain;
    const int selected = m_pList ? m_pList->GetSelectedIndex() : -1;
    chain.InsertAt(selected >= 0 ? size_t(selected) : chain.GetCount(), std::move(entry));
    RefillEffects();
    // The settings open only when the page is really on screen, so an effect can also be added
    // without any dialog coming up.
    if (m_hWnd && m_hWnd->IsShownOnScreen()) ShowEffectSettings(added);
}

void CBatchTargetPage::RemoveEffect()
{
    const int index = m_pList ? m_pList->GetSelectedIndex() : -1;
    if (index < 0) return;
    OnStop();
    m_pBatchDoc->m_chain.RemoveAt(size_t(index));
    RefillEffects();
}

void CBatchTargetPage::OnShow()
{
    auto* list = Items(this, IDC_PREVIEW_LIST);
    if (!list) return;
    const int remembered = list->GetSelection();
    list->Clear();
    // These pointers lead into the document's tree, where the source page may have removed entries
    // since, so they are built anew at each showing.
    m_previewJobs.clear();
    m_pBatchDoc->BuildJobList(m_previewJobs, nullptr, CString(), false);
    for (CBatchTreeEntry* job : m_previewJobs) list->Append(job->m_strName);
    // The old position is kept, not the old job: with 3 jobs left a remembered 1 stays 1, and a
    // remembered 4 becomes 0.
    if (!m_previewJobs.empty())
        list->SetSelection(remembered >= 0 && size_t(remembered) < m_previewJobs.size() ? remembered : 0);
    UpdatePreviewButtons();
}

void CBatchTargetPage::OnPreview()
{
    auto* list = Items(this, IDC_PREVIEW_LIST);
    const int n = list ? list->GetSelection() : -1;
    // List lines and m_previewJobs share their index. Without a valid choice StartPreview gets
    // null and only refreshes the buttons.
    StartPreview(n >= 0 && size_t(n) < m_previewJobs.size() ? m_previewJobs[size_t(n)] : nullptr);
}

void CBatchTargetPage::UpdatePreviewButtons()
{
    CBatchPreviewPage::UpdatePreviewButtons();
    // The job cannot be changed while it plays; the base class knows only the two buttons.
    if (wxWindow* w = GetDlgItem(IDC_PREVIEW_LIST)) w->Enable(!m_pBatchDoc->IsPreviewRunning());
}

void CBatchTargetPage::OnPrevious() { m_pMgr->GoToPage(CBatchSourcePage::IDD); }

int CBatchTargetPage::RunProcessing()
{
    if (CWinApp* app = AfxGetApp()) {
        app->WriteProfileString("General", "LastAudioDir", GetDlgItemText(IDC_FOLDER));
        const int n = Items(this, IDC_TYPE) ? Items(this, IDC_TYPE)->GetSelection() : 0;
        // No selection, which is -1, is stored as 0; the next OnInitDialog reads that as -1 and
        // takes the first type.
        app->WriteProfileInt("General", "LastSaveFilter", n + 1);
    }
    // The run uses the effects: the preview stops first.
    OnStop();
    CBatchProcessDlg dlg(m_pBatchDoc);
    const int result = int(dlg.DoModal());
    // The wizard closes only after a complete run. After a cancel or a failure the processing is
    // called off and the page stays open, so the user can change the settings and start again.
    if (result == IDOK && m_pBatchDoc->IsFinished()) {
        m_pMgr->CloseWizard();
    } else {
        m_pBatchDoc->CancelProcessing();
    }
    return result;
}

void CBatchTargetPage::OnNext() { RunProcessing(); }

// ---- progress dialog ------------------------------------------------------------

CBatchProcessDlg::CBatchProcessDlg(CBatchWizDoc* pDoc) : CDialog(IDD, static_cast<CWnd*>(nullptr)), m_pBatchDoc(pDoc) {}

CBatchProcessDlg::~CBatchProcessDlg()
{
    *m_alive = false;
    // The document outlives the dialog and must not keep a handler that points to it.
    m_pBatchDoc->SetPassEndedHandler(nullptr);
}

BOOL CBatchProcessDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // A pass that ends is followed at once by the next (the timer only
    // moves the bars), so short files do not wait for ticks.
    std::weak_ptr<bool> alive = m_alive;
    // The handler holds only a weak reference to the flag and tests it before it touches the
    // dialog, so a call that comes after the destructor does nothing.
    m_pBatchDoc->SetPassEndedHandler([this, alive] {
        if (auto a = alive.lock(); a && *a) Step();
    });
    // The handler is set before the start, so that the end of even a very short pass is noticed.
    if (!m_pBatchDoc->StartProcessing()) {
        m_pBatchDoc->SetPassEndedHandler(nullptr);
        // Until the delayed EndDialog runs, this flag makes Step, Finish and OnCancel return at
        // once.
        m_bEnded = true;
        // The modal loop has not begun yet: end it as soon as it has.
        m_hWnd->CallAfter([this] { EndDialog(IDCANCEL); });
        return TRUE;
    }
    SetTimer(kTimer, 100);
    return TRUE;
}

void CBatchProcessDlg::Finish(int result)
{
    // The timer, the handler and the cancel button can all lead here; the first call decides the
    // result and later ones are ignored. Timer and handler are taken away before the dialog ends,
    // so no further step begins.
    if (m_bEnded) return;
    m_bEnded = true;
    KillTimer(kTimer);
    m_pBatchDoc->SetPassEndedHandler(nullptr);
    EndDialog(result);
}

void CBatchProcessDlg::Step()
{
    // A message box of a failed job runs its own loop: the timer must not
    // come back in here meanwhile.
    if (m_bInStep || m_bEnded) return;
    m_bInStep = true;
    float total = 0, file = 0;
    CString name;
    const bool going = m_pBatchDoc->ProcessStep(total, file, name);
    m_bInStep = false;
    if (!going) {
        // Only a run that did every job is a finished one.
        Finish(m_pBatchDoc->IsFinished() ? IDOK : IDFAILED);
        return;
    }
    // The fractions become whole percentages, cut and not rounded: 0.426 gives 42. The clamp keeps
    // values outside 0 to 1 within the bar.
    if (auto* bar = dynamic_cast<wxGauge*>(GetDlgItem(IDC_TOTAL))) bar->SetValue(std::clamp(int(total * 100), 0, 100));
    if (auto* bar = dynamic_cast<wxGauge*>(GetDlgItem(IDC_FILE))) bar->SetValue(std::clamp(int(file * 100), 0, 100));
    // Written only when the name differs, which spares a redraw at every tick.
    if (GetDlgItemText(IDC_NAME) != name) SetDlgItemText(IDC_NAME, name);
}

void CBatchProcessDlg::OnTimer(UINT_PTR) { Step(); }

void CBatchProcessDlg::OnCancel()
{
    if (m_bEnded) return;
    // Should the run end while the question is still open, Finish finds m_bEnded set and the late
    // yes has no effect.
    if (AfxMessageBox(LoadFrameworkString(BatchStr::CancelQuestion), MB_YESNO | MB_ICONQUESTION) == IDYES) Finish(IDCANCEL);
}
