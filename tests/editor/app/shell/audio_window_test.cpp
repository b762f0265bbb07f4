// The whole start-up of the editor in this process, opening a recording from
// the command line into an audio window: the audio document, its wave view
// and the marker panes that follow it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <filesystem>

#include <sndfile.h>
#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>

#include "appdoc/AudioDoc.h"
#include "testsupport/toolkit.h"
#include "appservices/audio_handover.h"
#include "appservices/single_instance.h"
#include "appshell/EditorCommands.h"
#include "appshell/MainFrame.h"
#include "appshell/SonavelleApp.h"
#include "appview/AnchorBar.h"
#include "appview/WaveView.h"
#include "com/com.h"
#include "engine/engine_guids.h"
#include "framework/command_ids.h"
#include "framework/msgbox.h"
#include "shell_test_env.h"
#include "testsupport/test_home.h"
#include "win32/paths.h"
#include "win32/profile.h"

namespace {

constexpr int kRate = 22050;
constexpr int kChannels = 2;
constexpr sf_count_t kFrames = 11025;

void Put32(std::vector<char>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}
void PutId(std::vector<char>& out, const char* id) { out.insert(out.end(), id, id + 4); }
void PutChunk(std::vector<char>& out, const char* id, const std::vector<char>& body)
{
    PutId(out, id);
    Put32(out, std::uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1)
        out.push_back(0);
}

// A stereo 16-bit recording of kFrames frames with two cue points: cue 1 a
// label "Intro" at frame 1000, cue 2 a region "Chorus" of 2000 frames at
// frame 4000. The samples and the cue list come from libsndfile; the names
// and the region's length ("adtl" list) are appended by hand.
// With other arguments: another name, rate or sample format.
std::string WriteMarkedRecording(const char* name = "marked.wav", int rate = kRate, int sampleFormat = SF_FORMAT_PCM_16)
{
    const std::string path = SvTestHome() + "/" + name;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = kChannels;
    info.format = SF_FORMAT_WAV | sampleFormat;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return {};
    SF_CUES cues{};
    cues.cue_count = 2;
    const std::uint32_t positions[2] = {1000, 4000};
    for (int i = 0; i < 2; ++i) {
        cues.cue_points[i].indx = i + 1;
        cues.cue_points[i].position = positions[i];
        cues.cue_points[i].fcc_chunk = 0x61746164; // "data"
        cues.cue_points[i].sample_offset = positions[i];
    }
    sf_command(f, SFC_SET_CUE, &cues, sizeof(cues));
    std::vector<short> samples(size_t(kFrames) * kChannels);
    for (sf_count_t i = 0; i < kFrames; ++i)
        for (int c = 0; c < kChannels; ++c)
            samples[size_t(i) * kChannels + size_t(c)] = short(12000 * std::sin(double(i) * (0.05 + 0.03 * c)));
    const sf_count_t written = sf_writef_short(f, samples.data(), kFrames);
    sf_close(f);
    if (written != kFrames)
        return {};

    std::vector<char> adtl;
    PutId(adtl, "adtl");
    auto label = [&adtl](std::uint32_t id, const std::string& name) {
        std::vector<char> body;
        Put32(body, id);
        body.insert(body.end(), name.begin(), name.end());
        body.push_back(0);
        PutChunk(adtl, "labl", body);
    };
    label(1, "Intro");
    label(2, "Chorus");
    std::vector<char> ltxt;
    Put32(ltxt, 2);
    Put32(ltxt, 2000);
    PutId(ltxt, "rgn ");
    Put32(ltxt, 0);
    Put32(ltxt, 0);
    PutChunk(adtl, "ltxt", ltxt);
    std::vector<char> list;
    PutChunk(list, "LIST", adtl);

    std::vector<char> file;
    {
        std::ifstream in(path, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (file.size() < 12 || std::string(file.data(), 4) != "RIFF")
        return {};
    if (file.size() & 1)
        file.push_back(0);
    file.insert(file.end(), list.begin(), list.end());
    const std::uint32_t riff = std::uint32_t(file.size() - 8);
    for (int i = 0; i < 4; ++i)
        file[size_t(4 + i)] = char((riff >> (8 * i)) & 0xFF);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), std::streamsize(file.size()));
    return out ? path : std::string();
}

// The marker pane of that name the program gave the frame, or null.
CAnchorBar* MarkerPane(CMainFrame& frame, const char* name) { return dynamic_cast<CAnchorBar*>(frame.GetViewPane(name)); }

std::vector<wxString> FirstColumn(const CAnchorBar& bar)
{
    std::vector<wxString> names;
    wxListCtrl* list = bar.GetList();
    for (long i = 0; list && i < list->GetItemCount(); ++i)
        names.push_back(list->GetItemText(i, 0));
    return names;
}

// Disabled as the menus show it: no handler, or a handler that disables.
bool IsDisabled(CMainFrame& frame, UINT id)
{
    CCmdUI ui(id);
    return !frame.UpdateCommandUI(ui) || !ui.m_bEnabled;
}

// Runs the event loop until cond() holds or the generous bound passed.
bool WaitUntil(const std::function<bool()>& cond)
{
    return WaitForCondition(cond, kGenerousWaitMs);
}

// The same for a request of a later start, which the program holds back
// while an inner event loop runs (WaitUntil's, as a modal dialog's): pumps
// the events from the test's own level instead.
bool PumpUntil(const std::function<bool()>& cond)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousWaitMs);
    while (!cond() && std::chrono::steady_clock::now() < deadline)
        PumpEvents();
    return cond();
}

struct EditorInProcess : ::testing::Test {
    std::unique_ptr<CSonavelleApp> app;

    void SetUp() override
    {
        setenv("SONAVELLE_NO_SPLASH", "1", 1);
        setenv("SONAVELLE_MESSAGES_TO_STDERR", "1", 1);
        app = std::make_unique<CSonavelleApp>();
    }
    void TearDown() override
    {
        if (CMainFrame* frame = app->GetMainFrame(); frame && frame->m_hWnd)
            frame->OnCloseMainFrame();
        PumpEvents();
        app->ExitInstance();
        app.reset();
        PumpEvents();
        unsetenv("SONAVELLE_NO_SPLASH");
        unsetenv("SONAVELLE_MESSAGES_TO_STDERR");
    }
    std::vector<CAudioDoc*> AudioDocs() const
    {
        std::vector<CAudioDoc*> docs;
        for (CDocument* d : app->m_pAudioTemplate->GetDocuments())
            if (auto* a = dynamic_cast<CAudioDoc*>(d))
                docs.push_back(a);
        return docs;
    }
    static CWaveView* ViewOf(CDocument* doc)
    {
        return doc && !doc->GetViews().empty() ? dynamic_cast<CWaveView*>(doc->GetViews().front()) : nullptr;
    }
    // Starts the editor with the marked recording on its command line: the
    // main frame, or null when the file or the start failed.
    CMainFrame* StartWithMarkedRecording()
    {
        const std::string path = WriteMarkedRecording();
        if (path.empty())
            return nullptr;
        app->m_args = {wxString::FromUTF8(path)};
        if (!app->InitInstance())
            return nullptr;
        PumpEvents();
        return app->GetMainFrame();
    }
};

// The label and region panes list the marked recording's one label and one
// region.
void ExpectMarkedRecordingInPanes(CMainFrame& frame)
{
    CAnchorBar* labels = MarkerPane(frame, CMainFrame::kLabelList);
    CAnchorBar* regions = MarkerPane(frame, CMainFrame::kRegionList);
    ASSERT_TRUE(labels && regions);
    EXPECT_EQ(FirstColumn(*labels), std::vector<wxString>{"Intro"});
    EXPECT_EQ(FirstColumn(*regions), std::vector<wxString>{"Chorus"});
}

TEST_F(EditorInProcess, RecordingOnTheCommandLineOpensInAWaveViewWithItsMarkers)
{
    CMainFrame* frame = StartWithMarkedRecording();
    ASSERT_TRUE(frame);

    const std::vector<CAudioDoc*> docs = AudioDocs();
    ASSERT_EQ(docs.size(), 1u) << "the file, and no empty recording besides it";
    CAudioDoc* doc = docs.front();
    EXPECT_EQ(doc->GetLength(), kFrames);
    EXPECT_EQ(doc->GetSampleRate(), kRate);
    EXPECT_EQ(doc->GetChannelCount(), kChannels);
    EXPECT_EQ(doc->GetUndoCount(), 0u);

    CWaveView* view = ViewOf(doc);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetLength(), kFrames);
    EXPECT_EQ(view->GetFormatText(), "22050 Hz, 16 bits, stereo");
    CComPtr<IUnknown> shown;
    ASSERT_TRUE(view->GetWaveDisplay());
    view->GetWaveDisplay()->GetData(&shown);
    EXPECT_EQ(shown.Get(), CComPtr<IUnknown>(doc->GetAudioData()).Get()) << "the display shows the document's audio";
    EXPECT_EQ(app->GetActiveEditView(), view);

    // The marker panes follow the active view, each with its kind of marker.
    ExpectMarkedRecordingInPanes(*frame);
    CAnchorBar* labels = MarkerPane(*frame, CMainFrame::kLabelList);
    CAnchorBar* regions = MarkerPane(*frame, CMainFrame::kRegionList);
    ASSERT_TRUE(labels && regions);
    EXPECT_EQ(labels->GetAttachedView(), view);
    EXPECT_EQ(regions->GetAttachedView(), view);
    ASSERT_EQ(regions->GetRows().size(), 1u);
    EXPECT_EQ(regions->GetRows()[0].position, 4000);

    // A file just opened has nothing to undo or redo.
    EXPECT_TRUE(IsDisabled(*frame, ID_EDIT_UNDO));
    EXPECT_TRUE(IsDisabled(*frame, ID_EDIT_REDO));

    // Dropped files, a second start's command line and File > Open all come
    // through the application's open path; a file it cannot read opens nothing.
    const std::string junk = SvTestHome() + "/not-audio.wav";
    std::ofstream(junk) << "not a recording";
    EXPECT_EQ(app->OpenDocumentFile(wxString::FromUTF8(junk)), nullptr);
    PumpEvents();
    EXPECT_EQ(AudioDocs().size(), 1u);
}

TEST_F(EditorInProcess, StartWithoutFilesGivesAnEmptyRecordingAndAudioObjectsOpenInNewWindows)
{
    ASSERT_TRUE(app->InitInstance());
    PumpEvents();
    CMainFrame* frame = app->GetMainFrame();
    ASSERT_TRUE(frame);
    ASSERT_EQ(AudioDocs().size(), 1u);
    CAudioDoc* empty = AudioDocs().front();
    EXPECT_EQ(empty->GetLength(), 0);
    ASSERT_TRUE(ViewOf(empty));
    EXPECT_TRUE(IsDisabled(*frame, ID_EDIT_UNDO));
    EXPECT_TRUE(IsDisabled(*frame, ID_EDIT_REDO));
    ASSERT_TRUE(MarkerPane(*frame, CMainFrame::kLabelList));
    EXPECT_TRUE(FirstColumn(*MarkerPane(*frame, CMainFrame::kLabelList)).empty());

    // An audio object handed over with all channels fills a new document,
    // without an undo step.
    CComPtr<IAudioData> audio;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_AudioData, audio, CLSCTX_ALL)));
    CComPtr<ISilenceSource> silence;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_SilenceSource, silence, CLSCTX_ALL)));
    silence->Init(500, kRate, kChannels);
    audio->SetFormat(kRate, kChannels, 16);
    audio->BeginEdit(0, nullptr);
    audio->Append(silence, 0, 500);
    audio->EndEdit();
    ASSERT_TRUE(app->OpenAudioObject(audio, "Handed over", 0xFFFF, nullptr));
    PumpEvents();
    ASSERT_EQ(AudioDocs().size(), 2u);
    CAudioDoc* handed = AudioDocs().back();
    EXPECT_EQ(handed->GetTitle(), "Handed over");
    EXPECT_EQ(handed->GetLength(), 500);
    EXPECT_EQ(handed->GetUndoCount(), 0u);
    ASSERT_TRUE(ViewOf(handed));
    EXPECT_EQ(ViewOf(handed)->GetLength(), 500);
}

TEST_F(EditorInProcess, RequestsOfLaterStartsWaitWhileAModalDialogRuns)
{
    // A quit that arrives while a file is being decoded under its progress
    // dialog must not close the window (and its documents) under the job.
    ASSERT_TRUE(app->InitInstance());
    PumpEvents();
    CMainFrame* frame = app->GetMainFrame();
    ASSERT_TRUE(frame);
    bool openDuringDialog = false;
    {
        wxDialog dlg(nullptr, wxID_ANY, "Please Wait");
        dlg.CallAfter([&] {
            EXPECT_TRUE(CSingleInstance().Send(CSingleInstance::kQuit));
            PumpEvents();
            openDuringDialog = frame->m_hWnd != nullptr;
            dlg.EndModal(wxID_OK);
        });
        dlg.ShowModal();
    }
    EXPECT_TRUE(openDuringDialog);
    // Once the dialog has ended the request is carried out.
    EXPECT_TRUE(PumpUntil([&] { return frame->m_hWnd == nullptr; }));
}

} // namespace

namespace {

// Presses OK in the modal dialog that runs when the call comes.
void PressOkInNextDialog()
{
    wxTheApp->CallAfter([] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<wxDialog*>(w); dlg && dlg->IsModal())
                if (CWnd* wnd = CWnd::FromHandlePermanent(dlg)) {
                    wnd->OnCommand(MAKELONG(IDOK, BN_CLICKED), 0);
                    return;
                }
    });
}

} // namespace

TEST_F(EditorInProcess, AnalyzerPanesFollowTheActiveDocumentAndAnalysesOpenTheirWindows)
{
    CMainFrame* frame = StartWithMarkedRecording();
    ASSERT_TRUE(frame);
    ASSERT_EQ(AudioDocs().size(), 1u);
    CWaveView* view = ViewOf(AudioDocs().front());
    ASSERT_TRUE(view);

    // Every analyzer got the document's format; no pane is smaller than its
    // control wants (the dock manager adds the caption).
    for (size_t i = 0; i < 4; ++i) {
        CAnalyzerBar& bar = frame->GetAnalyzerBar(i);
        ASSERT_TRUE(bar.GetAnalyzer());
        EXPECT_EQ(bar.GetFormatRate(), kRate) << i;
        EXPECT_EQ(bar.GetFormatChannels(), kChannels) << i;
        const wxSize preferred = bar.GetPreferredSize();
        EXPECT_GT(preferred.x, 0);
        EXPECT_EQ(bar.GetMinimumSize(20), wxSize(preferred.x, preferred.y + 20));
        EXPECT_EQ(bar.GetWindow()->GetMinSize(), preferred);
    }
    EXPECT_EQ(frame->GetDockManager().GetPane(CMainFrame::kFftAnalyzer).min_size,
              frame->GetAnalyzerBar(2).GetPreferredSize());

    // Spectrum Analyzer over the whole recording, through its dialog: a
    // spectrum window opens titled like the recording.
    view->SetSelection(CSection(0, view->GetLength()));
    const size_t before = app->m_pSpectrumTemplate->GetDocuments().size();
    PressOkInNextDialog();
    frame->SendCommand(1701);
    WaitUntil([&] { return app->m_pSpectrumTemplate->GetDocuments().size() > before; });
    ASSERT_EQ(app->m_pSpectrumTemplate->GetDocuments().size(), before + 1);
    CDocument* spectrum = app->m_pSpectrumTemplate->GetDocuments().back();
    EXPECT_EQ(spectrum->GetTitle(), AudioDocs().front()->GetTitle());

    // Spectrogram from the recording's window again: its window's title
    // carries the suffix.
    dynamic_cast<CMDIChildWnd*>(view->GetParentFrame())->MDIActivate();
    PumpEvents();
    PressOkInNextDialog();
    frame->SendCommand(1700);
    WaitUntil([&] { return !app->m_pColorMapTemplate->GetDocuments().empty(); });
    ASSERT_EQ(app->m_pColorMapTemplate->GetDocuments().size(), 1u);
    CDocument* map = app->m_pColorMapTemplate->GetDocuments().front();
    ASSERT_FALSE(map->GetViews().empty());
    auto* mapFrame = dynamic_cast<CMDIChildWnd*>(map->GetViews().front()->GetParentFrame());
    ASSERT_TRUE(mapFrame);
    EXPECT_EQ(mapFrame->GetWindowText(), map->GetTitle() + " (spectrogram)");
}

TEST_F(EditorInProcess, ASpectrogramThatFailsOrIsCancelledLeavesNoWindow)
{
    CMainFrame* frame = StartWithMarkedRecording();
    ASSERT_TRUE(frame);
    ASSERT_EQ(AudioDocs().size(), 1u);
    CAudioDoc* doc = AudioDocs().front();
    CWaveView* view = ViewOf(doc);
    ASSERT_TRUE(view);
    view->SetSelection(CSection(0, view->GetLength()));
    wxAuiNotebook* book = frame->GetClientNotebook();
    const size_t tabs = book->GetPageCount();
    const size_t windows = book->GetChildren().GetCount();
    std::vector<wxString> boxes;
    MessageBoxPresenter previous = SetMessageBoxPresenter([&boxes](const wxString& text, const wxString&, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    auto noWindowLeft = [&] {
        EXPECT_TRUE(app->m_pColorMapTemplate->GetDocuments().empty());
        EXPECT_EQ(book->GetPageCount(), tabs);
        EXPECT_EQ(book->GetChildren().GetCount(), windows);
    };

    // Cancelled as soon as it started (the abort is seen however far the
    // worker got): its window, made while the task ran, never gets a tab
    // and goes with the task.
    PressOkInNextDialog();
    frame->SendCommand(1700);
    ASSERT_TRUE(doc->IsBusy());
    EXPECT_EQ(book->GetPageCount(), tabs);
    doc->CancelTask();
    EXPECT_TRUE(WaitUntil([&] { return !doc->IsBusy(); }));
    PumpEvents();
    noWindowLeft();
    EXPECT_TRUE(boxes.empty());

    // Settings the dialog lets through but that leave no frequency bin: the
    // task fails with its message and no window.
    WriteProfileInt("Spectrogram", "FFTSize", 4096);
    WriteProfileInt("Spectrogram", "MinimumFrequency", 1001);
    WriteProfileInt("Spectrogram", "MaximumFrequency", 1002);
    PressOkInNextDialog();
    frame->SendCommand(1700);
    ASSERT_TRUE(doc->IsBusy());
    EXPECT_TRUE(WaitUntil([&] { return !doc->IsBusy(); }));
    PumpEvents();
    EXPECT_EQ(boxes.size(), 1u);
    noWindowLeft();

    // A working run still opens its window, titled with the suffix.
    WriteProfileInt("Spectrogram", "MinimumFrequency", 0);
    WriteProfileInt("Spectrogram", "MaximumFrequency", kRate / 2);
    PressOkInNextDialog();
    frame->SendCommand(1700);
    EXPECT_TRUE(WaitUntil([&] { return !app->m_pColorMapTemplate->GetDocuments().empty(); }));
    EXPECT_EQ(book->GetPageCount(), tabs + 1);
    ASSERT_TRUE(frame->MDIGetActive());
    EXPECT_EQ(frame->MDIGetActive()->GetWindowText(), doc->GetTitle() + " (spectrogram)");
    EXPECT_EQ(book->GetPageText(size_t(book->GetSelection())), doc->GetTitle() + " (spectrogram)");
    SetMessageBoxPresenter(previous);
}

namespace {

// Files a hand-over left in the user's temporary folder.
std::set<std::string> HandoverFilesLeft()
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(GetTempFolder(), ec))
        if (const std::string name = e.path().filename().string(); name.rfind("handover-", 0) == 0)
            names.insert(name);
    return names;
}

} // namespace

TEST_F(EditorInProcess, AudioHandedOverOverTheInstanceSocketOpensAsNewDocuments)
{
    const std::string image = WriteMarkedRecording("image.wav", 48000, SF_FORMAT_FLOAT);
    ASSERT_FALSE(image.empty());
    // The temporary folder is the user's own: an editor killed elsewhere may
    // have left images there, which are not this test's.
    const std::set<std::string> imagesBefore = HandoverFilesLeft();
    ASSERT_TRUE(app->InitInstance());
    PumpEvents();
    const std::string socket = CSingleInstance().SocketPath();
    auto waitForDocs = [&](std::size_t count) {
        return PumpUntil([&] { return AudioDocs().size() >= count; }) && AudioDocs().size() == count;
    };
    const std::size_t start = AudioDocs().size();

    // All channels: a new untitled document in the image's format, with its
    // markers.
    AUDIOHANDOVERDATA header;
    header.channelMask = kHandoverNewDocument;
    std::string error;
    ASSERT_TRUE(SendAudioHandover(socket, header, image, &error)) << error;
    ASSERT_TRUE(waitForDocs(start + 1));
    CAudioDoc* doc = AudioDocs().back();
    EXPECT_EQ(doc->GetLength(), kFrames);
    EXPECT_EQ(doc->GetSampleRate(), 48000);
    EXPECT_EQ(doc->GetChannelCount(), kChannels);
    EXPECT_TRUE(doc->GetPathName().empty());
    CMainFrame* frame = app->GetMainFrame();
    ASSERT_TRUE(frame);
    PumpEvents();
    ExpectMarkedRecordingInPanes(*frame);

    // Two channels: pasted through the clipboard into a new window's view.
    header.channelMask = 3;
    ASSERT_TRUE(SendAudioHandover(socket, header, image, &error)) << error;
    ASSERT_TRUE(waitForDocs(start + 2));
    EXPECT_EQ(AudioDocs().back()->GetLength(), kFrames);
    EXPECT_EQ(app->m_dwClipboardChannels, 3u);

    // A file that is no float WAV image opens nothing, yet is answered.
    const std::string pcm = WriteMarkedRecording("pcm.wav");
    header.channelMask = kHandoverNewDocument;
    EXPECT_TRUE(SendAudioHandover(socket, header, pcm, &error)) << error;
    for (int i = 0; i < 20; ++i)
        PumpEvents();
    EXPECT_EQ(AudioDocs().size(), start + 2);
    // Another editor of this user (a test running alongside) adds and
    // removes its own images meanwhile: none of this test's is left.
    std::vector<std::string> left;
    std::ranges::set_difference(HandoverFilesLeft(), imagesBefore, std::back_inserter(left));
    EXPECT_TRUE(left.empty()) << "every received image is removed: " << (left.empty() ? "" : left.front());
}
