// Readers on worker threads while the owner edits.
#include <atomic>
#include <thread>

#include "engine_fixture.h"

using namespace enginetest;

namespace {

class ConcurrencyTest : public EngineTest {};

TEST_F(ConcurrencyTest, ReadersSeeWholeVersionsWhileTheDocumentIsEdited)
{
    // Every version of the document is constant per version: version v holds
    // the value v/32767 in every sample, so a reader can tell a torn read.
    const LONGLONG frames = 6000;
    auto audio = NewAudio(44100, 2, 16);
    auto version = [&](int v) {
        auto storage = NewStorage(44100, 2, 16);
        WriteAll(storage, std::vector<float>(static_cast<std::size_t>(frames * 2), static_cast<float>(v) / 32767.0f));
        return SourceOf(storage);
    };
    audio->Append(version(0), 0, frames);
    auto src = CComPtr<IAudioData>(audio).As<IAudioSource>();

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            CoInitialize();
            while (!stop) {
                AUDIOREADER r = 0;
                if (FAILED(src->OpenReader(&r))) { ++torn; break; }
                std::vector<float> all;
                for (;;) {
                    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, 2 * 997);
                    HRESULT hr = src->Read(r, block);
                    auto values = BlockValues(block);
                    SafeArrayDestroy(block);
                    if (hr != S_OK) break;
                    all.insert(all.end(), values.begin(), values.end());
                }
                src->CloseReader(r);
                if (all.size() != static_cast<std::size_t>(frames * 2)) ++torn;
                for (float v : all)
                    if (v != all.front()) { ++torn; break; }
                ++reads;
            }
            CoUninitialize();
        });
    }
    for (int v = 1; v <= 30; ++v) {
        auto next = version(v);
        audio->BeginEdit(0, nullptr);
        audio->Delete(0, frames);
        audio->InsertRange(0, next, 0, frames);
        audio->EndEdit();
    }
    // Let the readers finish at least one pass each over the final content.
    const int seen = reads.load();
    while (reads.load() < seen + 3) std::this_thread::yield();
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(0, torn.load());
    EXPECT_EQ(std::vector<float>(static_cast<std::size_t>(frames * 2), 30.0f / 32767.0f), ReadAll(audio));
}

} // namespace
