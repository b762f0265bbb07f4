/*
 * Hosts one VST 2 plug-in as an audio transform: it opens the library, keeps the effect record the
 * entry point returns and sends every request through that record. A caller loads first, then
 * calls SetFormat and Reset, then Process repeatedly, and Flush for the tail. Interleaved floats
 * collect in a queue and pass through the plug-in in blocks of kBlockFrames. Loading, format
 * changes and audio calls share m_runLock, so the record cannot go away under a running block.
 * Sinks hear about the record coming and going, while connected pages are refreshed when settings
 * change.
 */
#include "vsthost/VSTTransform.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "HostCallback.h"
#include "com/com.h"
#include "common/PlugInName.h"
#include "common/SafeArrayBuffer.h"
#include "common/PropertyPage.h"

namespace {

constexpr const char kVendor[] = "Veltrane";
constexpr const char kProduct[] = "Sonavelle";

// The folder text plug-ins are given on request 41: empty (they get no
// folder), kept for the process so the pointer stays valid.
char g_directory[260] = {};

} // namespace

CVSTTransform::CVSTTransform() = default;

CVSTTransform::~CVSTTransform()
{
    Unload();
}

// ---- Loading ---------------------------------------------------------------

bool CVSTTransform::LoadPlugIn(const std::string& path)
{
    // Pages let go of the record (and close the plug-in's editor) while the
    // plug-in still lives, and pick up the new record after the load.
    if (m_bLoaded) TellSinks([](IVSTPlugInSink* sink) { sink->PlugInClosing(); });
    // Starts as false and is read after the lock is released, because the sinks are told outside
    // it.
    bool loaded = false;
    {
        std::lock_guard run(m_runLock);
        loaded = OpenPlugIn(path);
    }
    // On failure the sinks get null, since the earlier plug-in is already gone by then and its
    // record must not be used.
    vst2::EffectRecord* effect = loaded ? m_pEffect : nullptr;
    TellSinks([effect](IVSTPlugInSink* sink) { sink->PlugInLoaded(effect); });
    return loaded;
}

void CVSTTransform::TellSinks(const std::function<void(IVSTPlugInSink*)>& tell)
{
    // A sink may unadvise while it is told: walk a copy, skipping any that left.
    const auto sinks = m_sinks;
    // A sink added during the walk is not in the copy and first hears of the next event.
    for (IVSTPlugInSink* sink : sinks)
        if (std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end()) tell(sink);
}

HRESULT CVSTTransform::AdviseSink(IVSTPlugInSink* sink)
{
    if (!sink) return E_POINTER;
    // Advising the same sink twice keeps one entry, so it is told once and one UnadviseSink
    // removes it.
    if (std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end()) m_sinks.push_back(sink);
    return S_OK;
}

HRESULT CVSTTransform::UnadviseSink(IVSTPlugInSink* sink)
{
    m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
    return S_OK;
}

bool CVSTTransform::OpenPlugIn(const std::string& path)
{
    // The old plug-in goes first, so a failed load leaves the object with none rather than with
    // the earlier one.
    Unload();
    m_path = path;
    m_lastError.clear();
    // Held locally until all checks pass; each early return below closes the library by itself.
    auto library = std::make_unique<CPlugInLibrary>(path);
    if (!library->IsLoaded()) {
        m_lastError = library->GetError();
        return false;
    }
    auto entry = reinterpret_cast<vst2::EntryProc>(library->Find(vst2::kEntryName));
    // Older plug-ins export their entry point under another name, tried only when the usual one is
    // missing.
    if (!entry) entry = reinterpret_cast<vst2::EntryProc>(library->Find(vst2::kLegacyEntryName));
    if (!entry) {
        m_lastError = path + " is not a VST 2 plug-in (no entry point)";
        return false;
    }
    vst2::EffectRecord* effect = nullptr;
    {
        // A plug-in may call the host from inside its entry point, when there is no record yet
        // that AddHostOwner could register. The scope covers exactly that call.
        CLoadingScope loading(this);
        effect = entry(&VSTHostCallback);
    }
    // The dispatcher is required here because Dispatch calls it without a test of its own.
    if (!effect || effect->magic != vst2::kEffectMagic || !effect->dispatcher) {
        // A record with the wrong magic is not ours to close: the library
        // simply goes again.
        m_lastError = path + " did not answer with a VST 2 effect";
        return false;
    }
    // The members are set before Open is sent, because Dispatch works on m_pEffect and the plug-in
    // may call back while it opens.
    m_library = std::move(library);
    m_pEffect = effect;
    m_bLoaded = true;
    AddHostOwner(effect, this);
    // Opened at once, so that what is applied next (a state, a program or
    // bank file, parameters) reaches it: many plug-ins ignore every request
    // until they are opened. Still once per load; SetFormat does not repeat it.
    Dispatch(vst2::op::Open);
    return true;
}

void CVSTTransform::Unload()
{
    // LoadPlugIn already holds this lock when it gets here through OpenPlugIn, so the mutex has to
    // allow the same thread to lock it again.
    std::lock_guard run(m_runLock);
    if (m_bLoaded) {
        Dispatch(vst2::op::Suspend, 0, 0);
        Dispatch(vst2::op::Close);
        // Removed only after Close, so that calls the plug-in makes while closing still find their
        // owner.
        RemoveHostOwner(m_pEffect);
    }
    m_pEffect = nullptr;
    m_bLoaded = false;
    m_bResumed = false;
    // The library goes last: the record and the functions it points to belong to it, and Close
    // above still runs its code.
    m_library.reset();
}

// Does not test the record, so every caller must know that a plug-in is loaded.
std::intptr_t CVSTTransform::Dispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                                      float opt) const
{
    return m_pEffect->dispatcher(m_pEffect, opcode, index, value, ptr, opt);
}

float CVSTTransform::GetParameter(std::int32_t index) const
{
    // The function pointer may be missing from the record; such a parameter reads as 0.
    return m_pEffect->getParameter ? m_pEffect->getParameter(m_pEffect, index) : 0.0f;
}

void CVSTTransform::SetParameter(std::int32_t index, float value) const
{
    if (m_pEffect->setParameter) m_pEffect->setParameter(m_pEffect, index, value);
}

// Decides the form of states and preset files: one opaque block from the plug-in, or single
// parameter values.
bool CVSTTransform::HasChunks() const
{
    return (m_pEffect->flags & vst2::kFlagProgramChunks) != 0;
}

std::intptr_t CVSTTransform::AnswerHost(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr)
{
    switch (opcode) {
    case vst2::hostop::Version:
        return 2400;
    // With two channels, inputs 0 and 1 answer 0 and input 2 answers 1. A nonzero value always
    // gets 0.
    case vst2::hostop::PinConnected:
        // 0 means connected; inputs beyond the document's channels are not.
        return value == 0 && index >= m_nChannels ? 1 : 0;
    case vst2::hostop::GetSampleRate:
        return m_nSampleRate;
    case vst2::hostop::GetBlockSize:
        // The same size SetFormat announces and RunBlock passes, so the plug-in gets one
        // consistent answer.
        return kBlockFrames;
    case vst2::hostop::GetVendorString:
        if (!ptr) return 0;
        // sizeof counts the closing zero, so the plug-in receives a terminated text.
        std::memcpy(ptr, kVendor, sizeof kVendor);
        return 1;
    case vst2::hostop::GetProductString:
        if (!ptr) return 0;
        std::memcpy(ptr, kProduct, sizeof kProduct);
        return 1;
    case vst2::hostop::GetVendorVersion:
        return 4000;
    case vst2::hostop::GetDirectory:
        return reinterpret_cast<std::intptr_t>(g_directory);
    default:
        return 0;
    }
}

HRESULT CVSTTransform::LoadVST(BSTR filePath)
{
    return LoadPlugIn(BstrToUtf8(filePath)) ? S_OK : E_FAIL;
}

// ---- Format and run ----------------------------------------------------------

HRESULT CVSTTransform::SetFormat(LONG sampleRate, SHORT channels)
{
    std::lock_guard run(m_runLock);
    if (!IsLoaded()) return E_FAIL;
    const int inputs = m_pEffect->inputCount;
    const int outputs = m_pEffect->outputCount;
    // Everything is checked before the first change, so a refused format leaves the previous one
    // working.
    if (sampleRate <= 0 || channels <= 0 || channels > kMaxBuffers || inputs < 0 || outputs < 0 ||
        inputs > kMaxBuffers || outputs > kMaxBuffers)
        return E_INVALIDARG;
    if (m_bResumed) {
        // A plug-in takes a new rate only while suspended.
        Dispatch(vst2::op::Suspend, 0, 0);
        m_bResumed = false;
    }
    m_nSampleRate = sampleRate;
    m_nChannels = channels;
    // The rate travels in the float argument, while the block size below uses the integer value.
    Dispatch(vst2::op::SetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    Dispatch(vst2::op::SetBlockSize, 0, kBlockFrames);
    m_nInputs = static_cast<std::int16_t>(inputs);
    m_nOutputs = static_cast<std::int16_t>(outputs);
    // Large enough for the plug-in's pins and the document's channels alike: 1 input, 2 outputs
    // and 6 channels give 6 buffers, so RunBlock can index by channel without going past the end.
    m_nBuffers = static_cast<std::int16_t>(std::max({inputs, outputs, static_cast<int>(channels)}));
    return S_OK;
}

HRESULT CVSTTransform::Reset()
{
    std::lock_guard run(m_runLock);
    if (!IsLoaded()) return E_FAIL;
    // Samples left from an earlier run must not come out at the start of the next one.
    m_queue.Reset();
    Dispatch(vst2::op::Suspend, 0, 0);
    Dispatch(vst2::op::SetSampleRate, 0, 0, nullptr, static_cast<float>(m_nSampleRate));
    Dispatch(vst2::op::SetBlockSize, 0, kBlockFrames);
    // The same request with value 1 starts the plug-in again. Rate and block size are set in
    // between because they are taken only while it is suspended.
    Dispatch(vst2::op::Suspend, 0, 1);
    m_bResumed = true;
    return S_OK;
}

// Both pointers must cover kBlockFrames times the channel count, interleaved; the plug-in itself
// works on one separate buffer per channel.
void CVSTTransform::RunBlock(const float* in, float* out)
{
    const std::size_t buffers = static_cast<std::size_t>(m_nBuffers);
    const std::size_t channels = static_cast<std::size_t>(m_nChannels);
    // The buffers are rebuilt only when their number changes, so the usual block needs no
    // allocation and the pointers stay valid.
    if (m_inputs.size() != buffers * kBlockFrames) {
        m_inputs.assign(buffers * kBlockFrames, 0.0f);
        m_outputs.assign(buffers * kBlockFrames, 0.0f);
        m_inputPtrs.resize(buffers);
        m_outputPtrs.resize(buffers);
        for (std::size_t b = 0; b < buffers; ++b) {
            m_inputPtrs[b] = m_inputs.data() + b * kBlockFrames;
            m_outputPtrs[b] = m_outputs.data() + b * kBlockFrames;
        }
    }
    // Splits the frames by channel: with two channels, frame 3 of channel 1 is in[7].
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < kBlockFrames; ++i) m_inputPtrs[c][i] = in[i * channels + c];
    // Plug-in inputs beyond the document's channels get a copy of the first, so a mono document
    // reaches both inputs of a stereo plug-in.
    for (std::size_t b = channels; b < buffers; ++b)
        std::copy_n(m_inputPtrs[0], kBlockFrames, m_inputPtrs[b]);
    // The older process call adds to its outputs instead of overwriting them, so they have to
    // start from zero. Outputs a plug-in does not write come back as silence.
    std::fill(m_outputs.begin(), m_outputs.end(), 0.0f);
    if ((m_pEffect->flags & vst2::kFlagCanReplace) && m_pEffect->processReplacing)
        m_pEffect->processReplacing(m_pEffect, m_inputPtrs.data(), m_outputPtrs.data(), kBlockFrames);
    else if (m_pEffect->process)
        m_pEffect->process(m_pEffect, m_inputPtrs.data(), m_outputPtrs.data(), kBlockFrames);
    // A mono plug-in feeds the first two channels.
    if (m_nOutputs == 1 && buffers > 1) std::copy_n(m_outputPtrs[0], kBlockFrames, m_outputPtrs[1]);
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < kBlockFrames; ++i) out[i * channels + c] = m_outputPtrs[c][i];
}

HRESULT CVSTTransform::Process(SAFEARRAY* input, SAFEARRAY** output)
{
    std::lock_guard run(m_runLock);
    if (!output) return E_POINTER;
    *output = nullptr;
    if (!IsLoaded() || m_nChannels <= 0) return E_FAIL;
    if (!input) return E_POINTER;
    try {
        CSafeArrayBuffer in(input);
        if (in.GetVarType() != VT_R4) return E_INVALIDARG;
        const ULONG count = in.GetCount();
        // The queue counts in int, so a larger array could not be passed on.
        if (count > static_cast<ULONG>(std::numeric_limits<int>::max())) return E_INVALIDARG;
        if (count > 0) {
            const auto* data = static_cast<const float*>(in.AccessData());
            if (!data) return E_FAIL;
            m_queue.Write(data, static_cast<int>(count));
        }
        const std::size_t blockFloats = static_cast<std::size_t>(m_nChannels) * kBlockFrames;
        // The division rounds down: with two and a half blocks queued, two are processed and the
        // half waits for the next call or for Flush.
        const std::size_t blocks = static_cast<std::size_t>(m_queue.GetCount()) / blockFloats;
        if (blocks * blockFloats > std::numeric_limits<ULONG>::max()) return E_OUTOFMEMORY;
        CSafeArrayBuffer out;
        // Too little input for one block gives an empty array and S_OK, not an error.
        if (!out.Create(VT_R4, static_cast<ULONG>(blocks * blockFloats))) return E_FAIL;
        auto* outData = static_cast<float*>(out.AccessData());
        std::vector<float> block(blockFloats);
        for (std::size_t b = 0; b < blocks; ++b) {
            m_queue.Read(block.data(), static_cast<int>(blockFloats));
            RunBlock(block.data(), outData + b * blockFloats);
        }
        *output = out.Detach();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CVSTTransform::Flush(SAFEARRAY** remainder)
{
    std::lock_guard run(m_runLock);
    if (!remainder) return E_POINTER;
    *remainder = nullptr;
    if (!IsLoaded() || m_nChannels <= 0) return E_FAIL;
    try {
        const std::size_t channels = static_cast<std::size_t>(m_nChannels);
        // Whole frames only: a stray part of a frame cannot be routed.
        const std::size_t queued = static_cast<std::size_t>(m_queue.GetCount());
        // Seven queued floats on two channels give 7 / 2 * 2 = 6, which is three whole frames.
        const std::size_t tailFloats = queued / channels * channels;
        CSafeArrayBuffer out;
        if (!out.Create(VT_R4, static_cast<ULONG>(tailFloats))) return E_FAIL;
        if (tailFloats > 0) {
            // The tail runs through the plug-in like every other frame, padded
            // with silence to a whole block; only its own frames come back.
            std::vector<float> block(channels * kBlockFrames, 0.0f);
            std::vector<float> result(channels * kBlockFrames, 0.0f);
            // Relies on Process having left less than one block in the queue, so the tail fits.
            m_queue.Read(block.data(), static_cast<int>(tailFloats));
            RunBlock(block.data(), result.data());
            std::copy_n(result.data(), tailFloats, static_cast<float*>(out.AccessData()));
        }
        // Also discards a stray part of a frame that was not read above.
        m_queue.Reset();
        *remainder = out.Detach();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// ---- Pages, name, connections ----------------------------------------------

HRESULT CVSTTransform::GetPages(CAUUID* pages)
{
    if (!pages) return E_POINTER;
    if (!IsLoaded()) return E_FAIL;
    std::vector<CLSID> list;
    // A plug-in with an editor gets the parameter page only if it has parameters. Without an
    // editor that page is listed regardless, so the list is never empty.
    if (m_pEffect->flags & vst2::kFlagHasEditor) {
        list.push_back(CLSID_VSTEditorProp);
        if (m_pEffect->parameterCount > 0) list.push_back(CLSID_VSTParamProp);
    } else {
        list.push_back(CLSID_VSTParamProp);
    }
    // The array passes to the caller, who frees it with CoTaskMemFree, so it has to come from the
    // COM allocator.
    auto* elems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * list.size()));
    if (!elems) return E_OUTOFMEMORY;
    std::copy(list.begin(), list.end(), elems);
    pages->cElems = static_cast<ULONG>(list.size());
    pages->pElems = elems;
    return S_OK;
}

HRESULT CVSTTransform::GetName(BSTR* name)
{
    if (!name) return E_POINTER;
    *name = nullptr;
    if (!IsLoaded()) return E_FAIL;
    *name = SysAllocString(PlugInDisplayName(m_path));
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT CVSTTransform::GetSizeMax(DWORD*) { return E_NOTIMPL; }
HRESULT CVSTTransform::Reserved1(LONG_PTR) { return E_NOTIMPL; }
HRESULT CVSTTransform::Reserved2(LONG_PTR) { return E_NOTIMPL; }
HRESULT CVSTTransform::SetSection(LONGLONG, LONGLONG) { return E_NOTIMPL; }
HRESULT CVSTTransform::Reserved3(LONG, LONG) { return E_NOTIMPL; }

// The pointer is good only until the plug-in is unloaded, and nobody may call AddRef or Release on
// it. Sinks are told before a new load takes it away.
HRESULT CVSTTransform::GetVSTEffect(IUnknown** effect)
{
    if (!effect) return E_POINTER;
    *effect = nullptr;
    if (!IsLoaded()) return E_FAIL;
    // Not a COM object: the record travels in the pointer, never counted.
    *effect = reinterpret_cast<IUnknown*>(m_pEffect);
    return S_OK;
}

HRESULT CVSTTransform::GetProgramCount(LONG* count)
{
    if (!count) return E_POINTER;
    if (!IsLoaded()) return E_FAIL;
    *count = m_pEffect->programCount;
    return S_OK;
}

HRESULT CVSTTransform::GetPlugID(LONG* plugId)
{
    if (!plugId) return E_POINTER;
    if (!IsLoaded()) return E_FAIL;
    *plugId = m_pEffect->uniqueId;
    return S_OK;
}

HRESULT CVSTTransform::SetProgram(LONG program)
{
    if (!IsLoaded()) return E_FAIL;
    // The number is passed on without a range check; what happens with one that does not exist is
    // up to the plug-in.
    Dispatch(vst2::op::SetProgram, 0, program);
    NotifyPages();
    return S_OK;
}

void CVSTTransform::NotifyPages()
{
    // A page may disconnect while it refreshes: walk a copy.
    const auto pages = m_notify;
    // Entries that are not property pages are passed over; Show serves here as the request to
    // refresh.
    for (const auto& page : pages)
        if (auto pp = page.As<IPropertyPage>()) pp->Show(SW_SHOW);
}

HRESULT CVSTTransform::Connect(IUnknown* page, IUnknown** transform)
{
    if (!page || !transform) return E_POINTER;
    *transform = nullptr;
    // A page that connects again is not added twice, but still receives the transform.
    if (std::find(m_notify.begin(), m_notify.end(), page) == m_notify.end()) m_notify.emplace_back(page);
    IAudioTransform* self = this;
    // The reference belongs to the caller, who has to release it.
    self->AddRef();
    *transform = self;
    return S_OK;
}

HRESULT CVSTTransform::Disconnect(IUnknown* page)
{
    // Disconnecting a page that was never connected also succeeds.
    const auto found = std::find(m_notify.begin(), m_notify.end(), page);
    if (found != m_notify.end()) m_notify.erase(found);
    return S_OK;
}

// Answers from the stored values and needs no loaded plug-in.
HRESULT CVSTTransform::GetFormat(LONG* sampleRate, SHORT* channels)
{
    if (!sampleRate || !channels) return E_POINTER;
    *sampleRate = m_nSampleRate;
    *channels = m_nChannels;
    return S_OK;
}
