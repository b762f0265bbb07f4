#pragma once
// CApplyTransformDlg: the dialog in which the user sets up one effect. Modal
// (template 320 "Apply Transform") over a document's range, with a looping
// preview on the playback device and a Bypass switch; or modeless (template
// 403 "Edit Transform Settings", no audio) as the settings window of an
// effect chain entry.
//
// The effect's property pages are hosted in a tab control through a page
// site; the dialog grows to the largest page. The presets combo lists the
// effect's built-in presets ("[ROM] ...") and the user's ("[User] ..."), or
// a VST effect's programs; "More" offers Add/Remove preset or the VST
// program and bank commands. OK stores the settings as "(def)" (not for VST
// effects, whose programs hold them), and the next dialog for the class
// loads them when asked to.
//
// The effect is an IAudioTransform or a graph filter (IBaseFilter). Runs on
// the user-interface thread; the preview streams on the graph's threads and
// every wait for it is bounded.
#include <functional>
#include <string>
#include <vector>

#include "appcore/Section.h"
#include "appui/base_dialog.h"
#include "com/unknown.h"
#include "common/PropertyPage.h"
#include "effectschain/TransformChain.h"
#include "effectsgraph/TransformGraph.h"
#include "enginedevices/audio_devices.h"

class wxNotebook;
class wxBookCtrlEvent;

// Where the dialogs find the application's playback device (set once by the
// program at start-up); none means no preview.
using EffectDeviceProvider = std::function<CComPtr<IAudioOutputDevice>()>;
void SetEffectPlaybackDeviceProvider(EffectDeviceProvider provider);
CComPtr<IAudioOutputDevice> GetEffectPlaybackDevice();

class CApplyTransformDlg;
// How the document runs the modal effect dialog: DoModal unless a runner is
// set (tests and scripted checks answer for the user). Answers IDOK or
// IDCANCEL.
using EffectDialogRunner = std::function<INT_PTR(CApplyTransformDlg&)>;
void SetEffectDialogRunner(EffectDialogRunner runner);
INT_PTR RunEffectDialog(CApplyTransformDlg& dlg);

class CApplyTransformDlg : public CBaseDialog, public CTransformSettingsWindow {
public:
    static constexpr UINT IDD = 320;
    static constexpr UINT IDD_SETTINGS = 403;
    static constexpr UINT IDC_PRESETS = 1028;
    static constexpr UINT IDC_MORE = 1041;
    static constexpr UINT IDC_TAB = 1042;
    static constexpr UINT IDC_FRAME = 1037;
    static constexpr UINT IDC_BYPASS = 1039;
    static constexpr UINT IDC_PREVIEW = 1014;
    // Commands of the "More" menus.
    static constexpr UINT ID_ADD_PRESET = 32959;
    static constexpr UINT ID_REMOVE_PRESET = 32960;
    static constexpr UINT ID_SAVE_BANK = 32962;
    static constexpr UINT ID_LOAD_BANK = 32963;
    static constexpr UINT ID_SAVE_PROGRAM = 32964;
    static constexpr UINT ID_LOAD_PROGRAM = 32966;
    static constexpr UINT ID_RENAME_PROGRAM = 32967;

    // audio null: the settings window (range, mask and last settings unused).
    CApplyTransformDlg(IUnknown* audio, const CSection* range, DWORD channelMask, IUnknown* transform,
                       BOOL loadLastSettings, const CLSID& clsid);
    ~CApplyTransformDlg() override;

    // Creates the modeless settings window (template 403, no parent).
    BOOL CreateSettingsWindow();

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void OnTabSelChange(int page);
    void OnPreview();
    void OnBypass();
    void OnPresetSelChange();
    void OnMore();
    // Shows every page again so that it re-reads the effect.
    void RefreshPages();

    // Presets (keyBase is kPresetKeyBase or LastSettingsKeyBase()).
    bool SavePreset(const std::string& keyBase, const std::string& name, BOOL overwrite);
    void LoadPreset(const std::string& keyBase, const std::string& name);
    void FillPresetList();
    void FillProgramList();
    void AddPreset();
    void RemovePreset();
    void RenameProgram();
    void LoadProgramFile();
    void SaveProgramFile();
    void LoadBankFile();
    void SaveBankFile();
    // Runs one of the "More" commands.
    void RunMoreCommand(UINT command);

    // State, for the owner and tests.
    bool InitFailed() const { return m_bInitFailed; }
    bool IsPreviewing() { return m_graph.IsRunning(); }
    CTransformGraph& Graph() { return m_graph; }
    std::size_t GetPageCount() const { return m_pages.size(); }
    const std::vector<std::string>& GetPageTitles() const { return m_pageTitles; }
    int GetRomPresetCount() const { return m_nRomPresets; }
    bool IsVst() const;
    // The effect's own name (IAudioTransform::GetName, or a filter's name); empty when it has none.
    std::string EffectName() const;
    wxSize GetLargestPage() const { return m_largestPage; }

private:
    class CPageSite;
    void CollectPages();
    void ReleasePages();
    void ActivatePage(int index);
    void StopPreview();
    void ShowMoreMenu();

    CTransformGraph m_graph;
    wxNotebook* m_tab = nullptr;
    std::vector<CComPtr<IPropertyPage>> m_pages;
    std::vector<std::string> m_pageTitles;
    std::vector<wxSize> m_pageSizes;
    int m_nCurPage = 0;
    wxRect m_rcPage;
    CSection m_section;
    CComPtr<IUnknown> m_pAudio;
    CComPtr<IUnknown> m_pTransform;
    CLSID m_clsid{};
    int m_nRomPresets = 0;
    DWORD m_dwChannelMask = 0;
    bool m_bInitFailed = false;
    bool m_bLoadLast = false;
    bool m_bSettingsWindow = false;
    wxSize m_largestPage;
    CComPtr<IPropertyPageSite> m_pSite;
};

// The modeless settings window of a chain entry, made on first use and kept
// by the entry until it goes.
CApplyTransformDlg* GetSettingsDialog(CTransformInfo& entry);

// Template 357 "Add Preset": a name of at most 80 characters.
class CAddPresetDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 357;
    static constexpr UINT IDC_NAME = 1061;
    CAddPresetDlg(const wxString& caption, CWnd* parent);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    wxString m_strCaption;
    wxString m_strName;
};

// Template 398 "Remove Preset": picks one of m_names.
class CRemovePresetDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 398;
    static constexpr UINT IDC_LIST = 1028;
    explicit CRemovePresetDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    std::vector<wxString> m_names;
    wxString m_strName;
};
