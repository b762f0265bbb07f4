// Fuzz entry: a preset (an effect's saved state, as the preset files and the
// settings store hold it) applied to each built-in effect. The first byte
// picks the effect, the rest is its state. Whatever the bytes, the effect
// then processes audio and flushes; a state it accepted saves and loads
// again.
#include <cstdlib>
#include <vector>

#include "com/com.h"
#include "common/EngineEffects.h"
#include "common/IAudioTransform.h"
#include "engineeffects/registration.h"
#include "testsupport/fuzz.h"
#include "win32/safearray.h"
#include "win32/stream.h"

namespace {

const CLSID* const kEffects[] = {
    &CLSID_AdjustVolume, &CLSID_VolumeCurve,   &CLSID_Fades,        &CLSID_ChannelMixer,
    &CLSID_DynamicProcessor, &CLSID_Limiter,   &CLSID_MultibandCompressor, &CLSID_Distortion,
    &CLSID_Equalizer,    &CLSID_StereoEnhancer, &CLSID_PhonoFilter, &CLSID_SignalGenerator,
    &CLSID_TimeStretch,  &CLSID_Transpose,     &CLSID_Harmonizer,   &CLSID_Echo,
    &CLSID_Reverb,       &CLSID_ConvolutionReverb, &CLSID_Chorus,   &CLSID_Flanger,
    &CLSID_NoiseReduction, &CLSID_ClickFilter, &CLSID_Declipper,    &CLSID_HighFrequencyRebirth};
constexpr std::size_t kEffectCount = sizeof kEffects / sizeof kEffects[0];

HRESULT Load(IAudioTransform* fx, const std::uint8_t* data, std::size_t size)
{
    CComPtr<IStream> s;
    if (FAILED(CreateMemoryStream(data, size, &s)))
        return E_OUTOFMEMORY;
    return fx->Load(s);
}

std::vector<std::uint8_t> Save(IAudioTransform* fx)
{
    CComPtr<IStream> s;
    CreateMemoryStream(&s);
    if (FAILED(fx->Save(s)))
        std::abort(); // an effect saves whatever state it holds
    STATSTG st{};
    s->Stat(&st, STATFLAG_NONAME);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.cbSize.QuadPart));
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    if (!bytes.empty())
        s->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got);
    return bytes;
}

void Run(IAudioTransform* fx)
{
    if (FAILED(fx->SetFormat(44100, 2)) || FAILED(fx->Reset()))
        return;
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, 2 * 512);
    void* data = nullptr;
    SafeArrayAccessData(block, &data);
    auto* samples = static_cast<float*>(data);
    for (int i = 0; i < 2 * 512; ++i)
        samples[i] = static_cast<float>((i * 37) % 200 - 100) / 128.0f;
    SafeArrayUnaccessData(block);
    SAFEARRAY* out = nullptr;
    if (SUCCEEDED(fx->Process(block, &out)) && out)
        SafeArrayDestroy(out);
    SafeArrayDestroy(block);
    out = nullptr;
    if (SUCCEEDED(fx->Flush(&out)) && out)
        SafeArrayDestroy(out);
}

} // namespace

SV_FUZZ_ENTRY(FuzzEffectPreset)(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        CoInitialize();
        return SUCCEEDED(EngineEffectsRegisterClasses());
    }();
    if (!ready || size == 0)
        return 0;
    CComPtr<IAudioTransform> fx;
    if (FAILED(CoCreateInstance(*kEffects[data[0] % kEffectCount], fx)) || !fx)
        std::abort();
    const HRESULT loaded = Load(fx, data + 1, size - 1);
    Run(fx);
    if (loaded == S_OK) {
        const std::vector<std::uint8_t> saved = Save(fx);
        CComPtr<IAudioTransform> again;
        if (FAILED(CoCreateInstance(*kEffects[data[0] % kEffectCount], again)) ||
            FAILED(Load(again, saved.data(), saved.size())))
            std::abort(); // what an effect saved it loads
    }
    return 0;
}

// Each input runs an effect: fewer prefixes of the seeds are replayed.
SV_FUZZ_REPLAY_TEST_PREFIXES(EffectPresetFuzz, FuzzEffectPreset, "tests/platform/engine/effects/corpus/effect_preset", 4)
