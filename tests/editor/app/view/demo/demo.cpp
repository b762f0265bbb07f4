// Shows the wave view at work: the editor's main frame with one audio window
// over a generated stereo recording with markers, a selection and a zoom
// step, and the label and region lists docked below.
#include <cmath>
#include <numbers>
#include <random>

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
#include "win32/profile.h"
#include "win32/safearray.h"

namespace {

constexpr LONG kRate = 44100;

// Twenty seconds of notes with attack and decay over a soft noise bed.
CComPtr<IAudioData> MakeRecording()
{
    CComPtr<IAudioData> data;
    CoCreateInstance(CLSID_AudioData, data);
    data->SetFormat(kRate, 2, 16);
    CComPtr<ITempStorage> storage;
    CoCreateInstance(CLSID_TempStorage, storage);
    auto sink = storage.As<IAudioSink>();
    sink->SetFormat(kRate, 2);
    sink->Begin();
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 0.015f);
    const std::int64_t frames = kRate * 20;
    const double notes[] = {196.0, 246.9, 293.7, 392.0, 293.7, 246.9, 220.0, 174.6};
    for (std::int64_t pos = 0; pos < frames; pos += 8192) {
        const std::int64_t n = std::min<std::int64_t>(8192, frames - pos);
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, ULONG(n * 2));
        float* p = nullptr;
        SafeArrayAccessData(block, reinterpret_cast<void**>(&p));
        for (std::int64_t i = 0; i < n; ++i) {
            const double t = double(pos + i) / kRate;
            const double local = std::fmod(t, 0.5);
            const double env = std::min(1.0, local * 80) * std::exp(-local * 5.0);
            const double phrase = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * t / 8.0);
            const double f = notes[int(t / 0.5) % 8];
            const double s = env * phrase * (0.7 * std::sin(2 * std::numbers::pi * f * t) +
                                             0.2 * std::sin(2 * std::numbers::pi * 3 * f * t));
            p[i * 2] = float(0.8 * s) + noise(rng);
            p[i * 2 + 1] = float(0.55 * s * (0.8 + 0.2 * std::cos(t * 2))) + noise(rng);
        }
        SafeArrayUnaccessData(block);
        sink->Write(block);
        SafeArrayDestroy(block);
    }
    sink->End();
    CComPtr<IAudioSource> source;
    storage->GetSource(&source);
    data->Append(source, 0, frames);
    auto anchors = data.As<IAnchorCollection>();
    auto add = [&](const CLSID& clsid, const char* name, LONGLONG at, LONGLONG length) {
        CComPtr<IBaseAnchor> a;
        CoCreateInstance(clsid, a);
        CComBSTR text(name);
        a->SetName(text);
        a->SetPosition(at);
        if (auto r = a.As<IRegionAnchor>())
            r->SetLength(length);
        anchors->Add(a, 0);
    };
    add(CLSID_LabelAnchor, "Intro", kRate * 1, 0);
    add(CLSID_RegionAnchor, "Verse", kRate * 4, kRate * 4);
    add(CLSID_LabelAnchor, "Break", kRate * 9, 0);
    add(CLSID_RegionAnchor, "Chorus", kRate * 12, kRate * 5);
    return data;
}

class CDemoDoc : public CDocument, public CWaveViewDocument {
public:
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
        ts.SetParameters(int(GetProfileInt("TimeString", "Mode", 0)), kRate, 4, SamplesPerBeat(kRate, 120.0));
    }
    TaskPoll PollViewTask() override { return TaskPoll::NoTask; }
};

} // namespace

// Outside the unnamed namespace: the toolkit's app macro gives it wxGetApp(),
// which would otherwise be an unused function of this file only.
class DemoApp : public wxApp {
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        EngineRegisterClasses();
        EngineDevicesRegisterClasses();
        ControlsRegisterClasses();
        RegisterViewKeys(WaveViewAccelerators);
        SetRegistryKey("Veltrane");
        SetProfileName("Sonavelle 5");
        m_app = std::make_unique<CSonavelleApp>();
        CoCreateInstance(CLSID_NullOutputDriver, m_app->m_pPlaybackDevice);
        m_frame = new CMainFrame;
        m_frame->Create("Sonavelle", wxSize(1200, 760));
        m_app->m_pMainWnd = m_frame;
        m_frame->SetAccelerators(WaveViewAccelerators());
        m_regions.m_bLabels = false;
        m_regions.Create(m_frame->m_hWnd, 0xE824);
        m_labels.Create(m_frame->m_hWnd, 0xE825);
        m_frame->AddPane(m_regions.m_hWnd, wxAuiPaneInfo().Name("RegionList").Caption("Region List").Bottom().BestSize(520, 160));
        m_frame->AddPane(m_labels.m_hWnd, wxAuiPaneInfo().Name("LabelList").Caption("Label List").Bottom().Position(1).BestSize(520, 160));
        m_frame->GetDockManager().Update();
        m_app->AddViewLink(&m_regions);
        m_app->AddViewLink(&m_labels);
        m_frame->ShowWindow(true);
        auto* t = new CDocTemplate(129, [] { return new CDemoDoc; }, [] { return new CChildFrame; },
                                   [] { return new CWaveView; });
        m_app->AddDocTemplate(t);
        CDocument* doc = t->OpenDocumentFile(wxString());
        if (auto* view = doc ? dynamic_cast<CWaveView*>(doc->GetViews().front()) : nullptr) {
            view->SetViewRange(CSection(kRate * 2, kRate * 18));
            view->SetSelection(CSection(kRate * 4, kRate * 8));
            view->SetCursor(kRate * 4);
        }
        return true;
    }
    int OnExit() override
    {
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
