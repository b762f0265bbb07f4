#pragma once
// The batch wizard's pages and dialogs: the source page (tree of sources,
// add / remove / preview), the folder import dialog, the target page (type,
// format, folder, effect chain, preview, Start) and the progress dialog.
// User-interface thread only.
#include <memory>
#include <vector>

#include "appui/base_dialog.h"
#include "appui/wizard.h"
#include "effectsbatch/BatchWizDoc.h"

class CEffectList;
class wxTreeCtrl;
class wxGenericDirCtrl;
class wxImageList;
class wxTimer;

// What the source and target pages share: a Preview button that plays the
// chosen entry through the effect chain and a Stop button, enabled by turns,
// and a timer that notices when the preview has ended by itself.
class CBatchPreviewPage : public CWizardPage {
public:
    static constexpr UINT IDC_PREVIEW = 1163;
    static constexpr UINT IDC_STOP = 1211;
    static constexpr UINT kPreviewTimer = 100;
    // How often the timer looks whether the preview still runs.
    static constexpr UINT kPreviewPollMs = 100;

    void OnTimer(UINT_PTR nIDEvent) override;
    void OnStop();
    // Preview enabled while no preview runs, Stop while one does.
    virtual void UpdatePreviewButtons();

protected:
    CBatchPreviewPage(UINT nIDTemplate, CBatchWizDoc* pDoc, CWizardMgr* pMgr);
    // Starts the preview of `entry` (none for null) and follows it.
    void StartPreview(CBatchTreeEntry* entry);

    CBatchWizDoc* m_pBatchDoc;
};

class CBatchSourcePage : public CBatchPreviewPage {
public:
    static constexpr UINT IDD = 531;
    static constexpr UINT IDC_TREE = 1247;
    static constexpr UINT IDC_ADD_FILES = 1239;
    static constexpr UINT IDC_ADD_FOLDER = 1240;
    static constexpr UINT IDC_CREATE_FOLDER = 1241;
    static constexpr UINT IDC_REMOVE = 1242;
    static constexpr UINT IDC_CD_IMPORT = 1243;

    CBatchSourcePage(CBatchWizDoc* pDoc, CWizardMgr* pMgr);
    ~CBatchSourcePage() override;
    bool FillsPageArea() override { return true; }
    BOOL OnInitDialog() override;
    void OnNext() override;

    void RefreshTree();
    // The selected entry, or null.
    CBatchTreeEntry* GetSelectedEntry();
    void SelectEntry(CBatchTreeEntry* entry);
    // Adds entries at the insertion point of the selection.
    void AddFiles(const std::vector<CString>& paths);
    void AddFolder(const CString& folder, const CString& patterns, bool includeSubfolders);
    void CreateFolder(const CString& name);
    void RemoveSelected();
    // "CD Import": the extraction dialog reads the chosen tracks of a drive
    // into a temporary store; each becomes a CD track entry at the insertion
    // point, titled and tagged as the dialog showed it.
    void ImportCDTracks();
    void OnPreview();
    wxTreeCtrl* GetTree() const;

private:
    void FillLevel(CBatchTreeEntry& entry, const void* parentItem, void* selected);
    std::unique_ptr<wxImageList> m_imageList;
    void* m_hSelected = nullptr;
};

class CImportFolderDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 351;
    static constexpr UINT IDC_FOLDER_TREE = 1103;
    static constexpr UINT IDC_TYPES = 1248;
    static constexpr UINT IDC_SUBFOLDERS = 1249;

    CImportFolderDlg(const CString& folder, CWnd* pParent);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    CString GetFolderPath() const { return m_strFolder; }

    CString m_strFolder;
    std::vector<CString> m_patterns;
    CString m_strPattern;
    BOOL m_bIncludeSubfolders = FALSE;

private:
    wxGenericDirCtrl* m_dirCtrl = nullptr;
};

class CBatchTargetPage : public CBatchPreviewPage {
public:
    static constexpr UINT IDD = 533;
    static constexpr UINT IDC_TYPE = 1131;
    static constexpr UINT IDC_OPTIONS = 1133;
    static constexpr UINT IDC_KEEP_FORMAT = 300;
    static constexpr UINT IDC_RATE = 1076;
    static constexpr UINT IDC_BITS = 1077;
    static constexpr UINT IDC_CHANNELS = 1119;
    static constexpr UINT IDC_DITHER = 1082;
    static constexpr UINT IDC_FOLDER = 1129;
    static constexpr UINT IDC_BROWSE = 1130;
    static constexpr UINT IDC_ADD = 1164;
    static constexpr UINT IDC_REMOVE = 1165;
    static constexpr UINT IDC_EDIT = 1166;
    static constexpr UINT IDC_LOAD_CHAIN = 1167;
    static constexpr UINT IDC_PREVIEW_LIST = 1258;

    CBatchTargetPage(CBatchWizDoc* pDoc, CWizardMgr* pMgr);
    ~CBatchTargetPage() override;
    bool FillsPageArea() override { return true; }
    bool CanJumpTo() override;
    bool GetNextButton(CString& caption, UINT& nIDBitmap) override;
    BOOL OnInitDialog() override;
    void OnShow() override;
    void OnPrevious() override;
    void OnNext() override;

    // The extension named by a type description ("... (*.mp3)" gives mp3).
    static CString ExtensionOf(const CString& description);
    void OnTypeChanged();
    void UpdateFormatControls();
    void RefillEffects();
    void OnChecksChanged();
    void OnItemMoved(unsigned from, unsigned to);
    void AddEffect(std::unique_ptr<CTransformInfo> entry);
    void RemoveEffect();
    void OnPreview();
    // Also the preview list, which picks what Preview plays.
    void UpdatePreviewButtons() override;
    CEffectList* GetEffectList() const { return m_pList.get(); }
    // Start: the progress dialog; its result (IDOK closed the wizard).
    int RunProcessing();

private:
    std::unique_ptr<CEffectList> m_pList;
    std::vector<CBatchTreeEntry*> m_previewJobs;
};

class CBatchProcessDlg : public CDialog {
public:
    static constexpr UINT IDD = 353;
    static constexpr UINT IDC_TOTAL = 1251;
    static constexpr UINT IDC_FILE = 1252;
    static constexpr UINT IDC_NAME = 1269;
    static constexpr UINT kTimer = 100;
    // Ends with this when a job failed: neither finished nor cancelled.
    static constexpr int IDFAILED = 1000;

    explicit CBatchProcessDlg(CBatchWizDoc* pDoc);
    ~CBatchProcessDlg() override;
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnCancel() override;
    // One step of the processing and the bars; also run as soon as a pass ends.
    void Step();

private:
    void Finish(int result);
    CBatchWizDoc* m_pBatchDoc;
    bool m_bInStep = false;
    bool m_bEnded = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
