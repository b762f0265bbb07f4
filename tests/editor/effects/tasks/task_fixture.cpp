/*
 * Turns plain float vectors into engine audio, runs tasks over it and plays the document's part
 * afterwards. Samples go through MakeAudio into a task, from the task into a storage, and
 * CompleteTask splices that storage's content back into the audio between BeginEdit and EndEdit. A
 * list from WatchUndo must be connected before that edit, because it only holds snapshots it was
 * sent. The two faulty wrappers decide whether to fail before they call the real object behind
 * them.
 */
#include "task_fixture.h"

#include <filesystem>
#include <random>

#include "testsupport/test_home.h"
#include "win32/bstr.h"
#include "win32/profile.h"
#include "testsupport/audio_samples.h"

namespace taskstest {

namespace {
std::string TempFolder() { return SvTestHome() + "/tmp"; }
} // namespace

void TaskTest::SetUpTestSuite()
{
    CoInitialize();
    EngineRegisterClasses();
    std::filesystem::create_directories(TempFolder());
}

void TaskTest::SetUp()
{
    // Small blocks, so short documents cross many of them.
    EngineSetBlockFrames(1000);
    WriteProfileString("Directories", "Temporary", TempFolder().c_str());
}

CComPtr<ITempStorage> MakeStorage()
{
    CComPtr<ITempStorage> storage;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_TempStorage, storage));
    return storage;
}

CComPtr<IAudioData> MakeAudio(const Samples& samples, SHORT channels, LONG rate)
{
    // An empty vector gives audio without a storage. Otherwise the temporary storage lives until
    // the whole expression ends, so the raw pointer from Get() is valid during the call.
    return AudioDataWith(samples.empty() ? nullptr : StorageWith(samples, rate, channels).Get(), rate, channels, 32);
}

LONGLONG LengthOf(IUnknown* source)
{
    auto src = CComPtr<IUnknown>(source).As<IAudioSource>();
    // Stays -1 for an object without IAudioSource, which keeps that case apart from an empty
    // source of length 0.
    LONGLONG length = -1;
    if (src) src->GetLength(&length);
    return length;
}

Samples ReadAll(IUnknown* source) { return ReadAllSamples(source, 777); }

Samples Noise(std::size_t frames, int channels, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-0.9f, 0.9f);
    Samples out(frames * static_cast<std::size_t>(channels));
    for (auto& v : out) v = value(rng);
    return out;
}

void RunToEnd(CBaseTask& task)
{
    // A failed ASSERT leaves only this function; the calling test carries on.
    ASSERT_TRUE(task.Start());
    ASSERT_EQ(WAIT_OBJECT_0, task.Wait(60000));
    EXPECT_FALSE(task.IsRunning());
}

bool CompleteTask(IAudioTask& task, IAudioData* audio, ITempStorage* storage)
{
    task.OnFinished();
    CSection range;
    if (!task.GetResultRange(range)) return false;
    CComPtr<IAudioSource> content;
    if (storage->GetSource(&content) != S_OK) return false;
    // The inserted length comes from the storage, not from the range: an effect with a tail can
    // replace 8000 frames by 13000.
    const LONGLONG length = LengthOf(content);
    CComBSTR name(task.GetDescription().c_str());
    EXPECT_EQ(S_OK, audio->BeginEdit(1, name));
    EXPECT_EQ(S_OK, audio->Delete(range.m_nStart, range.m_nEnd));
    EXPECT_EQ(S_OK, audio->InsertRange(range.m_nStart, content, 0, length));
    EXPECT_EQ(S_OK, audio->EndEdit());
    return true;
}

HRESULT CUndoList::FireStoreUndo(BSTR name, IUnknown* data)
{
    // Names are a full history: Undo drops the snapshot but leaves the name.
    names.push_back(BstrToUtf8(name));
    auto before = CComPtr<IUnknown>(data).As<IAudioData>();
    CComPtr<IAudioData> copy;
    if (!before || FAILED(CoCreateInstance(CLSID_AudioData, copy))) return E_FAIL;
    snapshots.push_back(copy);
    return before->CloneTo(copy);
}

bool CUndoList::Undo(IAudioData* audio)
{
    if (snapshots.empty()) return false;
    const HRESULT hr = snapshots.back()->CloneTo(audio);
    snapshots.pop_back();
    return SUCCEEDED(hr);
}

CComPtr<CUndoList> WatchUndo(IAudioData* audio)
{
    auto list = CUndoList::Create();
    auto container = CComPtr<IAudioData>(audio).As<IConnectionPointContainer>();
    EXPECT_TRUE(container);
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(S_OK, container->FindConnectionPoint(IID_IAudioDataEvents, &point));
    DWORD cookie = 0;
    EXPECT_EQ(S_OK, point->Advise(static_cast<IAudioDataEvents*>(list.Get()), &cookie));
    return list;
}

HRESULT CFaultySource::OpenReader(AUDIOREADER* reader)
{
    if (failOpen) return E_FAIL;
    return m_inner->OpenReader(reader);
}

HRESULT CFaultySource::Read(AUDIOREADER reader, SAFEARRAY* block)
{
    // Counts attempts, failed ones included; -1 matches no index.
    const int index = reads++;
    if (index == failReadAt) return E_FAIL;
    if (readNothing) {
        SAFEARRAYBOUND none;
        SafeArrayRedim(block, &none);
        return S_FALSE;
    }
    return m_inner->Read(reader, block);
}

CFaultyStorage::CFaultyStorage(ITempStorage* inner) : m_inner(inner)
{
    // The sink is the same storage seen through its other interface, so what is written here can
    // be read through GetSource.
    m_sink = m_inner.As<IAudioSink>();
}

HRESULT CFaultyStorage::Write(SAFEARRAY* block)
{
    ++writes;
    // Runs before the block is passed on, so an abort from here meets a write still under way.
    if (onWrite) onWrite();
    if (failWrite) return E_FAIL;
    return m_sink->Write(block);
}

} // namespace taskstest
