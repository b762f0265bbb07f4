#include "effectscleaning/CleaningWizDoc.h"

#include <utility>

#include <wx/utils.h>

#include "appshell/SonavelleApp.h"
#include "appui/control_interfaces.h"
#include "controls/buttons.h"
#include "effectscleaning/CleaningStrings.h"
#include "effectscleaning/ExportPages.h"
#include "effectscleaning/RestorationPage.h"
#include "framework/msgbox.h"
#include "options/BrowserPane.h"
#include "record/RecordPage.h"
#include "win32/bstr.h"
#include "win32/profile.h"

#include "PageControls.h"

namespace {

constexpr UINT kRecordAddLabel = 1130;
constexpr UINT kRecordRIAA = 1160;
// The fader's upper end doubles with the phono correction on, so a level above 1000 is valid only
// in that mode.
constexpr long kRecordLevelMax = 1000;
constexpr long kRecordLevelMaxRIAA = 2000;
// Track detection after a recording: minimum pause and track (seconds) and
// the level below which audio counts as a pause (linear).
constexpr float kMinPauseSeconds = 2.0f;
constexpr float kMinTrackSeconds = 30.0f;
constexpr float kPauseThreshold = 0.1f;

// A function-local static is built on first use, so setting a handler does not depend on the
// start-up order of other globals.
HelpTopicHandler& HelpHandler()
{
    static HelpTopicHandler handler;
    return handler;
}

// Forwards everything but the move to the restoration page, which waits
// until the recording's tracks are marked.
class CHeldGoTo : public CWizardMgr {
public:
    explicit CHeldGoTo(CWizardMgr* inner) : m_pInner(inner) {}
    void AddStep(UINT id, const CString& title) override { m_pInner->AddStep(id, title); }
    BOOL GoToPage(UINT id) override
    {
        // Answers TRUE without moving. Only the latest request is kept, and 0 means that none was
        // made.
        m_nHeld = id;
        return TRUE;
    }
    void UpdateButtons() override { m_pInner->UpdateButtons(); }
    void CloseWizard() override { m_pInner->CloseWizard(); }
    CWizardMgr* m_pInner;
    UINT m_nHeld = 0;
};

// The recording page as the wizard uses it: the connection decides the
// phono preamplifier, and the take's tracks are marked before the
// restoration page is shown.
class CCleaningRecordPage : public CRecordPage {
public:
    CCleaningRecordPage(CAudioDoc* pDoc, CWizardMgr* pMgr) : CRecordPage(pDoc, pMgr) {}

    void OnShow() override
    {
        if (m_pAudioDoc && m_pAudioDoc->m_pWizardSettings) {
            // Only the direct connection turns the correction on; preamp and tape both run without
            // it.
            const bool riaa = m_pAudioDoc->m_pWizardSettings->m_nConnection == kConnectionDirect;
            m_data.bRIAA = riaa;
            if (m_pFader) {
                m_pFader->SetMaximum(riaa ? kRecordLevelMaxRIAA : kRecordLevelMax);
                LONG value = 0;
                // Going from direct to preamp can leave the fader above the new maximum: 1500 is
                // pulled back to 1000, while 800 stays as it is.
                if (!riaa && SUCCEEDED(m_pFader->GetValue(&value)) && value > kRecordLevelMax)
                    m_pFader->SetValue(kRecordLevelMax);
            }
            SetOptionCheck(kRecordRIAA, riaa);
        }
        CRecordPage::OnShow();
    }

    void OnNext() override
    {
        CWizardMgr* mgr = m_pMgr;
        CHeldGoTo held(mgr);
        m_pMgr = mgr ? &held : nullptr;
        CRecordPage::OnNext();
        m_pMgr = mgr;
        if (m_pAudioDoc && m_pAudioDoc->GetLength() > 0) {
            std::list<CSection> tracks;
            m_pAudioDoc->DetectTracks(tracks, kMinPauseSeconds, kMinTrackSeconds, kPauseThreshold);
            m_pAudioDoc->SetTrackRegions(tracks);
        }
        // The real move comes last, so the page it shows already finds the regions set above.
        if (mgr && held.m_nHeld)
            mgr->GoToPage(held.m_nHeld);
    }
};

} // namespace

// Answers the previous handler so that a caller can put it back; an empty one restores the route
// through the application.
HelpTopicHandler SetCleaningHelpHandler(HelpTopicHandler handler)
{
    return std::exchange(HelpHandler(), std::move(handler));
}

// An installed handler takes the topic instead of the application. With neither a handler nor an
// application object the call does nothing.
void ShowCleaningHelp(const CString& topic)
{
    if (HelpHandler()) {
        HelpHandler()(topic);
        return;
    }
    if (CSonavelleApp* app = GetSonavelleApp())
        app->ShowHelpTopic(topic);
}

// ---- document ------------------------------------------------------------------

CCleaningWizDoc::CCleaningWizDoc() { m_bWizard = true; }

// m_pWizardSettings points at this object's m_settings, which is gone by the time the base
// destructor runs, so the pointer is cleared first.
CCleaningWizDoc::~CCleaningWizDoc() { m_pWizardSettings = nullptr; }

// Turns only CAudioDocCreateError into null; other exceptions pass through to the caller.
CCleaningWizDoc* CCleaningWizDoc::CreateOrNull()
{
    try {
        return new CCleaningWizDoc;
    } catch (const CAudioDocCreateError&) {
        return nullptr;
    }
}

BOOL CCleaningWizDoc::CreatePages(CWizardPageList& pages, CWizardMgr* pMgr)
{
    wxBusyCursor wait;
    // Store and audio start at 44100 Hz stereo, the format that the CD track task in
    // ExportPages.cpp can write without a converter.
    if (auto sink = m_pTempStorage.As<IAudioSink>())
        sink->SetFormat(44100, 2);
    if (m_pAudio)
        m_pAudio->SetFormat(44100, 2, 16);

    pages.push_back(new CImportPage(this, pMgr));
    // Kept as a member besides the list, because OnPagesCreated needs this page again.
    m_pRecordPage = new CCleaningRecordPage(this, pMgr);
    pages.push_back(m_pRecordPage);
    pages.push_back(new CFileOpenPage(this, pMgr));
    pages.push_back(new CConnectionPage(this, pMgr));
    pages.push_back(new CRestorationPage(this, pMgr));
    pages.push_back(new CExportPage(this, pMgr));
    pages.push_back(new CFileExportPage(this, pMgr));

    // Set after the page constructors have run, so pages must look the settings up when they are
    // used, as CImportPage::Settings does.
    m_pWizardSettings = &m_settings;

    pMgr->AddStep(CleaningPage::Import, LoadFrameworkString(CleanStr::StepImport));
    pMgr->AddStep(CleaningPage::Restoration, LoadFrameworkString(CleanStr::StepRestoration));
    pMgr->AddStep(CleaningPage::Output, LoadFrameworkString(CleanStr::StepOutput));
    return TRUE;
}

// Relies on CreatePages having stored m_pRecordPage, and does nothing before that.
void CCleaningWizDoc::OnPagesCreated()
{
    if (!m_pRecordPage)
        return;
    m_pRecordPage->EnableSkinButton(kRecordAddLabel, FALSE);
    if (wxWindow* w = m_pRecordPage->GetDlgItem(int(kRecordAddLabel))) {
        w->Enable(false);
        w->Refresh();
    }
}

// ---- "What do you want to do?" -----------------------------------------------

CImportPage::CImportPage(CAudioDoc* pDoc, CWizardMgr* pMgr) : CWizardPage(IDD, pDoc, pMgr), m_pAudioDoc(pDoc) {}

// Null without a document or settings; the callers then skip storing the connection but still
// change the page.
CCleaningWizSettings* CImportPage::Settings() const { return m_pAudioDoc ? m_pAudioDoc->m_pWizardSettings : nullptr; }

BOOL CImportPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    SetSkinButtonBitmap(IDC_RECORD_PLAYER, CleanBmp::RecordPlayer);
    SetSkinButtonBitmap(IDC_RECORD_TAPE, CleanBmp::RecordTape);
    SetSkinButtonBitmap(IDC_HELP_CONNECT, CleanBmp::HelpConnect);
    SetSkinButtonBitmap(IDC_IMPORT_FILE, CleanBmp::ImportFile);
    SetButtonCaption(*this, IDC_RECORD_PLAYER, CleanStr::RecordPlayer);
    SetButtonCaption(*this, IDC_RECORD_TAPE, CleanStr::RecordTape);
    SetButtonCaption(*this, IDC_IMPORT_FILE, CleanStr::ImportFile);
    SetButtonCaption(*this, IDC_HELP_CONNECT, CleanStr::HelpConnect);
    if (wxWindow* title = GetDlgItem(int(IDC_TITLE)))
        title->SetFont(*GetTitleFont());
    BindControlClicks(*this, {{IDC_RECORD_PLAYER, [this] { OnRecordPlayer(); }},
                              {IDC_RECORD_TAPE, [this] { OnRecordTape(); }},
                              {IDC_IMPORT_FILE, [this] { OnImportFile(); }},
                              {IDC_HELP_CONNECT, [this] { OnHelpConnect(); }}});
    // Left only through its four buttons: Previous and Next stay disabled.
    return TRUE;
}

void CImportPage::OnRecordPlayer()
{
    // The profile entry holds the answer last given on the connection page, so the record player
    // button reuses it; 1 applies until one is stored.
    if (CCleaningWizSettings* s = Settings())
        s->m_nConnection = ConnectionForLPDirect(GetProfileInt(kWizardSection, kLPDirectEntry, 1));
    m_pMgr->GoToPage(CleaningPage::Record);
}

void CImportPage::OnRecordTape()
{
    // Sets the connection for this run only; the stored record player answer is left alone.
    if (CCleaningWizSettings* s = Settings())
        s->m_nConnection = kConnectionTape;
    m_pMgr->GoToPage(CleaningPage::Record);
}

void CImportPage::OnImportFile() { m_pMgr->GoToPage(CleaningPage::FileOpen); }

void CImportPage::OnHelpConnect() { m_pMgr->GoToPage(CleaningPage::Connection); }

// ---- connection ---------------------------------------------------------------

CConnectionPage::CConnectionPage(CAudioDoc* pDoc, CWizardMgr* pMgr) : CWizardPage(IDD, pDoc, pMgr), m_pAudioDoc(pDoc) {}

BOOL CConnectionPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    if (wxWindow* title = GetDlgItem(int(IDC_TITLE)))
        title->SetFont(*GetTitleFont());
    SetButtonCaption(*this, IDC_DIRECT, CleanStr::OptionDirect);
    SetButtonCaption(*this, IDC_PREAMP, CleanStr::OptionPreamp);
    SetButtonCaption(*this, IDC_TAPE, CleanStr::OptionTape);
    for (UINT id : {IDC_DIRECT, IDC_PREAMP, IDC_TAPE})
        SetOptionCheck(id, FALSE);
    BindControlClicks(*this, {{IDC_DIRECT, [this] { OnOption(kConnectionDirect); }},
                              {IDC_PREAMP, [this] { OnOption(kConnectionPreamp); }},
                              {IDC_TAPE, [this] { OnOption(kConnectionTape); }}});
    // Previous is open from the start, whereas Next waits for OnOption, so the page cannot be left
    // forwards without a choice.
    EnablePrevious();
    m_pMgr->UpdateButtons();
    return TRUE;
}

void CConnectionPage::OnShow() { ShowCleaningHelp("Connecting_Equipment"); }

// Setting each of the three checks from one comparison keeps exactly one on: option 1 checks
// preamp and clears direct and tape.
void CConnectionPage::OnOption(int option)
{
    m_nConnection = option;
    SetOptionCheck(IDC_DIRECT, option == kConnectionDirect);
    SetOptionCheck(IDC_PREAMP, option == kConnectionPreamp);
    SetOptionCheck(IDC_TAPE, option == kConnectionTape);
    EnableNext(true);
    m_pMgr->UpdateButtons();
}

void CConnectionPage::OnPrevious() { m_pMgr->GoToPage(CleaningPage::Import); }

void CConnectionPage::OnNext()
{
    if (m_pAudioDoc && m_pAudioDoc->m_pWizardSettings)
        m_pAudioDoc->m_pWizardSettings->m_nConnection = m_nConnection;
    // Written even when there are no settings to fill, so the next run's record player button
    // still follows this choice.
    WriteProfileInt(kWizardSection, kLPDirectEntry, int(LPDirectForConnection(m_nConnection)));
    m_pMgr->GoToPage(CleaningPage::Record);
}
