/*
 * Wraps the toolkit's file chooser twice: for opening audio files with a preview, and for saving
 * with a choice of export filter. Each DoModal ties a hook to a local wxFileDialog, and
 * ShowFollowing calls the hook's Follow at intervals while the chooser is open. Follow hands a
 * changed file or type to the owning object, which updates its state and sets the buttons through
 * the hook's Apply. Hook and chooser live no longer than DoModal, so m_pHook is cleared before it
 * returns. Filter strings are pairs of description and pattern joined by '|', and filter indexes
 * count pairs from 0.
 */
#include "options/FileDialogs.h"

#include <functional>

#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>
#include <wx/filename.h>
#include <wx/timer.h>

#include "appdoc/EncoderSettingsHook.h"
#include "appdoc/SaveDialogChoice.h"
#include "appdoc/SaveServices.h"
#include "appservices/filter_registry.h"
#include "framework/dialog_titles.h"
#include "framework/file_chooser_end.h"
#include "framework/msgbox.h"
#include "framework/wnd.h"
#include "options/OptionsStrings.h"
#include "win32/bstr.h"

// Turns "Wave|*.wav|All|*.*||" into "Wave|*.wav|All|*". The closing bars would otherwise count as
// further empty parts, and "*.*" taken as a plain pattern would miss names without a dot. A filter
// without parts becomes "*".
wxString ToolkitWildcard(wxString filter)
{
    while (filter.EndsWith("|"))
        filter.RemoveLast();
    wxArrayString parts = wxSplit(filter, '|', '\0');
    // Patterns stand at the odd positions, behind their descriptions.
    for (size_t i = 1; i < parts.size(); i += 2)
        if (parts[i] == "*.*")
            parts[i] = "*";
    return parts.empty() ? wxString("*") : wxJoin(parts, '|', '\0');
}

namespace {

// Falls back to the main window, and to null when there is none.
wxWindow* DefaultParent(wxWindow* parent)
{
    if (parent)
        return parent;
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
}

// How often the open chooser is asked which type and file it shows: the
// toolkit does not report every change to the hook.
constexpr int kFollowMs = 200;

// Shows the chooser modally, asking `follow` every kFollowMs what it shows;
// answers the toolkit's answer once the toolkit is done with the dialog.
int ShowFollowing(wxFileDialog& dlg, const std::function<void()>& follow)
{
    // A timer without an owner tells nobody: it is its own owner, so the
    // handler bound to it runs.
    wxTimer timer;
    timer.SetOwner(&timer);
    timer.Bind(wxEVT_TIMER, [&follow](wxTimerEvent&) { follow(); });
    timer.Start(kFollowMs);
    const int answer = dlg.ShowModal();
    // Stopped before the wait, so that no further tick asks a chooser that is already closing.
    timer.Stop();
    WaitUntilToolkitDoneWith(dlg);
    return answer;
}

} // namespace

// In "Wave|*.wav|MPEG|*.mp3;*.mp2" index 1 leads to part 3, and the first of its patterns gives
// "mp3". The answer is empty for an index outside the filter and for patterns such as "*" or "*.*"
// that name no single extension.
wxString GetFilterExtensionOf(const wxString& filter, int index)
{
    const wxArrayString parts = wxSplit(filter, '|', '\0');
    const size_t at = size_t(index) * 2 + 1;
    if (index < 0 || at >= parts.size())
        return {};
    const wxString& pattern = parts[at];
    if (pattern.length() <= 2)
        return {};
    wxString ext = pattern.Mid(2).BeforeFirst(';');
    if (ext.find_first_of("*?") != wxString::npos)
        return {};
    return ext;
}

wxString AppendExtensionIfNone(const wxString& path, const wxString& extension)
{
    // Only the name counts: a dot in a folder's name ("~/first.last/Song")
    // is not the file's extension.
    const size_t slash = path.find_last_of('/');
    const wxString name = slash == wxString::npos ? path : path.Mid(slash + 1);
    // One dot anywhere in the name counts as an extension: "Song" with "wav" becomes "Song.wav",
    // while "Song.old" and ".song" stay as they are.
    if (path.empty() || extension.empty() || name.find('.') != wxString::npos)
        return path;
    return path + "." + extension;
}

// ------------------------------------------------------------------ Open

class CExOpenDialog::CHook : public wxFileDialogCustomizeHook {
public:
    // Owner and chooser are held by reference; both must outlive the hook, which DoModal ensures
    // by creating it after the chooser.
    CHook(CExOpenDialog& owner, wxFileDialog& dlg) : m_owner(owner), m_dlg(dlg) {}
    void AddCustomControls(wxFileDialogCustomize& c) override
    {
        m_pPlay = c.AddButton(LoadFrameworkString(IDS_PLAY));
        m_pStop = c.AddButton(LoadFrameworkString(IDS_STOP));
        m_pPlay->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            // The last tick may be 200 ms old, so the selection is read again and Play takes the
            // file selected now.
            Follow();
            m_owner.OnPlay();
        });
        m_pStop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_owner.OnStop(); });
        // Comes last, because it sets the state of the two buttons, which must exist by then.
        m_owner.OnInitDialog();
    }
    void UpdateCustomControls() override { Follow(); }
    // The selection now; a change restarts a running preview.
    void Follow()
    {
        const wxString now = m_dlg.GetCurrentlySelectedFilename();
        // Most ticks find the same file and end here, so a running preview is not restarted by the
        // polling itself.
        if (now == m_owner.m_strCurrentPath)
            return;
        m_owner.SetCurrentPath(now);
        m_owner.OnFileNameChange();
    }
    void Apply(bool play, bool stop)
    {
        // The buttons are null until the toolkit has called AddCustomControls.
        if (m_pPlay)
            m_pPlay->Enable(play);
        if (m_pStop)
            m_pStop->Enable(stop);
    }

private:
    CExOpenDialog& m_owner;
    wxFileDialog& m_dlg;
    wxFileDialogButton* m_pPlay = nullptr;
    wxFileDialogButton* m_pStop = nullptr;
};

CExOpenDialog::CExOpenDialog(const wxString& filter, IAudioOutputDevice* player)
    : m_strFilter(filter), m_pPlayer(player)
{
}

CExOpenDialog::~CExOpenDialog() { PostNcDestroy(); }

INT_PTR CExOpenDialog::DoModal(wxWindow* parent)
{
    wxFileDialog dlg(DefaultParent(parent), m_strTitle.empty() ? wxString("Open") : m_strTitle, m_strInitialDir,
                     wxString(), ToolkitWildcard(m_strFilter), wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
    // A negative index leaves the toolkit's own first choice.
    if (m_nFilterIndex >= 0)
        dlg.SetFilterIndex(m_nFilterIndex);
    CHook hook(*this, dlg);
    m_pHook = &hook;
    dlg.SetCustomizeHook(hook);
    const int answer = ShowFollowing(dlg, [&hook] { hook.Follow(); });
    // The preview ends with the chooser, after OK as well as Cancel.
    PostNcDestroy();
    m_pHook = nullptr;
    // After Cancel the paths and filter index of an earlier run stay as they were.
    if (answer != wxID_OK)
        return IDCANCEL;
    m_paths.clear();
    dlg.GetPaths(m_paths);
    // With several files this is just their folder; the files themselves are in m_paths.
    m_strPathName = m_paths.size() == 1 ? m_paths[0] : dlg.GetDirectory();
    m_nFilterIndex = dlg.GetFilterIndex();
    return IDOK;
}

void CExOpenDialog::UpdateButtons()
{
    if (m_pHook)
        m_pHook->Apply(m_bPlayEnabled, m_bStopEnabled);
}

// Play is off without a player or while the player reports that it is busy. A failed query counts
// as not busy.
void CExOpenDialog::OnInitDialog()
{
    m_bStopEnabled = false;
    VARIANT_BOOL busy = VARIANT_FALSE;
    m_bPlayEnabled = m_pPlayer && !(SUCCEEDED(m_pPlayer->IsBusy(&busy)) && busy == VARIANT_TRUE);
    UpdateButtons();
}

// Does nothing without a preview of our own, so a device in use by others is not stopped, and it
// can be called again at any stage. The task is aborted first so that it feeds no more audio to
// the device about to be stopped.
void CExOpenDialog::EndPreview()
{
    if (!m_pPreviewTask)
        return;
    m_pPreviewTask->Abort();
    m_pPreviewTask = nullptr;
    // What the device still holds of the file stops with it.
    if (m_pPlayer)
        m_pPlayer->Stop();
}

// Finds an import filter for the file, opens the file with the player as the sink, and starts the
// filter as a task. A step that fails ends the attempt and leaves no task behind in
// m_pPreviewTask.
void CExOpenDialog::OnPlay()
{
    if (!m_pPlayer)
        return;
    // Our own preview is stopped first, so it does not count as someone
    // else's use of the device.
    EndPreview();
    VARIANT_BOOL busy = VARIANT_FALSE;
    if (SUCCEEDED(m_pPlayer->IsBusy(&busy)) && busy == VARIANT_TRUE) {
        m_bPlayEnabled = false;
        UpdateButtons();
        return;
    }
    auto sink = m_pPlayer.As<IAudioSink>();
    const wxString path = m_strCurrentPath;
    if (!sink || path.empty())
        return;
    CComPtr<IImportFilter> filter = FindImportFilter(path.utf8_string());
    if (!filter)
        return;
    CComBSTR bpath(path.utf8_string());
    if (FAILED(filter->Open(bpath, sink)))
        return;
    auto task = filter.As<ICoreTask>();
    if (!task || FAILED(task->Start()))
        return;
    // Kept only after a successful start: a set pointer means a preview was started, and
    // EndPreview and OnFileNameChange rely on that.
    m_pPreviewTask = task;
    m_bPlayEnabled = false;
    m_bStopEnabled = true;
    UpdateButtons();
}

void CExOpenDialog::OnStop()
{
    EndPreview();
    m_bPlayEnabled = bool(m_pPlayer);
    m_bStopEnabled = false;
    UpdateButtons();
}

// A new selection never starts a preview by itself; it only carries on one already begun. OnStop
// also resets the buttons, so if the new selection cannot be played, Play is on and Stop is off.
void CExOpenDialog::OnFileNameChange()
{
    if (!m_pPreviewTask)
        return;
    OnStop();
    OnPlay();
}

void CExOpenDialog::PostNcDestroy() { EndPreview(); }

// ------------------------------------------------------------------ Save

class CExSaveDialog::CHook : public wxFileDialogCustomizeHook {
public:
    CHook(CExSaveDialog& owner, wxFileDialog& dlg, const wxString& filter)
        : m_owner(owner), m_dlg(dlg), m_encoder(MakeEncoderSettingsHook(filter))
    {
    }
    void AddCustomControls(wxFileDialogCustomize& c) override
    {
        m_pOptions = c.AddButton(LoadFrameworkString(IDS_OPTIONS));
        m_pOptions->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            // Brings the type up to date first, so the settings shown are those of the type now in
            // the chooser.
            Follow();
            m_owner.OnOptions();
        });
        // MakeEncoderSettingsHook may give nothing, so each use tests for it.
        if (m_encoder) {
            m_encoder->AddCustomControls(c);
            m_encoder->ShowFor(m_owner.m_nFilterIndex);
        }
        // The dialog's first type, as OnInitDialog sees it.
        m_owner.OnTypeChange();
        Apply();
    }
    void UpdateCustomControls() override { Follow(); }
    void TransferDataFromCustomControls() override
    {
        if (m_encoder)
            m_encoder->TransferDataFromCustomControls();
    }
    // The toolkit's chooser neither reports a change of type to the hook
    // nor renames the typed name: the type is looked at while the dialog
    // runs, and the name follows it here.
    void Follow()
    {
        const int now = m_dlg.GetFilterIndex();
        if (now < 0 || now == m_owner.m_nFilterIndex)
            return;
        // Stored before OnTypeChange below, which looks up the export filter for the current type.
        m_owner.m_nFilterIndex = now;
        // Only the name without its folder is worked on, and it is written back only if the new
        // type changes it.
        const wxString name = wxFileName(m_dlg.GetPath()).GetFullName();
        const wxString renamed = name.empty() ? name : NameForSaveFilter(name, m_owner.m_strFilter, now);
        if (!renamed.empty() && renamed != name)
            m_dlg.SetFilename(renamed);
        if (m_encoder)
            m_encoder->ShowFor(now, m_dlg.GetExtraControl());
        // Must run before Apply, which reads the options flag that it sets.
        m_owner.OnTypeChange();
        Apply();
    }
    void Apply()
    {
        if (m_pOptions)
            m_pOptions->Enable(m_owner.IsOptionsEnabled());
    }

private:
    CExSaveDialog& m_owner;
    wxFileDialog& m_dlg;
    std::unique_ptr<CEncoderSettingsHook> m_encoder;
    wxFileDialogButton* m_pOptions = nullptr;
};

CExSaveDialog::CExSaveDialog(const wxString& fileName, const wxString& filter)
    : m_strFileName(fileName), m_strFilter(filter)
{
}

CExSaveDialog::~CExSaveDialog() = default;

INT_PTR CExSaveDialog::DoModal(wxWindow* parent)
{
    wxFileDialog dlg(DefaultParent(parent), LoadFrameworkString(IDS_FW_SAVE_AS), m_strInitialDir, m_strFileName,
                     ToolkitWildcard(m_strFilter), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // Two parts make one type: "Wave|*.wav|MPEG|*.mp3" has four parts, so indexes 0 and 1 are
    // valid and others become 0.
    const int entries = int(wxSplit(m_strFilter, '|', '\0').size() / 2);
    if (m_nFilterIndex < 0 || m_nFilterIndex >= entries)
        m_nFilterIndex = 0;
    dlg.SetFilterIndex(m_nFilterIndex);
    // The export filter's settings window gets the open chooser as its parent; the pointer is
    // cleared as soon as the chooser is done.
    m_pOptionsParent = &dlg;
    CHook hook(*this, dlg, m_strFilter);
    m_pHook = &hook;
    dlg.SetCustomizeHook(hook);
    const int answer = ShowFollowing(dlg, [&hook] { hook.Follow(); });
    m_pHook = nullptr;
    m_pOptionsParent = nullptr;
    if (answer != wxID_OK)
        return IDCANCEL;
    // The type the user ended with decides the extension and the filter.
    const int chosen = dlg.GetFilterIndex();
    // A type changed after the last tick has not been seen by Follow, so the export filter is
    // chosen again for it here.
    if (chosen >= 0 && chosen != m_nFilterIndex) {
        m_nFilterIndex = chosen;
        OnTypeChange();
    }
    m_strPathName = dlg.GetPath();
    return IDOK;
}

// A type without an extension or export filter leaves the pointer null and the options off. A
// failed HasSettings counts as having none.
void CExSaveDialog::OnTypeChange()
{
    const wxString ext = GetFilterExtension();
    m_pExportFilter = ext.empty() ? nullptr : FindDocumentExportFilter(ext.utf8_string());
    m_bOptionsEnabled = false;
    if (!m_pExportFilter)
        return;
    m_pExportFilter->SetBitsPerSample(SHORT(m_nBitsPerSample));
    VARIANT_BOOL has = VARIANT_FALSE;
    CComBSTR bext(ext.utf8_string());
    m_bOptionsEnabled = SUCCEEDED(m_pExportFilter->HasSettings(bext, &has)) && has == VARIANT_TRUE;
}

void CExSaveDialog::OnOptions()
{
    if (!m_pExportFilter)
        return;
    const wxString ext = GetFilterExtension();
    CComBSTR bext(ext.utf8_string());
    VARIANT_BOOL has = VARIANT_FALSE;
    if (SUCCEEDED(m_pExportFilter->HasSettings(bext, &has)) && has == VARIANT_TRUE)
        m_pExportFilter->ShowSettings(bext, m_pOptionsParent);
}
