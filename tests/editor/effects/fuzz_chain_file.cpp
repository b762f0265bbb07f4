// Fuzz entry: a chain file (or a Generic Data File) as the chain pane and
// the batch wizard load it. Whatever the bytes, the chain is read or
// refused as a whole; a chain that was read saves to bytes that read back
// to the same chain.
#include <cstdlib>
#include <vector>

#include "com/class_factory.h"
#include "com/com.h"
#include "common/EngineEffects.h"
#include "testsupport/transform_stub.h"
#include "effectschain/TransformChain.h"
#include "testsupport/fuzz.h"

namespace {

// An effect that keeps whatever state it is given.
class CFuzzStateEffect final : public CComObject<CFuzzStateEffect, CAudioTransformStub> {
public:
    HRESULT Process(SAFEARRAY*, SAFEARRAY** out) override { *out = nullptr; return S_OK; }
    HRESULT Flush(SAFEARRAY** out) override { *out = nullptr; return S_OK; }
    HRESULT Reset() override { return S_OK; }
    HRESULT SetFormat(LONG, SHORT) override { return S_OK; }
    HRESULT Save(IStream* s) override
    {
        return state.empty() ? S_OK : s->Write(state.data(), ULONG(state.size()), nullptr);
    }
    HRESULT Load(IStream* s) override
    {
        state.clear();
        std::uint8_t b[256];
        ULONG got = 0;
        while (SUCCEEDED(s->Read(b, sizeof b, &got)) && got) state.insert(state.end(), b, b + got);
        return S_OK;
    }
    HRESULT GetSizeMax(DWORD* n) override { *n = DWORD(state.size()); return S_OK; }
    HRESULT GetName(BSTR* name) override { *name = SysAllocString("State effect"); return S_OK; }
    std::vector<std::uint8_t> state;
};

HRESULT CreateFuzzStateEffect(IUnknown*, REFIID riid, void** ppv)
{
    return CFuzzStateEffect::Create()->QueryInterface(riid, ppv);
}

void Ready()
{
    static const bool ready = [] {
        CoInitialize();
        for (const CLSID* clsid : {&CLSID_Echo, &CLSID_Chorus, &CLSID_AdjustVolume})
            CoRegisterClassFactory(*clsid, CComFunctionClassFactory::Create(&CreateFuzzStateEffect).Get());
        return true;
    }();
    (void)ready;
}

} // namespace

SV_FUZZ_ENTRY(FuzzChainFile)(const std::uint8_t* data, std::size_t size)
{
    Ready();
    CTransformChain chain;
    if (!chain.LoadFromBytes(std::vector<std::uint8_t>(data, data + size)))
        return 0;
    const std::vector<std::uint8_t> saved = chain.Serialize();
    CTransformChain again;
    if (!again.LoadFromBytes(saved))
        std::abort(); // a chain we read must read back from what we write
    if (again.GetCount() != chain.GetCount() || again.Serialize() != saved)
        std::abort();
    return 0;
}

SV_FUZZ_REPLAY_TEST(ChainFileFuzz, FuzzChainFile, "tests/editor/effects/corpus/chain_file")
