#include "appshell/SonavelleApp.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/splash.h>

#include "DocTemplates.h"
#include "SleepInhibitor.h"
#include "appservices/filter_registry.h"
#include "appservices/pending_command_lines.h"
#include "appservices/product.h"
#include "appservices/single_instance.h"
#include "appshell/EditorCommands.h"
#include "appshell/EditorParts.h"
#include "appshell/MainFrame.h"
#include "appshell/Mp3CheckDialog.h"
#include "appshell/StartDialog.h"
#include "framework/command_ids.h"
#include "appui/alpha_bitmap.h"
#include "com/com.h"
#include "controls/controls.h"
#include "dsp/cpu.h"
#include "engine/engine.h"
#include "engine/image_registry.h"
#include "enginedevices/engine_devices.h"
#include "enginefilters/engine_filters.h"
#include "framework/msgbox.h"
#include "options/ViewPage.h"
#include "resources/string_table.h"
#include "win32/bstr.h"
#include "win32/profile.h"
#include "win32/registry.h"

namespace {

CSonavelleApp* g_pSonavelleApp = nullptr;
constexpr UINT IDS_LOCK_FAILED = 48103;

// Users of the signal-processing kernels; the variant is chosen by the first.
int g_nKernelUsers = 0;

// Name of the cross-program message that opens the last command line, kept
// for the programs that use it (audio comes over the instance socket).
[[maybe_unused]] constexpr const char* kOpenLastCmdLineMessage = "{C157017B-DA6D-470e-A735-FE61EC098878}";

bool EnvSet(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v;
}

// Colour depth of the screen (planes times bits per pixel); tests may
// pretend another one.
int ScreenDepth()
{
    if (const char* forced = std::getenv("SONAVELLE_DISPLAY_DEPTH"); forced && *forced)
        return std::atoi(forced);
    return wxDisplayDepth();
}

} // namespace

int CountProcessThreads()
{
    std::error_code ec;
    int n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        ++n;
    return n;
}

CSonavelleApp* GetSonavelleApp() { return g_pSonavelleApp; }

int AppMessageBox(UINT nIDPrompt) { return AfxMessageBox(nIDPrompt, MB_OK); }
int AppMessageBox(const wxString& text) { return AfxMessageBox(ReplaceAppNamePlaceholder(text), MB_OK); }

CSonavelleApp::CSonavelleApp() : CWinApp("Sonavelle")
{
    g_pSonavelleApp = this;
    SetResAppName("Sonavelle");
    AddCommands();
}

CSonavelleApp::~CSonavelleApp()
{
    ReleaseEngineObjects();
    if (g_pSonavelleApp == this)
        g_pSonavelleApp = nullptr;
}

CMainFrame* CSonavelleApp::GetMainFrame() const { return dynamic_cast<CMainFrame*>(m_pMainWnd); }

void CSonavelleApp::OnRecentFileListChanged()
{
    if (CMainFrame* frame = GetMainFrame(); frame && frame->m_hWnd)
        frame->SyncRecentFileItems();
}

BOOL CSonavelleApp::InitInstance()
{
    m_nThreadsAtStart = CountProcessThreads();
    if (EnvSet("SONAVELLE_MESSAGES_TO_STDERR")) {
        // Unattended runs (tests): messages go to the error stream and are
        // answered with the default button.
        SetMessageBoxPresenter([](const wxString& text, const wxString&, UINT type) {
            std::fprintf(stderr, "sonavelle message: %s\n", text.utf8_string().c_str());
            return (type & 0xF) == MB_YESNO || (type & 0xF) == MB_YESNOCANCEL ? IDNO : IDOK;
        });
    }
    if (StartUp())
        return TRUE;
    ReleaseEngineObjects();
    return FALSE;
}

bool CSonavelleApp::StartUp()
{
    if (ScreenDepth() < 15) {
        AppMessageBox(430);
        return false;
    }
    if (FAILED(CoInitialize())) {
        AfxMessageBox("Unable to initialize OLE subsystem.");
        return false;
    }
    m_bComInitialized = true;

    SetRegistryKey(kRegistryKeyName);
    SetProfileName(kProfileName);
    LoadStdProfileSettings(8);

    if (g_nKernelUsers == 0)
        DspSelectCpuVariant();
    ++g_nKernelUsers;
    m_bKernelUser = true;

    // One editor per user: a later start hands its command line over and ends.
    m_instance = std::make_unique<CSingleInstance>();
    if (!m_instance->Acquire()) {
        // A lock that could not be made is no sign of another editor: say
        // what failed rather than that the editor already runs.
        if (!m_instance->GetLockError().empty()) {
            AppMessageBox(LoadFrameworkString(IDS_LOCK_FAILED) + "\n\n" +
                          wxString::FromUTF8(m_instance->GetLockError()));
            return false;
        }
        m_bHandedOver = HandOverToRunningInstance();
        return false;
    }

    ShowSplash();

    // The engine, its filters, devices and the controls live in this process.
    EngineRegisterClasses();
    EngineFiltersRegisterClasses();
    EngineDevicesRegisterClasses();
    ControlsRegisterClasses();
    // Filter and driver lists as an installation writes them; values of
    // other programs' filters are kept.
    RegisterEngineFilters();
    RegisterEngineDevices(kProductKey);

    m_strOpenFilter = wxString::FromUTF8(BuildImportFilterString());

    // The DirectX check of other systems always passes here.

    if (SUCCEEDED(CoCreateInstance(CLSID_CoreSettings, m_pCoreSettings, CLSCTX_ALL)) && m_pCoreSettings) {
        BSTR name = m_pszAppName.empty() ? nullptr : SysAllocString(m_pszAppName.utf8_string());
        BSTR key = SysAllocString(kProductKey);
        m_pCoreSettings->Initialize(2, name, key);
        SysFreeString(name);
        SysFreeString(key);
    } else {
        AppMessageBox(353);
        return false;
    }

    if (FAILED(CoCreateInstance(CLSID_AudioData, m_pClipboard, CLSCTX_ALL)) || !m_pClipboard)
        return false;

    CreateEditorDocTemplates(*this);

    if (!RegisterEngineImages())
        return false;

    CreatePlaybackDevice();
    // The registered parts' start-up (audio documents take the device the
    // application holds now).
    for (const EditorStartupStep& step : GetStartupSteps()) {
        if (step.start)
            step.start(*this);
        ++m_nStartupStepsRun;
    }

    m_pMainFrame = std::make_unique<CMainFrame>();
    m_pMainWnd = m_pMainFrame.get();
    if (!m_pMainFrame->Create(m_pszAppName, wxSize(1200, 800))) {
        m_pMainWnd = nullptr;
        m_pMainFrame.reset();
        return false;
    }
    m_pMainFrame->SetWindowText(m_pszAppName);
    // The frame's size is held as its client size before it is first shown.
    // A frame sized only from outside is first shown by the toolkit at a
    // placeholder size while it asks the window manager for the border's
    // size, and its bars are laid out into that (a Gtk-CRITICAL on start).
    if (wxWindow* frame = m_pMainFrame->GetSafeHwnd())
        frame->SetClientSize(frame->GetClientSize());
    m_pMainFrame->ShowWindow(true);
    CViewPage::SetDocumentNotifier([this] { UpdateAllDocuments(); });

    // From now on a later start reaches this editor, and so does audio
    // another process hands over. This comes before the start-up dialogs:
    // a start while one of them is up must get its answer, and the requests
    // wait until the dialog has ended.
    m_instance->SetAudioReceiver([this](ReceivedAudioHandover received) {
        RunOnUiThread([this, received] {
            m_handovers.push_back(received);
            HandleInstanceRequests();
        });
    });
    m_instance->Listen([this](const std::string& request) {
        RunOnUiThread([this, request] {
            m_requests.push_back(request);
            HandleInstanceRequests();
        });
        return true;
    });

    if (CMp3CheckDialog::ShouldShow()) {
        CMp3CheckDialog dlg(m_pMainWnd);
        dlg.DoModal();
    }

    if (!m_args.empty()) {
        for (const wxString& path : m_args)
            OpenDocumentFile(path);
    } else {
        RunStartupChoice();
    }

    if (EnvSet("SONAVELLE_QUIT_AFTER_START"))
        RunOnUiThread([this] {
            if (m_pMainWnd)
                m_pMainWnd->PostClose();
        });
    return true;
}

bool CSonavelleApp::HandOverToRunningInstance()
{
    // The running editor answers once its main window exists.
    if (!m_instance->Send(CSingleInstance::kShow)) {
        AppMessageBox(189);
        return false;
    }
    if (m_args.empty())
        return true;
    std::vector<std::string> args;
    for (const wxString& a : m_args) {
        // Paths go over absolute: the running editor lives in another folder.
        std::filesystem::path p(a.utf8_string());
        std::error_code ec;
        if (std::filesystem::exists(p, ec) && p.is_relative())
            p = std::filesystem::absolute(p, ec);
        args.push_back(p.string());
    }
    WriteProfileString("General", "LastCmdLine", wxString::FromUTF8(JoinCommandLine(args)));
    // The running editor opens what the queue holds: other starts at this
    // moment add theirs beside ours and overwrite nothing.
    if (!QueueCommandLine(args))
        return false;
    return m_instance->Send(CSingleInstance::kOpen);
}

bool CSonavelleApp::IsInModalLoop()
{
    // A modal dialog (the progress of a file being decoded, say) runs an
    // event loop of its own inside the main one.
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    return active && wxTheApp && active != wxTheApp->GetMainLoop();
}

void CSonavelleApp::HandleInstanceRequests()
{
    // Requests wait while a modal dialog runs: closing the window or opening
    // another file then would take documents away from the job in progress.
    // They are handled in the order they came once the dialog has ended.
    if (IsInModalLoop()) {
        if (!m_pRequestTimer) {
            m_pRequestTimer = std::make_unique<wxTimer>();
            m_pRequestTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { HandleInstanceRequests(); });
        }
        if (!m_pRequestTimer->IsRunning())
            m_pRequestTimer->StartOnce(kRequestRetryMs);
        return;
    }
    while (!m_requests.empty() && !IsInModalLoop()) {
        const std::string request = m_requests.front();
        m_requests.pop_front();
        if (!m_pMainWnd)
            continue;
        if (request == CSingleInstance::kOpen)
            OpenLastCommandLine();
        else if (request == CSingleInstance::kQuit)
            m_pMainWnd->PostClose();
        else
            BringToFront();
    }
    while (!m_handovers.empty() && !IsInModalLoop()) {
        const ReceivedAudioHandover received = m_handovers.front();
        m_handovers.pop_front();
        if (CMainFrame* frame = GetMainFrame(); frame && frame->m_hWnd)
            frame->OnAudioHandover(received);
        else
            ::unlink(received.path.c_str());
    }
    if (!m_requests.empty() || !m_handovers.empty())
        HandleInstanceRequests();
}

void CSonavelleApp::OpenLastCommandLine()
{
    BringToFront();
    for (const std::vector<std::string>& line : TakeQueuedCommandLines())
        for (const std::string& path : line)
            if (!path.empty())
                OpenDocumentFile(wxString::FromUTF8(path));
}

void CSonavelleApp::BringToFront()
{
    if (!m_pMainWnd || !m_pMainWnd->m_hWnd)
        return;
    auto* frame = static_cast<wxFrame*>(m_pMainWnd->m_hWnd);
    if (frame->IsIconized())
        frame->Iconize(false);
    frame->Raise();
}

void CSonavelleApp::ShowSplash()
{
    if (EnvSet("SONAVELLE_NO_SPLASH"))
        return;
    // Template 104, hidden by its own timer after 1500 ms.
    m_splash = std::make_unique<CSplashScreen>(CSplashScreen::IDD_SPLASH);
    if (!m_splash->ShowSplash())
        m_splash.reset();
}

bool CSonavelleApp::RegisterEngineImages()
{
    CComPtr<IImageRegistry> registry;
    if (FAILED(CoCreateInstance(CLSID_ImageRegistry, registry, CLSCTX_ALL)) || !registry) {
        AppMessageBox(353);
        return false;
    }
    auto registerImage = [&](UINT bitmapId, LONG imageId) {
        CAlphaBitmap bitmap;
        if (!bitmap.LoadResource(bitmapId))
            return;
        CComPtr<IStream> stream;
        if (FAILED(CreateMemoryStream(&stream)) || FAILED(bitmap.SaveToStream(stream)))
            return;
        LARGE_INTEGER zero{};
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        registry->RegisterImage(imageId, 1, stream);
    };
    registerImage(369, 7);
    registerImage(368, 10);
    registerImage(372, 11);
    registerImage(370, 9);
    registerImage(371, 8);
    registry->RegisterImageLink(12, 1, 7);
    registry->RegisterImageLink(13, 1, 2);
    registerImage(374, 16);
    registerImage(375, 18);
    registerImage(378, 17);
    registerImage(375, 20);
    registerImage(378, 19);
    registerImage(377, 21);
    registerImage(377, 22);
    return true;
}

void CSonavelleApp::CreatePlaybackDevice()
{
    CLSID driver{};
    int index = 0;
    GetAudioDeviceSettings(driver, FALSE, index);
    m_pPlaybackDevice = nullptr;
    if (FAILED(CoCreateInstance(driver, m_pPlaybackDevice, CLSCTX_ALL)) || !m_pPlaybackDevice)
        return;
    BSTR key = SysAllocString(kProductKey);
    m_pPlaybackDevice->SetRegistryRoot(key);
    SysFreeString(key);
    m_pPlaybackDevice->SelectDevice(index);
}

int CSonavelleApp::AskStartupChoice()
{
    if (m_startupChooser)
        return m_startupChooser();
    // Unattended runs take the dialog's first choice, as they answer
    // messages with the default button.
    if (EnvSet("SONAVELLE_MESSAGES_TO_STDERR"))
        return 100;
    std::vector<wxString> recent = GetRecentFiles();
    CStartDialog dlg(recent, [this](int code) { return IsStartupChoiceAvailable(code); });
    return int(dlg.DoModal());
}

bool CSonavelleApp::IsStartupChoiceAvailable(int code) const
{
    switch (code) {
    case 100:
    case 101:
    case 102: return m_pAudioTemplate != nullptr; // 102: a new recording, then its Record command
    case 103: return m_pCleaningWizTemplate != nullptr && GetDocKindParts(EditorDocKind::CleaningWizard) != nullptr;
    case 104: return m_pCDProjectTemplate != nullptr;
    default: return false;
    }
}

void CSonavelleApp::RunStartupChoice()
{
    const bool dialog = GetProfileInt("General", "EnableStartupDialog", 1) != 0;
    const int code = dialog ? AskStartupChoice() : 100;
    CMDIFrameWnd* main = dynamic_cast<CMDIFrameWnd*>(m_pMainWnd);
    switch (code) {
    case IDCANCEL:
        break;
    case 100:
        if (m_pAudioTemplate)
            m_pAudioTemplate->OpenDocumentFile(wxString());
        break;
    case 101:
        if (main)
            main->PostCommand(ID_FILE_OPEN);
        break;
    case 102:
        if (m_pAudioTemplate)
            m_pAudioTemplate->OpenDocumentFile(wxString());
        if (main)
            main->PostCommand(EditorCmd::Record);
        break;
    case 103:
        if (main)
            main->PostCommand(EditorCmd::CleaningWizard);
        break;
    case 104:
        if (m_pCDProjectTemplate)
            m_pCDProjectTemplate->OpenDocumentFile(wxString());
        break;
    default:
        if (main && code > 0)
            main->PostCommand(UINT(code));
        break;
    }
    m_nLastStartupChoice = code;
}

void CSonavelleApp::ReleaseEngineObjects()
{
    if (m_instance)
        m_instance->StopListening();
    CViewPage::SetDocumentNotifier({});
    for (const ReceivedAudioHandover& received : m_handovers)
        ::unlink(received.path.c_str());
    m_handovers.clear();
    const std::vector<EditorStartupStep>& steps = GetStartupSteps();
    m_nStartupStepsRun = std::min(m_nStartupStepsRun, steps.size());
    while (m_nStartupStepsRun > 0) {
        const EditorStartupStep& step = steps[--m_nStartupStepsRun];
        if (step.stop)
            step.stop(*this);
    }
    if (m_pPlaybackDevice) {
        CComPtr<IAudioOutputDevice> device = std::move(m_pPlaybackDevice);
        m_pPlaybackDevice = nullptr;
        device->Stop();
    }
    m_instance.reset();
    m_pRequestTimer.reset();
    m_requests.clear();
    m_pCoreSettings = nullptr;
    m_pClipboard = nullptr;
    if (m_bKernelUser && g_nKernelUsers > 0)
        --g_nKernelUsers;
    m_bKernelUser = false;
    if (m_bComInitialized) {
        CoUninitialize();
        m_bComInitialized = false;
    }
}

int CSonavelleApp::ExitInstance()
{
    m_viewLinks.clear();
    m_pActiveView = nullptr;
    ReleaseEngineObjects();
    int result = CWinApp::ExitInstance();
    m_pMainFrame.reset();
    // The settings written this session go into the store's files, and its
    // journals go away.
    RegFlushAndCloseStore();
    return result;
}

void CSonavelleApp::AddViewLink(CViewLink* pLink)
{
    if (pLink)
        m_viewLinks.push_back(pLink);
}

void CSonavelleApp::RemoveViewLink(CViewLink* pLink)
{
    std::erase(m_viewLinks, pLink);
}

void CSonavelleApp::SetActiveView(CView* pView)
{
    m_pActiveView = pView;
    for (CViewLink* link : std::vector<CViewLink*>(m_viewLinks))
        link->OnActiveViewChanged(pView);
}

void CSonavelleApp::ClearActiveView(CView* pView)
{
    if (pView != m_pActiveView)
        return;
    m_pActiveView = nullptr;
    for (CViewLink* link : std::vector<CViewLink*>(m_viewLinks))
        link->OnActiveViewChanged(nullptr);
}

void CSonavelleApp::UpdateViewLinks()
{
    for (CViewLink* link : std::vector<CViewLink*>(m_viewLinks))
        link->OnViewUpdate(0, nullptr);
}

void CSonavelleApp::OnActiveViewChanged(CView* pView)
{
    // Editing views report themselves; this keeps the record right when the
    // last window closes.
    if (!pView && m_pActiveView)
        ClearActiveView(m_pActiveView);
}
