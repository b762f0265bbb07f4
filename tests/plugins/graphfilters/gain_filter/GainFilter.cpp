// A small effect filter in a server of its own: halves 16-bit or float audio
// in place. It registers in the effect-filter category, as an effect
// plug-in would.
#include <cstdint>
#include <cstring>

#include "com/class_factory.h"
#include "com/server.h"
#include "directshow/filter_registration.h"
#include "directshow/transform_filter.h"
#include "enginedevices/device_guids.h"

namespace {

// registration_test.cpp spells out the same GUID on its own, because it reaches this server only
// through the registry and dlopen. Change both together.
constexpr CLSID CLSID_TestGainFilter = MakeGuid("{644EAC9D-5CD3-4233-ACB0-4C5BD037E745}");

class CGainFilter final : public CComObject<CGainFilter, CTransInPlaceFilter> {
public:
    CGainFilter() { m_clsid = CLSID_TestGainFilter; }

    // Besides judging the type, this records the sample layout Transform will use. A rejected type
    // returns before m_float is touched, so the last accepted type stays in force.
    HRESULT CheckInputType(const AM_MEDIA_TYPE& mt) override
    {
        const auto wf = GetWaveFormat(mt);
        if (!wf) return VFW_E_TYPE_NOT_ACCEPTED;
        const bool pcm16 = wf->wFormatTag == WAVE_FORMAT_PCM && wf->wBitsPerSample == 16;
        const bool float32 = wf->wFormatTag == WAVE_FORMAT_IEEE_FLOAT && wf->wBitsPerSample == 32;
        if (!pcm16 && !float32) return VFW_E_TYPE_NOT_ACCEPTED;
        m_float = float32;
        return S_OK;
    }

    HRESULT Transform(IMediaSample* sample) override
    {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const LONG bytes = sample->GetActualDataLength();
        if (m_float) {
            // The bound skips a trailing partial sample: with 10 bytes, the samples at 0 and 4 are
            // halved and bytes 8 and 9 stay as they were.
            for (LONG i = 0; i + 4 <= bytes; i += 4) {
                float v;
                // Copying through a local keeps this valid for a byte buffer of any alignment,
                // where a cast to float* would not be.
                std::memcpy(&v, data + i, 4);
                v *= 0.5f;
                std::memcpy(data + i, &v, 4);
            }
        } else {
            for (LONG i = 0; i + 2 <= bytes; i += 2) {
                std::int16_t v;
                std::memcpy(&v, data + i, 2);
                // Division rounds toward zero, so -3 becomes -1, where an arithmetic right shift
                // would give -2.
                v = static_cast<std::int16_t>(v / 2);
                std::memcpy(data + i, &v, 2);
            }
        }
        return S_OK;
    }

private:
    bool m_float = false;
};

HRESULT CreateGain(IUnknown* outer, REFIID riid, void** ppv)
{
    if (outer) return CLASS_E_NOAGGREGATION;
    return CGainFilter::Create()->QueryInterface(riid, ppv);
}

} // namespace

HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (clsid != CLSID_TestGainFilter) return CLASS_E_CLASSNOTAVAILABLE;
    return CComFunctionClassFactory::Create(&CreateGain)->QueryInterface(riid, ppv);
}

HRESULT DllCanUnloadNow()
{
    return ComModuleCanUnload();
}

HRESULT DllRegisterServer()
{
    // The filter entry is added only once the class itself is registered, so a failure here leaves
    // no entry naming an unknown class.
    HRESULT hr = ComRegisterServerClass(CLSID_TestGainFilter, "Test Gain", ComThisModulePath(), "Both");
    if (SUCCEEDED(hr))
        hr = RegisterGraphFilter(CATID_AudioEffectFilters, CLSID_TestGainFilter, "Test Gain", MERIT_DO_NOT_USE,
                                 {{"Input", PINDIR_INPUT, false}, {"Output", PINDIR_OUTPUT, false}});
    return hr;
}

HRESULT DllUnregisterServer()
{
    // Reverse order of registration: if removing the entry fails, the class stays registered and
    // the entry still leads somewhere.
    HRESULT hr = UnregisterGraphFilter(CATID_AudioEffectFilters, CLSID_TestGainFilter);
    if (SUCCEEDED(hr)) hr = ComUnregisterServerClass(CLSID_TestGainFilter);
    return hr;
}
