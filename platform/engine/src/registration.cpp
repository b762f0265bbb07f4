// Registration of the engine's classes with the in-process class table.
#include <algorithm>
#include <mutex>

#include "anchor_objects.h"
#include "audio_data.h"
#include "block_store.h"
#include "chain_processor.h"
#include "com/class_factory.h"
#include "com/com.h"
#include "engine/disk_use.h"
#include "engine/engine.h"
#include "sequence_source.h"
#include "services.h"
#include "temp_storage.h"
#include "transfer_task.h"
#include "work_counters.h"

namespace sv::engine {

void SetBlockFramesInternal(std::uint32_t frames);

namespace {

// Fits any class whose Create takes no arguments and cannot report failure. QueryInterface decides
// whether the class supports riid and gives the caller its own reference.
template <class T>
HRESULT CreatePlain(IUnknown* outer, REFIID riid, void** ppv)
{
    if (outer) return CLASS_E_NOAGGREGATION;
    return T::Create()->QueryInterface(riid, ppv);
}

// Needs its own creator because Init can fail; the object is handed out only after it has
// succeeded.
HRESULT CreateTempStorage(IUnknown* outer, REFIID riid, void** ppv)
{
    if (outer) return CLASS_E_NOAGGREGATION;
    auto storage = CTempStorage::Create();
    // The caller falls back to another folder when this one cannot hold files.
    if (!storage->Init()) return STG_E_ACCESSDENIED;
    return storage->QueryInterface(riid, ppv);
}

// A creator receives no class id, so the id is a template argument and each anchor class gets a
// function of its own.
template <REFCLSID Type>
HRESULT CreateAnchorOf(IUnknown* outer, REFIID riid, void** ppv)
{
    if (outer) return CLASS_E_NOAGGREGATION;
    auto anchor = CreateAnchor(Type);
    if (!anchor) return E_OUTOFMEMORY;
    return anchor->QueryInterface(riid, ppv);
}

struct ClassEntry {
    const CLSID* clsid;
    CComFunctionClassFactory::Creator creator;
};

// EngineRegisterClasses walks this table, so a new class needs just a row here and a creator with
// the common signature.
const ClassEntry kClasses[] = {
    {&CLSID_AudioData, &CreatePlain<CAudioData>},
    {&CLSID_TempStorage, &CreateTempStorage},
    {&CLSID_SilenceSource, &CreatePlain<CSilenceSource>},
    {&CLSID_LabelAnchor, &CreateAnchorOf<CLSID_LabelAnchor>},
    {&CLSID_RegionAnchor, &CreateAnchorOf<CLSID_RegionAnchor>},
    {&CLSID_LoopAnchor, &CreateAnchorOf<CLSID_LoopAnchor>},
    {&CLSID_CoreSettings, &CreatePlain<CCoreSettings>},
    {&CLSID_ImageRegistry, &CreatePlain<CImageRegistry>},
    {&CLSID_TransferTask, &CreatePlain<CTransferTask>},
    {&CLSID_ChainProcessor, &CreatePlain<CChainProcessor>},
};

} // namespace

} // namespace sv::engine

// The first call does the registration; concurrent callers wait for it in call_once. Later calls
// return the stored result and don't try again, even after a failure.
HRESULT EngineRegisterClasses()
{
    static std::once_flag once;
    static HRESULT result = S_OK;
    std::call_once(once, [] {
        for (const auto& entry : sv::engine::kClasses) {
            auto factory = CComFunctionClassFactory::Create(entry.creator);
            HRESULT hr = CoRegisterClassFactory(*entry.clsid, factory.Get());
            // Keeps the first error but goes on with the remaining rows. If the second and fifth
            // rows fail, the other classes are still registered and the second row's code is
            // returned.
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
        }
    });
    return result;
}

void EngineSetBlockFrames(std::uint32_t frames) { sv::engine::SetBlockFramesInternal(frames); }
std::uint32_t EngineGetBlockFrames() { return sv::engine::BlockFrames(); }
void EngineSetCacheBytes(std::size_t bytes) { sv::engine::BlockCache::Instance().SetCapacity(bytes); }

// The three values are loaded one after another with relaxed order, so while other threads work
// they need not belong to the same moment. They suit statistics, not decisions that need the
// numbers to agree.
EngineDiskUse EngineGetDiskUse()
{
    auto& counters = sv::engine::Counters();
    EngineDiskUse use;
    use.blockBytes = sv::engine::LiveBlockBytes().load(std::memory_order_relaxed);
    use.blocksMade = counters.blocksMade.load(std::memory_order_relaxed);
    use.blocksWritten = counters.blocksWritten.load(std::memory_order_relaxed);
    return use;
}
