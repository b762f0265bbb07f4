/*
 * Joins the editor's document kinds, panes, keys, commands and dialogs to the application shell.
 * Helpers fill descriptor structs with factory lambdas, so documents, frames, views and panes are
 * made when a factory is called, not at registration. The public function passes these descriptors
 * on and adds start-up steps as pairs of callbacks: the first installs a hook or starts work, the
 * second clears or stops it. Some hooks hold the application object by reference, so they must be
 * emptied before that object goes away.
 */
#include "sonavelle/SonavelleParts.h"

#include "appdoc/AudioDoc.h"
#include "appdoc/DocCommandServices.h"
#include "appdoc/DocumentServices.h"
#include "appservices/abandoned_temp_sweep.h"
#include "appdoc/SaveServices.h"
#include "appshell/ChildFrame.h"
#include "appshell/EditorCommands.h"
#include "appshell/EditorParts.h"
#include "appshell/MainFrame.h"
#include "appshell/SonavelleApp.h"
#include "appview/AnchorBar.h"
#include "appview/MarkerPrompts.h"
#include "appview/RecordCommand.h"
#include "appview/WaveView.h"
#include "appview/WaveViewKeys.h"
#include "cdproject/CDImport.h"
#include "cdproject/CDProjectView.h"
#include "directshow/filter_graph.h"
#include "effectpages/effect_pages.h"
#include "effectsanalysis/AnalysisViews.h"
#include "enginedevices/engine_devices.h"
#include "effectsbatch/BatchWizDoc.h"
#include "effectscleaning/CleaningWizDoc.h"
#include "engineeffects/registration.h"
#include "record/RecordDlg.h"
#include "options/BrowserPane.h"
#include "options/FileDialogs.h"
#include "options/VirtualInputDlg.h"

namespace {

// Describes the audio kind. The two accessors take any document and check its type at run time, so
// a document of another kind yields null or is left alone instead of being miscast.
EditorDocKindParts AudioKind()
{
    EditorDocKindParts parts;
    parts.makeTemplate = [] {
        return new CDocTemplate(
            129, [] { return CAudioDoc::CreateOrNull(); }, [] { return new CChildFrame; },
            [] { return new CWaveView; });
    };
    parts.audioOf = [](CDocument* doc) -> IAudioData* {
        auto* audio = dynamic_cast<CAudioDoc*>(doc);
        return audio ? audio->GetAudioData() : nullptr;
    };
    parts.setSessionLink = [](CDocument* doc, IUnknown* link) {
        auto* audio = dynamic_cast<CAudioDoc*>(doc);
        // A null link does not clear an existing one, and setting the same link again leaves the
        // stored reference as it is.
        if (audio && link && audio->m_pSessionLink.Get() != link)
            audio->m_pSessionLink = CComPtr<IUnknown>(link);
    };
    return parts;
}

// Serves both marker lists, which differ in name, IDs, caption, width and the flag given to the
// bar. The create lambda copies that flag, because it runs after this function has returned.
EditorViewPane MarkerPane(bool labels)
{
    EditorViewPane pane;
    pane.name = labels ? CMainFrame::kLabelList : CMainFrame::kRegionList;
    pane.nID = labels ? 0xE825 : 0xE824;
    pane.nCaption = labels ? 178 : 177;
    pane.size = labels ? wxSize(500, 140) : wxSize(100, 140);
    pane.create = [labels](wxWindow* parent, int nID) -> std::unique_ptr<CWnd> {
        auto bar = std::make_unique<CAnchorBar>();
        bar->m_bLabels = labels;
        // On failure the unique_ptr destroys the half-made bar, and the caller sees null.
        if (!bar->Create(parent, nID))
            return nullptr;
        return bar;
    };
    return pane;
}

// An analysis view in a child frame: its read-out in the status pane and
// its title suffix after the document's title.
template <class View>
class CAnalysisFrameView : public View, public CStatusSource {
public:
    CAnalysisFrameView()
    {
        // The base class depends on the template parameter, so its members are found only through
        // "this->". The handler reads the text at each update, so the pane follows the cursor.
        this->AddUpdateUI(CChildFrame::kPaneProperties, [this](CCmdUI* ui) {
            ui->m_bHandled = true;
            ui->SetText(this->GetCursorText());
        });
    }
    PaneSet GetStatusPaneSet() const override { return PaneSet::Analysis; }
    wxString GetTitleSuffix() const override
    {
        // Decided at compile time: a view with a const-callable GetTitleSuffix supplies the
        // suffix, and one without it still compiles and gives an empty string.
        if constexpr (requires(const View& v) { v.GetTitleSuffix(); })
            return View::GetTitleSuffix();
        else
            return {};
    }
};

// The colour-map (133) and spectrum (590) windows: a document without a file
// and the analysis view.
template <class View>
EditorDocKindParts AnalysisKind(UINT id)
{
    // The ID is captured by value since the factory outlives this call. Audio accessors stay unset
    // for this kind, so code using the descriptor must allow for that; instead it offers a factory
    // for a bare result document.
    EditorDocKindParts parts;
    parts.makeTemplate = [id] {
        return new CDocTemplate(
            id, [] { return new CAnalysisDocument; }, [] { return new CChildFrame; },
            [] { return new CAnalysisFrameView<View>; });
    };
    parts.newResultDocument = [] { return new CAnalysisDocument; };
    return parts;
}

// The file browser: the third pane of the marker panes' row.
EditorViewPane FileBrowserPane()
{
    EditorViewPane pane;
    pane.name = CMainFrame::kFileBrowser;
    pane.nID = 0xE829;
    pane.nCaption = 570;
    pane.size = wxSize(240, 300);
    // Follows the same contract as the marker panes: an owned window on success, null when
    // creation fails.
    pane.create = [](wxWindow* parent, int nID) -> std::unique_ptr<CWnd> {
        auto browser = std::make_unique<CBrowserPane>();
        if (!browser->Create(parent, nID))
            return nullptr;
        return browser;
    };
    return pane;
}

// Copies the request into the dialog and, on OK, the choices back. A cancel returns false with the
// request unchanged, so the caller can still rely on its own values. The bit depth goes in only;
// the chosen export filter comes out only.
bool RunExSaveDialog(CSaveDialogRequest& request)
{
    CExSaveDialog dlg(request.strProposedName, request.strFilter);
    dlg.m_strInitialDir = request.strFolder;
    dlg.m_nFilterIndex = request.nFilterIndex;
    dlg.m_nBitsPerSample = request.nBitsPerSample;
    if (dlg.DoModal() != IDOK)
        return false;
    request.strPath = dlg.GetPathWithExtension();
    request.nFilterIndex = dlg.m_nFilterIndex;
    request.pFilter = dlg.m_pExportFilter;
    return true;
}

} // namespace

void RegisterSonavelleParts()
{
    // A plain flag without a lock, which is enough because registration belongs to one thread. It
    // is set before the work starts, so a nested call would return at once as well.
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    // Effects run and preview in processing graphs, whose class the program
    // offers in-process.
    FilterGraphRegisterClasses();
    // The engine's built-in effects and their pages are created by CLSID.
    EngineEffectsRegisterClasses();
    // The pages have their own registration beside that of the effects; both are needed, as
    // effects and pages are separate classes created by CLSID.
    EngineEffectPagesRegisterClasses();

    RegisterDocKind(EditorDocKind::Audio, AudioKind());
    EditorDocKindParts cdProject;
    cdProject.makeTemplate = [] { return CreateCDProjectTemplate(); };
    cdProject.newFromRegions = [](CDocTemplate* tmpl, IUnknown* audio) { return NewCDProjectFromRegions(tmpl, audio); };
    // The descriptor is moved, so cdProject must not be used after this line; the same goes for
    // the two wizard descriptors below.
    RegisterDocKind(EditorDocKind::CDProject, std::move(cdProject));
    RegisterDocKind(EditorDocKind::ColorMap, AnalysisKind<CColorMapView>(133));
    RegisterDocKind(EditorDocKind::Spectrum, AnalysisKind<CSpectrumView>(590));
    EditorDocKindParts batchWizard;
    batchWizard.makeTemplate = [] {
        return new CDocTemplate(
            530, [] { return new CBatchWizDoc; }, [] { return new CChildFrame; }, [] { return new CWizardView; });
    };
    RegisterDocKind(EditorDocKind::BatchWizard, std::move(batchWizard));
    EditorDocKindParts cleaningWizard;
    cleaningWizard.makeTemplate = [] {
        // CreateOrNull may give no document, unlike the plain "new" of the batch wizard; both
        // wizards share one view class.
        return new CDocTemplate(
            279, [] { return CCleaningWizDoc::CreateOrNull(); }, [] { return new CChildFrame; },
            [] { return new CWizardView; });
    };
    RegisterDocKind(EditorDocKind::CleaningWizard, std::move(cleaningWizard));
    RegisterViewPane(MarkerPane(false));
    RegisterViewPane(MarkerPane(true));
    RegisterViewPane(FileBrowserPane());
    RegisterViewKeys(WaveViewAccelerators);
    // The wave view's Record command records through the recording dialog.
    SetRecordDialogRunner([](CDocument* doc, std::vector<LONGLONG>& labels) {
        // Recording needs a CAudioDoc; any other document, or null, reports false without showing
        // the dialog.
        auto* audioDoc = dynamic_cast<CAudioDoc*>(doc);
        if (!audioDoc)
            return false;
        // The main window may not exist, in which case the dialog gets no owner.
        CWnd* main = AfxGetMainWnd();
        CRecordDlg dlg(audioDoc, main ? main->m_hWnd : nullptr);
        if (dlg.DoModal() != IDOK)
            return false;
        // The caller's labels are replaced, not extended, and only after OK; a cancel leaves them
        // as they were.
        labels.assign(dlg.GetMarks().begin(), dlg.GetMarks().end());
        return true;
    });
    RegisterAppCommand(EditorCmd::ImportCD, ImportTracksFromCD);
    // Audio documents play through the device the application holds now.
    RegisterStartupStep(
        [](CSonavelleApp& app) {
            // The lambda looks at the application's device each time it is asked, so a device
            // changed in the options is used from the next request on. Handing over a copy of the
            // pointer here would pin the device held at start-up. With no device an empty pointer
            // is returned.
            SetDocumentOutputDeviceProvider([&app]() -> CComPtr<IUnknown> {
                return app.m_pPlaybackDevice ? CComPtr<IUnknown>(app.m_pPlaybackDevice.Get()) : CComPtr<IUnknown>();
            });
        },
        [](CSonavelleApp&) { SetDocumentOutputDeviceProvider({}); });
    // Saves killed half-way leave hidden temporaries beside their targets:
    // the folders of the recent files, the image folder and the user's own
    // folders are swept once, off the UI thread.
    static CAbandonedTempSweep sweep;
    // The sweep is a function-local static because both callbacks need the same object after this
    // function has returned; being static, it needs no capture.
    RegisterStartupStep(
        [](CSonavelleApp& app) {
            // The recent names are converted to UTF-8 strings here, in the step itself, so the
            // folder list is worked out from plain strings and not from the application's own
            // list.
            std::vector<std::string> files;
            for (const wxString& file : app.GetRecentFiles())
                files.push_back(file.utf8_string());
            sweep.Start(CAbandonedTempSweep::StartupFolders(files));
        },
        [](CSonavelleApp&) { sweep.Stop(); });
    // Save As asks with the extended save dialog; the virtual inputs' Settings
    // button opens their dialog.
    RegisterStartupStep(
        [](CSonavelleApp&) {
            // Both hooks are process-wide and are reset together by the second callback: the
            // runner to an empty function, the plain function pointer to null.
            SetSaveDialogRunner(RunExSaveDialog);
            EngineDevicesSetVirtualInputDialog(ShowVirtualInputSettings);
        },
        [](CSonavelleApp&) {
            SetSaveDialogRunner({});
            EngineDevicesSetVirtualInputDialog(nullptr);
        });
    // The sampler loop dialog's cross-fade is the audio document's own.
    RegisterStartupStep(
        [](CSonavelleApp&) {
            SetLoopCrossfade([](CWaveViewDocument& doc, int percent, int type, const CSection& range) {
                // The document comes first in the hook and becomes the object called; percent,
                // type and range pass through in the same order.
                return doc.CrossfadeViewLoop(percent, type, range);
            });
        },
        [](CSonavelleApp&) { SetLoopCrossfade({}); });
    // Track splitting opens each track in a window of its own.
    RegisterStartupStep(
        [](CSonavelleApp& app) {
            // Captures the application by reference, so the second callback has to drop this hook
            // before the application is destroyed.
            SetAudioObjectOpener([&app](IUnknown* audio, const wxString& title) {
                return app.OpenAudioObject(audio, title, 0xFFFF, nullptr);
            });
        },
        [](CSonavelleApp&) { SetAudioObjectOpener({}); });
}
