/*
 * Generates recordings and sets up the application, main frame and document template that the view
 * tests run in. OpenView stores the audio in makeAudio, and the template's factory calls makeAudio
 * when it builds the next document, so the two must happen in that order. The document subscribes
 * to its audio's events to collect undo step names and informs its views through numbered hints.
 * TearDown undoes SetUp from the inside out: documents, then frame, then application.
 */
#include "view_fixture.h"

#include <cmath>
#include <numbers>

#include <wx/app.h>

#include "appdoc/AudioDoc.h"
#include "appview/EditPrompts.h"
#include "appview/WaveViewKeys.h"
#include "com/com.h"
#include "com/connection_point.h"
#include "engine/engine.h"
#include "testsupport/audio_markers.h"
#include "testsupport/audio_samples.h"
#include "view_test_env.h"
#include "win32/profile.h"

CComPtr<IAudioData> MakeRecording(LONG rate, SHORT channels, LONGLONG frames)
{
    // Channel n carries a sine of 220 * (n + 1) Hz at half of full scale: 220 Hz in channel 0, 440
    // Hz in channel 1. Swapped or mixed channels therefore differ in their samples.
    auto tones = [rate](std::int64_t frame, int channel) {
        return float(0.5 * std::sin(2 * std::numbers::pi * (220.0 * (channel + 1)) * double(frame) / rate));
    };
    // Zero frames gives audio with no storage but still with a rate, a channel count and 16 bits;
    // that is how tests get an empty recording.
    return AudioDataWith(frames > 0 ? StorageWith(rate, channels, frames, tones) : nullptr, rate, channels, 16);
}

void AddLabel(IAudioData* audio, const char* name, LONGLONG position)
{
    AddMarker(audio, CLSID_LabelAnchor, name, position);
}
void AddRegion(IAudioData* audio, const char* name, LONGLONG position, LONGLONG length)
{
    AddMarker(audio, CLSID_RegionAnchor, name, position, length);
}
void AddLoop(IAudioData* audio, LONGLONG position, LONGLONG length)
{
    AddMarker(audio, CLSID_LoopAnchor, "", position, length);
}

std::vector<std::string> MarkerNames(IAudioData* audio)
{
    std::vector<std::string> names;
    for (const auto& marker : MarkerList(audio)) {
        CComBSTR name;
        marker->GetName(&name);
        names.push_back(name.ToUtf8());
    }
    return names;
}

// Event sink that keeps the step names in the order the audio fires them, duplicates included.
class CUndoRecorder final : public CComObject<CUndoRecorder, IAudioDataEvents> {
public:
    HRESULT FireStoreUndo(BSTR name, IUnknown*) override
    {
        steps.push_back(BstrToUtf8(name));
        return S_OK;
    }
    std::vector<std::string> steps;
};

// The parameter is moved into m_pAudio and is empty afterwards, so the body has to work with the
// member.
CTestDoc::CTestDoc(CComPtr<IAudioData> audio) : m_pAudio(std::move(audio)), m_pUndo(CUndoRecorder::Create())
{
    CComPtr<IConnectionPoint> point;
    // If the audio offers no connection point, nothing is advised and the cookie stays 0, which
    // the destructor reads as "not connected".
    if (auto container = m_pAudio.As<IConnectionPointContainer>();
        container && SUCCEEDED(container->FindConnectionPoint(IID_IAudioDataEvents, &point)) && point)
        point->Advise(static_cast<IAudioDataEvents*>(m_pUndo.Get()), &m_dwCookie);
}

CTestDoc::~CTestDoc()
{
    CComPtr<IConnectionPoint> point;
    // The audio can outlive this document, for example through the reference held in makeAudio, so
    // the sink has to be disconnected here.
    if (auto container = m_pAudio.As<IConnectionPointContainer>();
        m_dwCookie && container && SUCCEEDED(container->FindConnectionPoint(IID_IAudioDataEvents, &point)) && point)
        point->Unadvise(m_dwCookie);
}

BOOL CTestDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return FALSE;
    // Hint 2 makes the views take the document's audio.
    UpdateAllViews(nullptr, 2, nullptr);
    return TRUE;
}

namespace {
// The rate and channel count of the document's audio (0 without one).
struct TestDocFormat {
    LONG rate = 0;
    SHORT channels = 0;
};
TestDocFormat FormatOfTestDoc(const CComPtr<IAudioData>& audio)
{
    TestDocFormat f;
    if (auto format = audio.As<IAudioFormat>())
        format->GetFormat(&f.rate, &f.channels, nullptr);
    return f;
}
} // namespace

LONG CTestDoc::GetViewSampleRate() const { return FormatOfTestDoc(m_pAudio).rate; }

int CTestDoc::GetViewChannelCount() const { return FormatOfTestDoc(m_pAudio).channels; }

void CTestDoc::InitViewTimeString(CTimeString& ts) const
{
    // The beat length is passed in frames: 44100 Hz at 120 beats per minute gives 22050.
    ts.SetParameters(int(GetProfileInt("TimeString", "Mode", 0)), GetViewSampleRate(), 4,
                     SamplesPerBeat(GetViewSampleRate(), m_fTempo));
}

// Every view of the document polls here. The first poll after the task stops gets Completed and
// the later ones get NoTask, so a task is completed once however many views there are.
CWaveViewDocument::TaskPoll CTestDoc::PollViewTask()
{
    if (!m_pTask)
        return TaskPoll::NoTask;
    if (m_pTask->IsRunning())
        return TaskPoll::Running;
    ++m_nCompletions;
    // The task goes before the views are told, so that a view asking for it during the update
    // finds none.
    m_pTask.reset();
    UpdateAllViews(nullptr, 0, nullptr);
    return TaskPoll::Completed;
}

// The document owns the task. The returned pointer is valid until a poll finds the task stopped,
// or until another one is started.
CFakeTask* CTestDoc::StartFakeTask()
{
    m_pTask = std::make_unique<CFakeTask>();
    // Started before the hint goes out, because a poll would take a task that is not running for a
    // finished one.
    m_pTask->Start();
    UpdateAllViews(nullptr, 3, nullptr);
    return m_pTask.get();
}

const std::vector<std::string>& CTestDoc::UndoSteps() const { return m_pUndo->steps; }

void ViewTest::SetUp()
{
    SetRegistryKey("Veltrane");
    SetProfileName("Sonavelle 5");
    // A null entry drops the whole section, so settings written by an earlier test do not carry
    // over.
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
    // The factory reads makeAudio at the time a document is made, not now; it is still empty here,
    // and calling an empty std::function throws.
    tmpl = new CDocTemplate(
        129, [this] { return new CTestDoc(makeAudio()); }, [] { return new CChildFrame; },
        [] { return new CWaveView; });
    app->AddDocTemplate(tmpl);
    PumpEvents();
}

CDocTemplate* ViewTest::AddAudioDocTemplate()
{
    auto* audioTemplate = new CDocTemplate(
        130, [] { return CAudioDoc::CreateOrNull(); }, [] { return new CChildFrame; }, [] { return new CWaveView; });
    app->AddDocTemplate(audioTemplate);
    return audioTemplate;
}

void ViewTest::TearDown()
{
    app->CloseAllDocuments(TRUE);
    // The window is missing when Create failed in SetUp; then only the frame object is deleted.
    if (frame && frame->m_hWnd)
        frame->OnCloseMainFrame();
    PumpEvents();
    delete frame;
    frame = nullptr;
    app.reset();
    PumpEvents();
    // The prompts are reset last, so a question raised while documents close is still answered
    // without a dialog.
    SetMixPastePrompt({});
    SetInsertSilencePrompt({});
    SetSampleFormatPrompt({});
}

// Returns null when no document or view came up, so callers assert on the result. The lambda keeps
// a reference to the audio until the next call replaces it.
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
    // Events go straight to the window's handler, so neither the real pointer nor the window's
    // place on screen matters.
    auto send = [w](wxEventType type, int x, int yy, bool down) {
        wxMouseEvent e(type);
        e.SetEventObject(w);
        e.m_x = x;
        e.m_y = yy;
        e.m_leftDown = down;
        w->GetEventHandler()->ProcessEvent(e);
    };
    send(wxEVT_LEFT_DOWN, x0, y, true);
    // The halfway motion makes it a drag with more than one step: from 10 to 110 it passes 60
    // first.
    send(wxEVT_MOTION, (x0 + x1) / 2, y, true);
    send(wxEVT_MOTION, x1, y, true);
    send(wxEVT_LEFT_UP, x1, y, false);
    PumpEvents();
}
