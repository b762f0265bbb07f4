#pragma once
// The cleaning wizard's document and its two simple first pages.
//
// The wizard leads from a source (a record player or tape deck being
// recorded, or an audio file) through restoration (clicks, crackle,
// clipping, noise, track splitting) to an output (audio files or an audio
// CD). Its document is an audio document at 44,100 Hz, 2 channels, 16 bit
// whose wizard view shows seven pages under three steps:
//
//   109 CImportPage       what to do: record (player or tape), import, help
//   277 CRecordPage       recording (the record player or tape deck)
//   110 CFileOpenPage     choose a file; it is appended with a region
//   404 CConnectionPage   how the equipment is connected (opens the help)
//   243 CRestorationPage  restoration, preview, tracks, further effects
//   112 CExportPage       burn an audio CD or save files
//   405 CFileExportPage   folder, album and type of the files
//
// The pages share CCleaningWizSettings through CAudioDoc::m_pWizardSettings:
// the connection (set on 109 and 404, read by the recording and restoration
// pages) and the effects the output applies (written by the restoration
// page's Next, read by the output pages). The effects are plain pointers:
// the restoration page owns them for the wizard's lifetime.
//
// User-interface thread only.
#include <functional>
#include <list>

#include "appdoc/AudioDoc.h"
#include "appui/wizard.h"
#include "com/unknown.h"
#include "effectscleaning/RestorationDefaults.h"

class CRecordPage;

// What the wizard's pages share.
class CCleaningWizSettings {
public:
    // The effects the output applies, in the order they run (head first).
    // Not owned (see above).
    std::list<IUnknown*> m_transforms;
    // 0 record player wired straight to the sound card (no preamplifier),
    // 1 record player through a stereo system or preamplifier, 2 tape deck.
    int m_nConnection = 0;
};

namespace CleaningPage {
inline constexpr UINT Import = 109;
inline constexpr UINT Record = 277;
inline constexpr UINT FileOpen = 110;
inline constexpr UINT Connection = 404;
inline constexpr UINT Restoration = 243;
inline constexpr UINT Output = 112;
inline constexpr UINT FileExport = 405;
} // namespace CleaningPage

class CCleaningWizDoc : public CAudioDoc {
public:
    // The audio document's engine objects; throws CAudioDocCreateError as
    // CAudioDoc does (CreateOrNull catches it).
    CCleaningWizDoc();
    ~CCleaningWizDoc() override;
    static CCleaningWizDoc* CreateOrNull();

    // Sets the 44.1 kHz / 2 / 16 format, creates the seven pages, points
    // m_pWizardSettings at m_settings and adds the three steps. TRUE.
    BOOL CreatePages(CWizardPageList& pages, CWizardMgr* pMgr) override;
    // The recording page's "Add label" button is disabled: no labels are
    // placed while recording in the wizard.
    void OnPagesCreated() override;

    CCleaningWizSettings m_settings;
    // Made by CreatePages, owned by the wizard view.
    CRecordPage* m_pRecordPage = nullptr;
};

// Services the pages call that tests replace: the help topic shown by the
// connection page (default: the application's help).
using HelpTopicHandler = std::function<void(const CString& topic)>;
HelpTopicHandler SetCleaningHelpHandler(HelpTopicHandler handler);
void ShowCleaningHelp(const CString& topic);

// The "Wizard"/"LPDirect" profile value: non-zero when the record player was
// last said to be wired straight to the sound card (default 1).
inline constexpr char kWizardSection[] = "Wizard";
inline constexpr char kLPDirectEntry[] = "LPDirect";
// The connection "Record from record player" uses for a profile value.
inline int ConnectionForLPDirect(UINT lpDirect) { return lpDirect != 0 ? kConnectionDirect : kConnectionPreamp; }
// The profile value the connection page's Next writes for an option.
inline UINT LPDirectForConnection(int option) { return option == kConnectionDirect ? 1u : 0u; }

class CImportPage : public CWizardPage {
public:
    static constexpr UINT IDD = CleaningPage::Import;
    static constexpr UINT IDC_TITLE = 1168;
    static constexpr UINT IDC_RECORD_PLAYER = 1145;
    static constexpr UINT IDC_RECORD_TAPE = 1146;
    static constexpr UINT IDC_IMPORT_FILE = 1147;
    static constexpr UINT IDC_HELP_CONNECT = 1148;

    CImportPage(CAudioDoc* pDoc, CWizardMgr* pMgr);
    BOOL OnInitDialog() override;

    void OnRecordPlayer();
    void OnRecordTape();
    void OnImportFile();
    void OnHelpConnect();

private:
    CCleaningWizSettings* Settings() const;
    CAudioDoc* m_pAudioDoc;
};

class CConnectionPage : public CWizardPage {
public:
    static constexpr UINT IDD = CleaningPage::Connection;
    static constexpr UINT IDC_TITLE = 1168;
    static constexpr UINT IDC_DIRECT = 1219;
    static constexpr UINT IDC_PREAMP = 1220;
    static constexpr UINT IDC_TAPE = 1221;

    CConnectionPage(CAudioDoc* pDoc, CWizardMgr* pMgr);
    BOOL OnInitDialog() override;
    // Opens the help topic "Connecting_Equipment" each time.
    void OnShow() override;
    void OnPrevious() override;
    void OnNext() override;
    // A click on option 0, 1 or 2.
    void OnOption(int option);

    // The option last chosen.
    int m_nConnection = 0;

private:
    CAudioDoc* m_pAudioDoc;
};
