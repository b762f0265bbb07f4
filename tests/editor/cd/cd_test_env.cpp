#include "cd_test_env.h"

#include <cmath>

#include <gtest/gtest.h>

#include "com/com.h"
#include "engine/engine.h"
#include "win32/safearray.h"

namespace {
class CDEnvironment : public ::testing::Environment {
public:
    void SetUp() override { StartEngineTestEnvironment("test_cd", {.filterLists = true}); }
    void TearDown() override { StopEngineTestEnvironment(); }
};
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new CDEnvironment);
} // namespace

CComPtr<IAudioData> MakeAudio(LONG rate, SHORT channels, LONGLONG frames)
{
    CComPtr<IAudioData> data;
    CoCreateInstance(CLSID_AudioData, data);
    data->SetFormat(rate, channels, 16);
    if (frames == 0)
        return data;
    CComPtr<ITempStorage> storage;
    CoCreateInstance(CLSID_TempStorage, storage);
    auto sink = storage.As<IAudioSink>();
    sink->SetFormat(rate, channels);
    sink->Begin();
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, ULONG(frames * channels));
    float* p = nullptr;
    SafeArrayAccessData(block, reinterpret_cast<void**>(&p));
    for (LONGLONG i = 0; i < frames * channels; ++i)
        p[i] = float(0.25 * std::sin(double(i) * 0.01));
    SafeArrayUnaccessData(block);
    sink->Write(block);
    SafeArrayDestroy(block);
    sink->End();
    CComPtr<IAudioSource> source;
    storage->GetSource(&source);
    data->Append(source, 0, frames);
    return data;
}
