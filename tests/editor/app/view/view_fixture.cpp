#include "view_fixture.h"

#include <cmath>
#include <numbers>

#include <wx/app.h>

#include "appview/EditPrompts.h"
#include "appview/WaveViewKeys.h"
#include "com/com.h"
#include "com/connection_point.h"
#include "engine/engine.h"
#include "view_test_env.h"
#include "win32/profile.h"
#include "win32/safearray.h"
#include "testsupport/audio_samples.h"

CComPtr<IAudioData> MakeRecording(LONG rate, SHORT channels, LONGLONG frames)
{
    // A tone a channel: 220 Hz, 440 Hz, ...
    auto storage = frames == 0 ? nullptr : StorageWith(rate, channels, frames, [rate](std::int64_t frame, int c) {
        const double t = double(frame) / rate;
        return float(0.5 * std::sin(2 * std::numbers::pi * (220.0 * (c + 1)) * t));
    });
    return AudioDataWith(storage, rate, channels, 16);
}

namespace {
void Add(IAudioData* audio, const CLSID& clsid, const char* name, LONGLONG position, LONGLONG length)
{
    CComPtr<IBaseAnchor> anchor;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(clsid, anchor)));
    CComBSTR text(name);
    anchor->SetName(text);
    anchor->SetPosition(position);
    if (auto region = anchor.As<IRegionAnchor>())
        region->SetLength(length);
    CComPtr<IAudioData>(audio).As<IAnchorCollection>()->Add(anchor, 0);
}
} // namespace

void AddLabel(IAudioData* audio, const char* name, LONGLONG position) { Add(audio, CLSID_LabelAnchor, name, position, 0); }
void AddRegion(IAudioData* audio, const char* name, LONGLONG position, LONGLONG length)
{
    Add(audio, CLSID_RegionAnchor, name, position, length);
}
void AddLoop(IAudioData* audio, LONGLONG position, LONGLONG length) { Add(audio, CLSID_LoopAnchor, "", position, length); }

std::vector<std::string> MarkerNames(IAudioData* audio)
{
    std::vector<std::string> names;
    auto anchors = CComPtr<IAudioData>(audio).As<IAnchorCollection>();
    ANCHORPOS pos = 0;
    anchors->GetHeadPosition(&pos);
    while (pos) {
        CComPtr<IBaseAnchor> a;
        anchors->GetAt(pos, &a);
        CComBSTR name;
        a->GetName(&name);
        names.push_back(name.ToUtf8());
        anchors->GetNext(&pos);
    }
    return names;
}

class CUndoRecorder final : public CComObject<CUndoRecorder, IAudioDataEvents> {
public:
    HRESULT FireStoreUndo(BSTR name, IUnknown*) override
    {
        steps.push_back(BstrToUtf8(name));
        return S_OK;
    }
    std::vector<std::string> steps;
};

CTestDoc::CTestDoc(CComPtr<IAudioData> audio) : m_pAudio(std::move(audio)), m_pUndo(CUndoRecorder::Create())
{
    CComPtr<IConnectionPoint> point;
    if (auto container = m_pAudio.As<IConnectionPointContainer>();
        container && SUCCEEDED(container->FindConnectionPoint(IID_IAudioDataEvents, &point)) && point)
        point->Advise(static_cast<IAudioDataEvents*>(m_pUndo.Get()), &m_dwCookie);
}

CTestDoc::~CTestDoc()
{
    CComPtr<IConnectionPoint> point;
    if (auto container = m_pAudio.As<IConnectionPointContainer>();
        m_dwCookie && container && SUCCEEDED(container->FindConnectionPoint(IID_IAudioDataEvents, &point)) && point)
        point->Unadvise(m_dwCookie);
}

BOOL CTestDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return FALSE;
    UpdateAllViews(nullptr, 2, nullptr);
    return TRUE;
}

LONG CTestDoc::GetViewSampleRate() const
{
    LONG rate = 0;
    SHORT channels = 0;
    if (auto format = m_pAudio.As<IAudioFormat>())
        format->GetFormat(&rate, &channels, nullptr);
    return rate;
}

int CTestDoc::GetViewChannelCount() const
{
    LONG rate = 0;
    SHORT channels = 0;
    if (auto format = m_pAudio.As<IAudioFormat>())
        format->GetFormat(&rate, &channels, nullptr);
    return channels;
}

void CTestDoc::InitViewTimeString(CTimeString& ts) const
{
    ts.SetParameters(int(GetProfileInt("TimeString", "Mode", 0)), GetViewSampleRate(), 4,
                     SamplesPerBeat(GetViewSampleRate(), m_fTempo));
}

CWaveViewDocument::TaskPoll CTestDoc::PollViewTask()
{
    if (!m_pTask)
        return TaskPoll::NoTask;
    if (m_pTask->IsRunning())
        return TaskPoll::Running;
    ++m_nCompletions;
    m_pTask.reset();
    UpdateAllViews(nullptr, 0, nullptr);
    return TaskPoll::Completed;
}

CFakeTask* CTestDoc::StartFakeTask()
{
    m_pTask = std::make_unique<CFakeTask>();
    m_pTask->Start();
    UpdateAllViews(nullptr, 3, nullptr);
    return m_pTask.get();
}

const std::vector<std::string>& CTestDoc::UndoSteps() const { return m_pUndo->steps; }

void ViewTest::SetUp()
{
    SetRegistryKey("Veltrane");
    SetProfileName("Sonavelle 5");
    WriteProfileString("TimeString", nullptr, nullptr);
    WriteProfileString("General", nullptr, nullptr);
    // Edit commands that ask first are answered "Cancel" unless a test
    // answers them itself; no dialog waits for a person.
    SetMixPastePrompt([](CMixPasteSettings&) { return false; });
    SetInsertSilencePrompt([](float&) { return false; });
    SetSampleFormatPrompt([](CNewFormat&) { return false; });
    app = std::make_unique<CSonavelleApp>();
    frame = new CMainFrame;
    ASSERT_TRUE(frame->Create("Sonavelle", wxSize(1000, 700)));
    app->m_pMainWnd = frame;
    frame->SetAccelerators(WaveViewAccelerators());
    frame->ShowWindow(true);
    tmpl = new CDocTemplate(
        129, [this] { return new CTestDoc(makeAudio()); }, [] { return new CChildFrame; },
        [] { return new CWaveView; });
    app->AddDocTemplate(tmpl);
    PumpEvents();
}

void ViewTest::TearDown()
{
    app->CloseAllDocuments(TRUE);
    if (frame && frame->m_hWnd)
        frame->OnCloseMainFrame();
    PumpEvents();
    delete frame;
    frame = nullptr;
    app.reset();
    PumpEvents();
    SetMixPastePrompt({});
    SetInsertSilencePrompt({});
    SetSampleFormatPrompt({});
}

CWaveView* ViewTest::OpenView(CComPtr<IAudioData> audio)
{
    makeAudio = [audio] { return audio; };
    CDocument* doc = tmpl->OpenDocumentFile(wxString());
    if (!doc || doc->GetViews().empty())
        return nullptr;
    PumpEvents();
    return dynamic_cast<CWaveView*>(doc->GetViews().back());
}

CWaveView* ViewTest::OpenStereo(int seconds) { return OpenView(MakeRecording(kRate, 2, LONGLONG(kRate) * seconds)); }

void ViewTest::DragOnDisplay(CWaveView* view, int x0, int x1)
{
    wxWindow* w = view->GetWaveDisplayWindow();
    const int y = w->GetClientSize().y / 2;
    auto send = [w](wxEventType type, int x, int yy, bool down) {
        wxMouseEvent e(type);
        e.SetEventObject(w);
        e.m_x = x;
        e.m_y = yy;
        e.m_leftDown = down;
        w->GetEventHandler()->ProcessEvent(e);
    };
    send(wxEVT_LEFT_DOWN, x0, y, true);
    send(wxEVT_MOTION, (x0 + x1) / 2, y, true);
    send(wxEVT_MOTION, x1, y, true);
    send(wxEVT_LEFT_UP, x1, y, false);
    PumpEvents();
}
