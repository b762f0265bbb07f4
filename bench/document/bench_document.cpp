// Undo and redo of a step that replaced a whole document, on 16-bit stereo
// documents of 10 minutes and of one hour. Both must stay well under 50 ms
// and must not grow with the length: a step is a snapshot of shared blocks,
// so swapping steps moves block references, never samples.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "appdoc/AudioDoc.h"
#include "appdoc/DocumentServices.h"
#include "com/com.h"
#include "engine/engine.h"
#include "framework/msgbox.h"
#include "testsupport/audio_samples.h"
#include "win32/profile.h"

namespace {

constexpr LONG kRate = 44100;
constexpr SHORT kChannels = 2;

// Ten seconds of 16-bit stereo held by a storage of its own.
CComPtr<IAudioSource> TenSeconds(float level)
{
    auto saw = [level](std::int64_t frame, int channel) {
        const auto i = frame * kChannels + channel;
        return level * static_cast<float>(static_cast<int>(i % 2000) - 1000) / 1000.0f;
    };
    return SourceOf(StorageWith(kRate, kChannels, 10 * kRate, saw, 16));
}

// A document of `minutes` minutes whose history holds one step that
// replaced all of it ("Normalize"), undone and redone by the benchmark.
std::unique_ptr<CAudioDoc> MakeDocument(int minutes)
{
    auto doc = std::make_unique<CAudioDoc>();
    doc->m_pAudio->SetFormat(kRate, kChannels, 16);
    auto piece = TenSeconds(0.5f);
    LONGLONG pieceFrames = 0;
    piece->GetLength(&pieceFrames);
    doc->m_pAudio->BeginEdit(0, nullptr);
    for (int i = 0; i < minutes * 6; ++i)
        doc->m_pAudio->Append(piece, 0, pieceFrames);
    doc->m_pAudio->EndEdit();

    auto louder = TenSeconds(0.9f);
    CComBSTR name("Normalize");
    doc->m_pAudio->BeginEdit(1, name);
    const std::int64_t length = doc->GetLength();
    doc->m_pAudio->Delete(0, length);
    for (int i = 0; i < minutes * 6; ++i)
        doc->m_pAudio->Append(louder, 0, pieceFrames);
    doc->m_pAudio->EndEdit();
    return doc;
}

// The step really moves between the lists and the audio really changes.
bool Replays(CAudioDoc& doc)
{
    auto first = [&doc] {
        float value = 0.0f;
        auto source = doc.m_pAudio.As<IAudioSource>();
        AUDIOREADER reader = 0;
        source->OpenReader(&reader);
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, 2);
        source->Read(reader, block);
        float* data = nullptr;
        SafeArrayAccessData(block, reinterpret_cast<void**>(&data));
        value = data[0];
        SafeArrayUnaccessData(block);
        SafeArrayDestroy(block);
        source->CloseReader(reader);
        return value;
    };
    const float after = first();
    doc.UndoRedo(-1);
    const float before = first();
    const bool undone = doc.GetUndoCount() == 0 && doc.GetRedoCount() == 1;
    doc.UndoRedo(1);
    return undone && before != after && first() == after && doc.GetUndoCount() == 1;
}

void SetUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    CoInitialize();
    EngineRegisterClasses();
    const std::string folder = std::filesystem::temp_directory_path().string() + "/sv-bench-document";
    std::filesystem::create_directories(folder);
    WriteProfileString("Directories", "Temporary", folder.c_str());
    SetMessageBoxPresenter([](const wxString&, const wxString&, UINT) { return IDOK; });
}

// The document of state.range(0) minutes, its step checked; null, with the
// run skipped, when the step does not undo and redo.
std::unique_ptr<CAudioDoc> CheckedDocument(benchmark::State& state)
{
    SetUpOnce();
    auto doc = MakeDocument(static_cast<int>(state.range(0)));
    if (!Replays(*doc)) {
        state.SkipWithError("the step does not undo and redo");
        return nullptr;
    }
    return doc;
}

void BM_UndoWholeDocumentStep(benchmark::State& state)
{
    auto doc = CheckedDocument(state);
    if (!doc)
        return;
    for (auto _ : state) {
        doc->UndoRedo(-1);
        state.PauseTiming();
        doc->UndoRedo(1);
        state.ResumeTiming();
    }
    state.counters["frames"] = static_cast<double>(doc->GetLength());
}

void BM_RedoWholeDocumentStep(benchmark::State& state)
{
    auto doc = CheckedDocument(state);
    if (!doc)
        return;
    for (auto _ : state) {
        state.PauseTiming();
        doc->UndoRedo(-1);
        state.ResumeTiming();
        doc->UndoRedo(1);
    }
    state.counters["frames"] = static_cast<double>(doc->GetLength());
}

} // namespace

BENCHMARK(BM_UndoWholeDocumentStep)->Arg(10)->Arg(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedoWholeDocumentStep)->Arg(10)->Arg(60)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
