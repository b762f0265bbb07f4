// Shows the wave view at work: the editor's main frame with one audio window
// over a generated stereo recording with markers, a selection and a zoom
// step, and the label and region lists docked below.
#include <wx/app.h>
#include <wx/image.h>

#include "appshell/ChildFrame.h"
#include "appshell/EditorParts.h"
#include "appshell/MainFrame.h"
#include "appshell/SonavelleApp.h"
#include "appview/AnchorBar.h"
#include "appview/ViewCommands.h"
#include "appview/WaveView.h"
#include "appview/WaveViewKeys.h"
#include "com/com.h"
#include "controls/controls.h"
#include "engine/engine.h"
#include "enginedevices/engine_devices.h"
#include "testsupport/audio_markers.h"
#include "testsupport/audio_samples.h"
#include "testsupport/demo_app.h"
#include "win32/profile.h"

namespace {

// Builds the application window around one generated document and leaves it open for a user to
// look at. Start-up makes the app object, the main frame and the two marker panes in that order,
// then opens a document whose audio already exists when its view asks for it through
// CWaveViewDocument. The rate constant feeds the samples, the markers, the document's answers and
// the ranges set on the view, so a multiple of it reads as seconds.
constexpr LONG kRate = 44100;

// Twenty seconds of notes over a noise bed, with two labels and two regions.
CComPtr<IAudioData> MakeRecording()
{
    // 20 * 44100 gives 882000 frames. The last region starts at 12 s and lasts 5 s, so it ends at
    // 17 s, inside the recording.
    auto data = AudioDataWith(StorageWith(kRate, 2, kRate * 20, NotesOverNoise(kRate, 11)), kRate, 2, 16);
    AddMarker(data, CLSID_LabelAnchor, "Intro", kRate * 1);
    AddMarker(data, CLSID_RegionAnchor, "Verse", kRate * 4, kRate * 4);
    AddMarker(data, CLSID_LabelAnchor, "Break", kRate * 9);
    AddMarker(data, CLSID_RegionAnchor, "Chorus", kRate * 12, kRate * 5);
    return data;
}

class CDemoDoc : public CDocument, public CWaveViewDocument {
public:
    // Filled while the object is constructed, so the audio is there before OnNewDocument tells the
    // views to update.
    CComPtr<IAudioData> m_pAudio = MakeRecording();
    BOOL OnNewDocument() override
    {
        CDocument::OnNewDocument();
        SetTitle("Generated stereo");
        UpdateAllViews(nullptr, 2, nullptr);
        return TRUE;
    }
    IAudioData* GetViewAudio() const override { return m_pAudio; }
    IAudioTask* GetViewTask() const override { return nullptr; }
    float GetViewTempo() const override { return 120.0f; }
    int GetViewMeterBeats() const override { return 4; }
    LONG GetViewSampleRate() const override { return kRate; }
    int GetViewChannelCount() const override { return 2; }
    void InitViewTimeString(CTimeString& ts) const override
    {
        // The 4 beats and the tempo of 120 repeat GetViewMeterBeats and GetViewTempo; change them
        // together. At 44100 Hz such a beat is 22050 samples.
        ts.SetParameters(int(GetProfileInt("TimeString", "Mode", 0)), kRate, 4, SamplesPerBeat(kRate, 120.0));
    }
    TaskPoll PollViewTask() override { return TaskPoll::NoTask; }
};

} // namespace

// Outside the unnamed namespace: the toolkit's app macro gives it wxGetApp(),
// which would otherwise be an unused function of this file only.
class DemoApp : public CDemoApp {
public:
    bool OnStart() override
    {
        RegisterViewKeys(WaveViewAccelerators);
        // Named before the profile is read further down, for instance by InitViewTimeString.
        SetRegistryKey("Veltrane");
        SetProfileName("Sonavelle 5");
        m_app = std::make_unique<CSonavelleApp>();
        CoCreateInstance(CLSID_NullOutputDriver, m_app->m_pPlaybackDevice);
        m_frame = new CMainFrame;
        m_frame->Create("Sonavelle", wxSize(1200, 760));
        m_app->m_pMainWnd = m_frame;
        m_frame->SetAccelerators(WaveViewAccelerators());
        // Both panes are of one class; this flag makes the difference between them.
        m_regions.m_bLabels = false;
        m_regions.Create(m_frame->m_hWnd, 0xE824);
        m_labels.Create(m_frame->m_hWnd, 0xE825);
        m_frame->AddPane(m_regions.m_hWnd, wxAuiPaneInfo().Name("RegionList").Caption("Region List").Bottom().BestSize(520, 160));
        m_frame->AddPane(m_labels.m_hWnd, wxAuiPaneInfo().Name("LabelList").Caption("Label List").Bottom().Position(1).BestSize(520, 160));
        m_frame->GetDockManager().Update();
        // Linked before the document is opened, so both panes are registered when its view
        // appears.
        m_app->AddViewLink(&m_regions);
        m_app->AddViewLink(&m_labels);
        m_frame->ShowWindow(true);
        auto* t = new CDocTemplate(129, [] { return new CDemoDoc; }, [] { return new CChildFrame; },
                                   [] { return new CWaveView; });
        m_app->AddDocTemplate(t);
        CDocument* doc = t->OpenDocumentFile(wxString());
        // Without a document, or with a view of another type, the window still comes up, only
        // without the preset ranges.
        if (auto* view = doc ? dynamic_cast<CWaveView*>(doc->GetViews().front()) : nullptr) {
            // Shows seconds 2 to 18 of the 20. The selection then covers seconds 4 to 8, the
            // extent of the "Verse" region.
            view->SetViewRange(CSection(kRate * 2, kRate * 18));
            view->SetSelection(CSection(kRate * 4, kRate * 8));
            view->SetCursor(kRate * 4);
        }
        return true;
    }
    int OnExit() override
    {
        // Null if OnStart did not get as far as making the app. The panes are members and outlive
        // it, so their links are taken out first.
        if (m_app) {
            m_app->RemoveViewLink(&m_labels);
            m_app->RemoveViewLink(&m_regions);
            m_app.reset();
        }
        return wxApp::OnExit();
    }

private:
    std::unique_ptr<CSonavelleApp> m_app;
    CMainFrame* m_frame = nullptr;
    CAnchorBar m_labels, m_regions;
};

wxIMPLEMENT_APP(DemoApp);
