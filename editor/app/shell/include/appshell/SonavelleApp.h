#pragma once
// The editor's application object: start-up and shutdown, one editor per
// user, the engine objects every document shares (settings host, audio
// clipboard, playback device), the six document templates, the panes that
// follow the active editing view, and the program-wide commands.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/timer.h>

#include "appservices/audio_handover.h"
#include "appshell/AboutDialogs.h"
#include "appshell/ViewLink.h"
#include "com/unknown.h"
#include "engine/audio_data.h"
#include "engine/core_settings.h"
#include "enginedevices/audio_devices.h"
#include "framework/app.h"
// GetAudioDeviceSettings: the stored device choice.
#include "options/DeviceSettings.h"

class CMainFrame;
class CPendingResultWindow;
class CSingleInstance;
class CSleepInhibitor;
enum class EditorDocKind;


// Message box of string nIDPrompt (or the text) with "§APPNAME§" replaced.
int AppMessageBox(UINT nIDPrompt);
int AppMessageBox(const wxString& text);

class CSonavelleApp : public CWinApp {
public:
    CSonavelleApp();
    ~CSonavelleApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    CDocument* OpenDocumentFile(const wxString& path) override;
    void OnActiveViewChanged(CView* pView) override;
    void OnRecentFileListChanged() override;

    // Panes that follow the active editing view (not owned, in order added).
    void AddViewLink(CViewLink* pLink);
    void RemoveViewLink(CViewLink* pLink);
    void SetActiveView(CView* pView);
    void ClearActiveView(CView* pView);
    void UpdateViewLinks();
    CView* GetActiveEditView() const { return m_pActiveView; }

    // Services.
    void ShowHelpTopic(const wxString& topic);
    // Asks for audio files (and, unless bAudioOnly, CD projects and effect
    // chains); TRUE with the chosen paths appended when the user chose.
    BOOL PromptForAudioFiles(CStringList& files, BOOL bAudioOnly, const wxString& title);
    // A new audio document holding pAudio (all channels), or pAudio pasted
    // into it from the clipboard with the given channel mask.
    bool OpenAudioObject(IUnknown* pAudio, const wxString& title, DWORD channelMask, IUnknown* pSessionLink);
    // A new window of the colour-map (133) or spectrum (590) kind titled like
    // pSource: `fill` is offered each view of the new document and answers
    // true once it has handed that view its result (before the window's
    // first update). False, the window closed, when the kind has no result
    // documents registered, no frame could be made or no view took the
    // result.
    bool OpenResultWindow(EditorDocKind kind, CDocument* pSource, const std::function<bool(CView&)>& fill);
    // The same window made ahead of its result (hidden, without a tab; see
    // CPendingResultWindow), so that an analysis can have it made while its
    // task runs. Null when the kind has no result documents registered or no
    // frame could be made.
    std::unique_ptr<CPendingResultWindow> PrepareResultWindow(EditorDocKind kind, CDocument* pSource);
    // A new CD project with one track per region of pAudio (an engine audio
    // object), in timeline order; false when it has no region.
    bool NewCDProjectFromRegions(IUnknown* pAudio);
    // Recording flag: each recording page sets it once when it starts
    // capturing and clears it once when it stops; the flag holds while any
    // page records, and so does a logind sleep inhibitor (when logind is
    // there).
    void SetRecording(bool bRecording);
    // Hint 4 (view settings changed) to every view of every document.
    void UpdateAllDocuments();
    // Rebuilds the user's plug-in lists: with bDirectX the engine's filter
    // list, then the VST tree from the VST folders (read, never loaded; a
    // progress window with Cancel after a moment; a cancelled scan keeps the
    // old tree). Commands 32949 (true) and 32955 (false, after the folders).
    void RefreshPlugIns(bool bDirectX);
    // The open-dialog filter built at start-up.
    const wxString& GetOpenFilterString() const { return m_strOpenFilter; }
    CMainFrame* GetMainFrame() const;

    // Where ".aec" files opened from outside go (the effect chain pane sets
    // it); the user also gets an empty recording to apply them to.
    std::function<void(const wxString&)> m_chainFileHandler;
    // Called at the end of RefreshPlugIns, once the lists are written (the
    // effect chain pane sets it to rebuild the Plug-Ins menu's entries).
    std::function<void()> m_plugInListChanged;

    // Engine objects that live as long as the program (owned).
    CComPtr<IAudioOutputDevice> m_pPlaybackDevice;
    CComPtr<ICoreSettings> m_pCoreSettings;
    CComPtr<IAudioData> m_pClipboard;
    DWORD m_dwClipboardChannels = 0xFFFF;
    bool m_bRecording = false;
    int m_nRecordingPages = 0;
    std::unique_ptr<CSleepInhibitor> m_pSleepInhibitor;

    // Templates; the application owns them once added.
    CDocTemplate* m_pAudioTemplate = nullptr;
    CDocTemplate* m_pCDProjectTemplate = nullptr;
    CDocTemplate* m_pColorMapTemplate = nullptr;
    CDocTemplate* m_pSpectrumTemplate = nullptr;
    CDocTemplate* m_pCleaningWizTemplate = nullptr;
    CDocTemplate* m_pBatchWizTemplate = nullptr;

    // Number of threads of the process when start-up began (for the
    // shutdown check of tests).
    int m_nThreadsAtStart = 0;
    // Start-up ended because another editor took over this start.
    bool m_bHandedOver = false;

    // The start-up choice (the start dialog's end code) of a start
    // without a file: "General"/"EnableStartupDialog" (default 1)
    // shows the dialog, else 100 (a new recording). 2 does nothing, 100 a new
    // recording, 101 Open, 102 a new recording and Record, 103 the cleaning
    // wizard, 104 a new CD project, any other code is posted as a command.
    void RunStartupChoice();
    bool IsStartupChoiceAvailable(int code) const;
    // Answers the start dialog in its place (tests).
    std::function<int()> m_startupChooser;
    int m_nLastStartupChoice = 0;
    // The splash shown at start-up (hidden by its timer).
    std::unique_ptr<CSplashScreen> m_splash;

private:
    bool StartUp();
    void ReleaseEngineObjects();
    bool HandOverToRunningInstance();
    bool RegisterEngineImages();
    void CreatePlaybackDevice();
    int AskStartupChoice();
    void ShowSplash();
    void OpenLastCommandLine();
    void BringToFront();
    void AddCommands();
    void AddPlugInCommands();
    void OnFileOpenAudio();
    void OnPreferences();
    void OnDeviceSettings();
    // Requests of later starts, in the order they came.
    void HandleInstanceRequests();
    static bool IsInModalLoop();

    wxString m_strOpenFilter;
    std::vector<CViewLink*> m_viewLinks;
    CView* m_pActiveView = nullptr;
    std::unique_ptr<CSingleInstance> m_instance;
    std::unique_ptr<CMainFrame> m_pMainFrame;
    bool m_bKernelUser = false;
    bool m_bComInitialized = false;
    // The registered start-up steps run so far (undone at shutdown).
    size_t m_nStartupStepsRun = 0;
    // Requests of later starts that wait for a modal dialog to end.
    static constexpr int kRequestRetryMs = 100;
    std::deque<std::string> m_requests;
    // Audio handed over, waiting for the user-interface thread; each file is
    // removed once opened or dropped.
    std::deque<ReceivedAudioHandover> m_handovers;
    std::unique_ptr<wxTimer> m_pRequestTimer;
};

CSonavelleApp* GetSonavelleApp();

// Threads of this process now (the shutdown check compares it with
// CSonavelleApp::m_nThreadsAtStart).
int CountProcessThreads();
