// The application's own commands and the services other parts call.
#include <algorithm>

#include <wx/utils.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/ffile.h>
#include <wx/weakref.h>
#include <wx/filename.h>

#include "DocTemplates.h"
#include "SleepInhibitor.h"
#include "appservices/filter_registry.h"
#include "appservices/help_pages.h"
#include "appservices/product.h"
#include "appshell/EditorCommands.h"
#include "appshell/EditorParts.h"
#include "appshell/MainFrame.h"
#include "appshell/SonavelleApp.h"
#include "common/Registry.h"
#include "engine/anchors.h"
#include "framework/command_ids.h"
#include "framework/msgbox.h"
#include "options/DeviceDlg.h"
#include "options/FileDialogs.h"
#include "options/PreferencesSheet.h"
#include "win32/paths.h"

using namespace EditorCmd;

namespace {

constexpr UINT IDS_NO_HELP_PAGES = 48104;

// A window showing the help pages, for desktops without a browser; one at a
// time, brought to the front and turned to the page when asked again. The
// pages are read as HTML whatever the system's file types say; a link to
// another page of the folder opens it there, any other goes to the opener.
void ShowHelpPage(wxHtmlWindow* html, const wxString& page)
{
    wxFFile file(page, "rb");
    wxString text;
    if (file.IsOpened() && file.ReadAll(&text, wxConvUTF8)) {
        html->SetPage(text);
        html->SetName("help:" + wxFileName(page).GetPath());
    }
}

void ShowHelpWindow(const wxString& page)
{
    static wxWindowRef shown;
    auto* frame = dynamic_cast<wxFrame*>(shown.get());
    wxHtmlWindow* html = frame ? dynamic_cast<wxHtmlWindow*>(frame->GetChildren().GetFirst()->GetData()) : nullptr;
    if (!frame || !html) {
        CWinApp* app = AfxGetApp();
        wxWindow* parent = app && app->m_pMainWnd ? app->m_pMainWnd->GetSafeHwnd() : nullptr;
        frame = new wxFrame(parent, wxID_ANY, AfxGetAppName() + " Help", wxDefaultPosition, wxSize(720, 560));
        html = new wxHtmlWindow(frame, wxID_ANY);
        html->Bind(wxEVT_HTML_LINK_CLICKED, [html](wxHtmlLinkEvent& e) {
            const wxString href = e.GetLinkInfo().GetHref();
            // Only a plain page name of the help folder is opened here.
            if (!href.empty() && href.find_first_of("/\\:") == wxString::npos)
                ShowHelpPage(html, html->GetName().Mid(5) + "/" + href);
            else
                ShellOpen(href.utf8_string());
        });
        shown = frame;
    }
    ShowHelpPage(html, page);
    frame->Show();
    frame->Raise();
}

} // namespace

void CSonavelleApp::AddCommands()
{
    auto handled = [](CCmdUI* ui) { ui->m_bHandled = true; };
    // A command offered but not carried out here: shown, disabled.
    auto disabled = [this](UINT id) {
        AddCommand(id, [] {});
        AddUpdateUI(id, [](CCmdUI* ui) {
            ui->m_bHandled = true;
            ui->Enable(FALSE);
        });
    };
    // The multitrack project's documents only the outside multitrack program
    // makes.
    disabled(MultitrackProject);
    // Importing tracks from a CD is the CD module's, offered once the program
    // has registered it.
    if (std::ranges::none_of(GetAppCommands(), [](const auto& command) { return command.first == ImportCD; }))
        disabled(ImportCD);
    for (const auto& [id, run] : GetAppCommands()) {
        AddCommand(id, [this, run = run] { run(*this); });
        AddUpdateUI(id, handled);
    }

    // A new batch wizard, titled with a count of the wizards opened so far,
    // its frame maximised (a tab: the active one).
    AddCommand(BatchWizard, [this] {
        static int opened = 0;
        if (!m_pBatchWizTemplate)
            return;
        CDocument* doc = m_pBatchWizTemplate->OpenDocumentFile(wxString());
        if (!doc)
            return;
        doc->SetTitle(wxString::Format(LoadFrameworkString(565), ++opened));
        if (!doc->GetViews().empty())
            if (auto* frame = dynamic_cast<CMDIChildWnd*>(doc->GetViews().front()->GetParentFrame()))
                frame->MDIMaximize();
    });
    AddUpdateUI(BatchWizard, handled);

    // A new cleaning wizard, its frame maximised like the batch wizard's;
    // offered once the program has registered the wizard's document.
    if (GetDocKindParts(EditorDocKind::CleaningWizard)) {
        AddCommand(CleaningWizard, [this] {
            if (!m_pCleaningWizTemplate)
                return;
            CDocument* doc = m_pCleaningWizTemplate->OpenDocumentFile(wxString());
            if (doc && !doc->GetViews().empty())
                if (auto* frame = dynamic_cast<CMDIChildWnd*>(doc->GetViews().front()->GetParentFrame()))
                    frame->MDIMaximize();
        });
        AddUpdateUI(CleaningWizard, handled);
    } else {
        disabled(CleaningWizard);
    }

    if (HasCDProjects()) {
        AddCommand(NewCDProject, [this] {
            if (m_pCDProjectTemplate)
                m_pCDProjectTemplate->OpenDocumentFile(wxString());
        });
        AddUpdateUI(NewCDProject, handled);
    } else {
        disabled(NewCDProject);
    }
    // The regions of the active editing window become the tracks of a new
    // CD project.
    AddCommand(CreateCDProjectFromRegions, [this] {
        if (IAudioData* audio = m_pActiveView ? GetDocumentAudio(m_pActiveView->GetDocument()) : nullptr)
            NewCDProjectFromRegions(audio);
    });
    AddUpdateUI(CreateCDProjectFromRegions, [this](CCmdUI* ui) {
        ui->m_bHandled = true;
        IAudioData* audio = m_pActiveView ? GetDocumentAudio(m_pActiveView->GetDocument()) : nullptr;
        auto anchors = audio && HasCDProjects() ? CComPtr<IAudioData>(audio).As<IAnchorCollection>() : nullptr;
        LONG regions = 0;
        ui->Enable(anchors && SUCCEEDED(anchors->GetCount(CLSID_RegionAnchor, &regions)) && regions > 0);
    });

    AddPlugInCommands();
    AddCommand(ID_APP_ABOUT, [] {
        CSplashScreen about(CSplashScreen::IDD_ABOUT);
        about.DoModal();
    });
    AddUpdateUI(ID_APP_ABOUT, handled);
    AddCommand(NewRecording, [this] {
        if (m_pAudioTemplate)
            m_pAudioTemplate->OpenDocumentFile(wxString());
    });
    AddUpdateUI(NewRecording, handled);
    AddCommand(Preferences, [this] { OnPreferences(); });
    AddUpdateUI(Preferences, handled);
    AddCommand(DeviceSettings, [this] { OnDeviceSettings(); });
    AddUpdateUI(DeviceSettings, handled);
    AddCommand(ID_FILE_OPEN, [this] { OnFileOpenAudio(); });
    AddUpdateUI(ID_FILE_OPEN, handled);
    for (UINT id : {HelpTopics, HelpFinder, ID_HELP, HelpContext}) {
        AddCommand(id, [this] { ShowHelpTopic("Introduction"); });
        AddUpdateUI(id, handled);
    }
}

void CSonavelleApp::OnFileOpenAudio()
{
    CStringList files;
    if (!PromptForAudioFiles(files, FALSE, wxString()))
        return;
    for (const wxString& path : files)
        OpenDocumentFile(path);
}

CDocument* CSonavelleApp::OpenDocumentFile(const wxString& path)
{
    if (path.Length() >= 4 && path.Right(4).Lower() == ".aec") {
        // Effect chains go to the chain pane; the user gets an empty
        // recording to apply them to.
        if (m_chainFileHandler)
            m_chainFileHandler(path);
        return m_pAudioTemplate ? m_pAudioTemplate->OpenDocumentFile(wxString()) : nullptr;
    }
    return CWinApp::OpenDocumentFile(path);
}

BOOL CSonavelleApp::PromptForAudioFiles(CStringList& files, BOOL bAudioOnly, const wxString& title)
{
    wxString filter = wxString::FromUTF8(BuildImportFilterString());
    if (!bAudioOnly)
        filter += LoadFrameworkString(588) + LoadFrameworkString(229);
    CExOpenDialog dlg(filter, m_pPlaybackDevice);
    dlg.m_strTitle = title;
    dlg.m_strInitialDir = GetProfileString("General", "LastAudioDir", wxString());
    dlg.m_nFilterIndex = int(GetProfileInt("General", "LastOpenFilter", 0));
    if (dlg.DoModal(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr) != IDOK)
        return FALSE;
    for (const wxString& p : dlg.GetPaths())
        files.push_back(p);
    // The folder of the chosen files, however many were chosen.
    const wxArrayString& paths = dlg.GetPaths();
    const wxString folder = paths.size() == 1 ? wxFileName(paths[0]).GetPath() : dlg.GetPathName();
    WriteProfileString("General", "LastAudioDir", folder);
    WriteProfileInt("General", "LastOpenFilter", dlg.GetFilterIndex());
    return TRUE;
}

void CSonavelleApp::OnPreferences()
{
    {
        CPreferencesSheet sheet(m_pMainWnd);
        sheet.DoModal();
    }
    // Whatever the sheet answered: Apply may have stored settings.
    wxBusyCursor wait;
    UpdateAllDocuments();
}

void CSonavelleApp::OnDeviceSettings()
{
    CDeviceDlg dlg(m_pMainWnd);
    if (dlg.DoModal() != IDOK)
        return;
    CMainFrame* frame = GetMainFrame();
    if (frame)
        frame->DetachAnalyzers();
    CreatePlaybackDevice();
    if (frame)
        frame->AttachAnalyzers();
    if (m_pAudioTemplate)
        for (CDocument* doc : std::vector<CDocument*>(m_pAudioTemplate->GetDocuments()))
            if (IAudioData* audio = GetDocumentAudio(doc))
                audio->SetOutputDevice(m_pPlaybackDevice);
}

void CSonavelleApp::ShowHelpTopic(const wxString& topic)
{
    CRegistry key;
    std::string install;
    if (key.Open(HKEY_LOCAL_MACHINE, kProductKey, TRUE) == ERROR_SUCCESS)
        install = key.ReadString("InstallDirectory", "");
    std::string page = FindHelpPage(HelpFolders(install), topic.utf8_string());
    if (page.empty()) {
        AppMessageBox(LoadFrameworkString(IDS_NO_HELP_PAGES));
        return;
    }
    // The desktop's browser when there is one; else a help window of our own.
    if (!ShellOpen(FilePathToUri(page)))
        ShowHelpWindow(wxString::FromUTF8(page));
}

bool CSonavelleApp::OpenAudioObject(IUnknown* pAudio, const wxString& title, DWORD channelMask, IUnknown* pSessionLink)
{
    if (!m_pAudioTemplate)
        return false;
    CDocument* doc = m_pAudioTemplate->OpenDocumentFile(wxString());
    if (!doc)
        return false;
    if (!title.empty())
        doc->SetTitle(title);
    if (channelMask == 0xFFFF) {
        // The document's audio object takes the whole object in one step.
        if (IAudioData* data = GetDocumentAudio(doc); data && pAudio) {
            // The new document takes the object's format: an insert alone
            // would keep the empty document's rate and channel count and
            // play the samples at the wrong speed.
            LONG rate = 0;
            SHORT channels = 0, bits = 0;
            auto source = CComPtr<IUnknown>(pAudio).As<IAudioSource>();
            auto object = CComPtr<IUnknown>(pAudio).As<IAudioData>();
            if (source && object && SUCCEEDED(source->GetFormat(&rate, &channels)) &&
                SUCCEEDED(object->GetBitsPerSample(&bits)) && rate > 0 && channels > 0)
                data->SetFormat(rate, channels, bits);
            data->BeginEdit(0, nullptr);
            data->Insert(0, pAudio);
            data->EndEdit();
        }
        SetDocumentSessionLink(doc, pSessionLink);
        return true;
    }
    m_pClipboard = nullptr;
    m_dwClipboardChannels = channelMask;
    if (pAudio)
        m_pClipboard = CComPtr<IUnknown>(pAudio).As<IAudioData>();
    if (m_pMainWnd)
        static_cast<CMDIFrameWnd*>(m_pMainWnd)->SendCommand(ID_EDIT_PASTE);
    return true;
}

bool CSonavelleApp::NewCDProjectFromRegions(IUnknown* pAudio) { return MakeCDProjectFromRegions(*this, pAudio); }

void CSonavelleApp::SetRecording(bool bRecording)
{
    // Each recording page sets and clears the flag once: a count, so one
    // page ending does not clear another's. The main frame consults the flag.
    if (bRecording)
        ++m_nRecordingPages;
    else if (m_nRecordingPages > 0)
        --m_nRecordingPages;
    m_bRecording = m_nRecordingPages > 0;
    if (!m_pSleepInhibitor)
        m_pSleepInhibitor = std::make_unique<CSleepInhibitor>();
    if (m_bRecording)
        m_pSleepInhibitor->Acquire("Sonavelle", "Recording");
    else
        m_pSleepInhibitor->Release();
}

void CSonavelleApp::UpdateAllDocuments()
{
    for (const auto& t : GetDocTemplates())
        for (CDocument* doc : std::vector<CDocument*>(t->GetDocuments()))
            doc->UpdateAllViews(nullptr, 4, nullptr);
}
