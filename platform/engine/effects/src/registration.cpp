// The table of built-in effects and their registration by CLSID.
#include <array>
#include <mutex>
#include <new>

#include "com/class_factory.h"
#include "effects.h"

namespace sv::fx {

namespace {

// Infos() keeps the address of what info returns, so info must refer to an object that outlives
// every lookup.
struct Entry {
    const EffectInfo& (*info)();
    CEffectBase* (*create)();
};

// Menu order.
constexpr Entry kEntries[] = {
    {&AdjustVolumeInfo, &NewAdjustVolume},
    {&VolumeCurveInfo, &NewVolumeCurve},
    {&FadesInfo, &NewFades},
    {&ChannelMixerInfo, &NewChannelMixer},
    {&DynamicProcessorInfo, &NewDynamicProcessor},
    {&LimiterInfo, &NewLimiter},
    {&MultibandCompressorInfo, &NewMultibandCompressor},
    {&DistortionInfo, &NewDistortion},
    {&EqualizerInfo, &NewEqualizer},
    {&StereoEnhancerInfo, &NewStereoEnhancer},
    {&PhonoFilterInfo, &NewPhonoFilter},
    {&SignalGeneratorInfo, &NewSignalGenerator},
    {&NoiseReductionInfo, &NewNoiseReduction},
    {&ClickFilterInfo, &NewClickFilter},
    {&DeclipperInfo, &NewDeclipper},
    {&HighFrequencyRebirthInfo, &NewHighFrequencyRebirth},
    // Time, pitch and space.
    {&TimeStretchInfo, &NewTimeStretch},
    {&TransposeInfo, &NewTranspose},
    {&HarmonizerInfo, &NewHarmonizer},
    {&EchoInfo, &NewEcho},
    {&ReverbInfo, &NewReverb},
    {&ConvolutionReverbInfo, &NewConvolutionReverb},
    {&ChorusInfo, &NewChorus},
    {&FlangerInfo, &NewFlanger},
};
constexpr std::size_t kCount = std::size(kEntries);

// Keeps the order of kEntries, so one index means the same effect here, in kEntries and in
// kCreators. The array is filled on the first call, and the language makes that initialization
// thread-safe.
const std::array<const EffectInfo*, kCount>& Infos()
{
    static const std::array<const EffectInfo*, kCount> infos = [] {
        std::array<const EffectInfo*, kCount> a{};
        for (std::size_t i = 0; i < kCount; ++i) a[i] = &kEntries[i].info();
        return a;
    }();
    return infos;
}

// The table index is a template argument, so each effect gets its own stateless function with the
// creator signature.
template <std::size_t I>
HRESULT CreateAt(IUnknown* outer, REFIID riid, void** ppv)
{
    if (outer) return CLASS_E_NOAGGREGATION;
    CComPtr<IAudioTransform> effect(static_cast<IAudioTransform*>(kEntries[I].create()));
    // The caller's reference comes from QueryInterface; the local pointer drops its own on return.
    return effect->QueryInterface(riid, ppv);
}

// Expands to &CreateAt<0>, &CreateAt<1> and so on, so a new row in kEntries gets its creator
// without a second list.
template <std::size_t... I>
constexpr std::array<CComFunctionClassFactory::Creator, kCount> MakeCreators(std::index_sequence<I...>)
{
    return {&CreateAt<I>...};
}
constexpr auto kCreators = MakeCreators(std::make_index_sequence<kCount>{});

} // namespace

// Compares CLSIDs by value in table order and returns null for an unknown one; with a duplicate
// CLSID the first row would win.
const EffectInfo* FindEffectInfo(REFCLSID clsid)
{
    for (const EffectInfo* info : Infos())
        if (*info->clsid == clsid) return info;
    return nullptr;
}

std::span<const EffectInfo* const> AllEffectInfos() { return Infos(); }

HRESULT CreateEffect(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (std::size_t i = 0; i < kCount; ++i) {
        if (*Infos()[i]->clsid == clsid) {
            // Only allocation failure is turned into an HRESULT here; any other exception reaches
            // the caller.
            try {
                return kCreators[i](nullptr, riid, ppv);
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

} // namespace sv::fx

// The loop runs once per process, and later calls return the stored result without retrying. A
// failed registration does not stop the rest: if rows 3 and 7 fail, the others are still
// registered and row 3's code is returned.
HRESULT EngineEffectsRegisterClasses()
{
    static std::once_flag once;
    static HRESULT result = S_OK;
    std::call_once(once, [] {
        for (std::size_t i = 0; i < sv::fx::kCount; ++i) {
            auto factory = CComFunctionClassFactory::Create(sv::fx::kCreators[i]);
            HRESULT hr = CoRegisterClassFactory(*sv::fx::Infos()[i]->clsid, factory.Get());
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
        }
    });
    return result;
}
