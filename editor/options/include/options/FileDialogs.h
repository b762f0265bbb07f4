#pragma once
// The editor's Open and Save As dialogs: the desktop's file chooser with a
// few controls of our own below it.
//
// CExOpenDialog picks one or several audio files; Play and Stop preview the
// selected file through the application's playback device (decoded by its
// import filter straight into the device). CExSaveDialog keeps the name's
// extension in step with the chosen file type and offers "Options..." when
// the type's export filter has settings; GetPathWithExtension gives the
// chosen path with the type's extension when the name has none.
//
// Filter strings are pairs "text|patterns|" as the import and export filter
// lists build them. The preview and type logic works without the chooser
// shown (tests drive it directly). User-interface thread only.
#include <memory>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "com/unknown.h"
#include "common/ExportFilter.h"
#include "engine/core_task.h"
#include "enginedevices/audio_devices.h"
#include "framework/types.h"

class wxFileDialog;
class wxWindow;

// The extension of entry index of a filter string: the pattern's text after
// its first two characters up to the first ';' ("*.wav;*.wave" gives wav);
// empty when the pattern has two characters or fewer, holds a wildcard
// there ("*.*") or the entry does not exist.
wxString GetFilterExtensionOf(const wxString& filter, int index);
// A filter string ("text|patterns|...|") as the toolkit's file dialogs take
// it: no closing bar, "*.*" as "*" (names without a dot count too); "*" for
// an empty one.
wxString ToolkitWildcard(wxString filter);
// path with "." + extension appended when its last component has no dot
// (and extension is not empty); otherwise path as it is.
wxString AppendExtensionIfNone(const wxString& path, const wxString& extension);

class CExOpenDialog {
public:
    // player: the playback device for previews (a reference is held; null:
    // no preview).
    CExOpenDialog(const wxString& filter, IAudioOutputDevice* player);
    ~CExOpenDialog();

    // Set before DoModal.
    wxString m_strTitle;
    wxString m_strInitialDir;
    int m_nFilterIndex = 0;

    // Runs the chooser: IDOK or IDCANCEL.
    INT_PTR DoModal(wxWindow* parent = nullptr);
    // After IDOK: every chosen path in the chooser's order, the path text
    // (the file when one was chosen, else the folder) and the type index.
    const wxArrayString& GetPaths() const { return m_paths; }
    wxString GetPathName() const { return m_strPathName; }
    int GetFilterIndex() const { return m_nFilterIndex; }

    // The preview. The current path is the single file selected now (empty
    // with several or none).
    void SetCurrentPath(const wxString& path) { m_strCurrentPath = path; }
    void OnInitDialog();
    void OnPlay();
    void OnStop();
    void OnFileNameChange();
    void PostNcDestroy();
    bool IsPlayEnabled() const { return m_bPlayEnabled; }
    bool IsStopEnabled() const { return m_bStopEnabled; }
    bool IsPreviewing() const { return bool(m_pPreviewTask); }

private:
    class CHook;
    void EndPreview();
    void UpdateButtons();

    wxString m_strFilter;
    CComPtr<ICoreTask> m_pPreviewTask;
    CComPtr<IAudioOutputDevice> m_pPlayer;
    wxString m_strCurrentPath;
    wxArrayString m_paths;
    wxString m_strPathName;
    bool m_bPlayEnabled = true;
    bool m_bStopEnabled = false;
    CHook* m_pHook = nullptr; // while DoModal runs
};

class CExSaveDialog {
public:
    CExSaveDialog(const wxString& fileName, const wxString& filter);
    ~CExSaveDialog();

    // Set before DoModal; m_nFilterIndex is also the chosen type afterwards.
    wxString m_strInitialDir;
    int m_nFilterIndex = 0;
    int m_nBitsPerSample = 16;
    // The export filter of the current type (null when none writes it).
    CComPtr<IExportFilter> m_pExportFilter;

    INT_PTR DoModal(wxWindow* parent = nullptr);

    // The extension of the current type (m_nFilterIndex).
    wxString GetFilterExtension() const { return GetFilterExtensionOf(m_strFilter, m_nFilterIndex); }
    // The chosen path, with the type's extension when its name has none.
    wxString GetPathWithExtension() const { return AppendExtensionIfNone(m_strPathName, GetFilterExtension()); }
    wxString GetPathName() const { return m_strPathName; }
    void SetPathName(const wxString& path) { m_strPathName = path; }

    // The type changed to m_nFilterIndex: finds its export filter and
    // enables Options when the filter has settings.
    void OnTypeChange();
    void OnOptions();
    bool IsOptionsEnabled() const { return m_bOptionsEnabled; }
    // The window the settings dialog is shown over.
    wxWindow* m_pOptionsParent = nullptr;

private:
    class CHook;
    wxString m_strFileName;
    wxString m_strFilter;
    wxString m_strPathName;
    bool m_bOptionsEnabled = false;
    CHook* m_pHook = nullptr;
};
