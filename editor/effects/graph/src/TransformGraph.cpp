/*
 * Builds and drives a DirectShow graph that runs from a source filter through the effects to a
 * render filter. Effects are only collected at first; a build adds the source and render filters
 * and then chains the effects between them, so AddTransform has to come before the build, and the
 * build before Run. A processing build reads the section once and ends with a completion event,
 * while a preview loops into a device. The starting and stopping methods also keep the effects'
 * preview mode and the device's latency in step with the graph.
 */
#include "effectsgraph/TransformGraph.h"

#include <algorithm>

#include "com/com.h"
#include "common/EngineEffects.h"
#include "common/IAudioTransform.h"
#include "engine/audio_stream.h"
#include "common/BrannocInterfaces.h"

namespace {

// The first pin of a filter with the given direction.
CComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION wanted)
{
    // Null means that the filter is null, its pins cannot be listed or none has the wanted
    // direction; ConnectFilters turns that into a failure.
    CComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(&pins)) || !pins) return nullptr;
    IPin* pin = nullptr;
    ULONG fetched = 0;
    while (pins->Next(1, &pin, &fetched) == S_OK && fetched == 1) {
        // Next hands out a pin that already carries a reference; adopting it releases that
        // reference on each turn of the loop without adding another.
        CComPtr<IPin> p = CComPtr<IPin>::Adopt(pin);
        PIN_DIRECTION d = PINDIR_INPUT;
        if (SUCCEEDED(p->QueryDirection(&d)) && d == wanted) return p;
    }
    return nullptr;
}

// The longest time IsRunning waits for a state change still under way, in milliseconds.
constexpr LONG kStateWaitMs = 10000;

// Processing runs the effects over long blocks: what each block costs on its
// way through the filters is then small beside the effects' own work.
constexpr LONG kProcessingBlockFrames = 16384;
// A preview follows a settings change within what the device holds ahead of
// the speaker plus one block: short blocks and a short queue, while playback
// of the document keeps the device's own (longer, safer) latency.
constexpr LONG kPreviewBlockMs = 10;
constexpr LONG kPreviewLatencyMs = 50;

void SetBlockFrames(IBaseFilter* source, LONG frames)
{
    // The interface is optional: a source without it is left as it is.
    if (CComPtr<IKestruneSourceBlocks> blocks = CComPtr<IBaseFilter>(source).As<IKestruneSourceBlocks>())
        blocks->SetBlockFrames(frames);
}

void SetPreviewLatency(IAudioOutputDevice* device, LONG milliseconds)
{
    if (!device) return;
    if (CComPtr<IPreviewLatency> latency = CComPtr<IAudioOutputDevice>(device).As<IPreviewLatency>())
        latency->SetPreviewLatency(milliseconds);
}

} // namespace

CTransformGraph::CTransformGraph()
{
    CreateGraph();
}

// The order matters: the graph stops before its effects leave preview mode, and the effects and
// the device are told while their references are still held.
CTransformGraph::~CTransformGraph()
{
    if (m_pControl) m_pControl->Stop();
    TellPreview(false);
    SetPreviewLatency(m_pDevice, 0);
    m_transforms.clear();
    m_pDevice = nullptr;
    m_pRenderer = nullptr;
    m_pSource = nullptr;
    m_pControl = nullptr;
    m_pGraph = nullptr;
}

void CTransformGraph::CreateGraph()
{
    // If this fails, m_pGraph and m_pControl stay null; RemoveClock then makes both builds answer
    // false, and the methods that use the control do nothing.
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IGraphBuilder::iid, m_pGraph.AsVoidOut());
    if (m_pGraph) m_pControl = m_pGraph.As<IMediaControl>();
    m_completion = 0;
}

void CTransformGraph::Reset()
{
    // A running graph holds its filters through their threads: stop it first.
    if (m_pControl) m_pControl->Stop();
    // Has to run before m_transforms is cleared, or the effects would stay in preview mode.
    TellPreview(false);
    m_bPreviewBuilt = false;
    SetPreviewLatency(m_pDevice, 0);
    m_pRenderer = nullptr;
    m_pSource = nullptr;
    m_pControl = nullptr;
    m_pGraph = nullptr;
    CreateGraph();
    m_transforms.clear();
}

void CTransformGraph::TellPreview(bool on)
{
    // Effects without IPreviewMode are passed over.
    for (auto& effect : m_transforms)
        if (CComPtr<IPreviewMode> mode = CComPtr<IUnknown>(effect).As<IPreviewMode>())
            mode->SetPreview(on ? VARIANT_TRUE : VARIANT_FALSE);
}

bool CTransformGraph::AddTransform(IUnknown* effect)
{
    // Only the list grows here; the effect gets its filter in ChainEffects at the next build.
    if (effect) m_transforms.emplace_back(effect);
    return true;
}

CComPtr<IBaseFilter> CTransformGraph::GetTransformFilter(IUnknown* effect)
{
    if (!effect) return nullptr;
    CComPtr<IAudioTransform> transform;
    // IAudioTransform is asked for first, so an effect that offers both interfaces is put in a
    // wrapper. Each call makes a new wrapper; an effect with neither interface gives null.
    if (SUCCEEDED(effect->QueryInterface(IAudioTransform::iid, transform.AsVoidOut())) && transform) {
        CComPtr<IBaseFilter> wrapper;
        if (FAILED(CoCreateInstance(CLSID_TransformWrapper, nullptr, CLSCTX_ALL, IBaseFilter::iid,
                                    wrapper.AsVoidOut())))
            return nullptr;
        CComPtr<IAudioTransformWrapper> hand = wrapper.As<IAudioTransformWrapper>();
        if (!hand) return nullptr;
        hand->SetTransform(transform);
        return wrapper;
    }
    CComPtr<IBaseFilter> filter;
    effect->QueryInterface(IBaseFilter::iid, filter.AsVoidOut());
    return filter;
}

bool CTransformGraph::ConnectFilters(IBaseFilter* upstream, IBaseFilter* downstream)
{
    if (!m_pGraph) return false;
    CComPtr<IPin> out = FirstPin(upstream, PINDIR_OUTPUT);
    CComPtr<IPin> in = FirstPin(downstream, PINDIR_INPUT);
    if (!out || !in) return false;
    // ConnectDirect puts no converting filter in between, so the two pins have to agree on a
    // format themselves. Both filters must already be in the graph.
    return m_pGraph->ConnectDirect(out, in, nullptr) == S_OK;
}

bool CTransformGraph::RemoveClock()
{
    if (!m_pGraph) return false;
    CComPtr<IMediaFilter> filter = m_pGraph.As<IMediaFilter>();
    // Without a reference clock the filters do not wait for presentation times: processing runs as
    // fast as the data flows, and a preview is paced by its device.
    return filter && SUCCEEDED(filter->SetSyncSource(nullptr));
}

// Needs m_pSource and m_pRenderer in the graph already. With transforms A and B, an effect filter
// F and a transform C, the chain is source, wrapper (A, B), F, wrapper (C), renderer. Without
// effects the source connects straight to the renderer.
bool CTransformGraph::ChainEffects()
{
    CComPtr<IBaseFilter> previous = m_pSource;
    // Effects in a row share one wrapper filter: they run one after the
    // other on the same float blocks, without a conversion between them.
    CComPtr<IAudioTransformWrapperChain> wrapper;
    for (auto& effect : m_transforms) {
        CComPtr<IAudioTransform> transform;
        effect->QueryInterface(IAudioTransform::iid, transform.AsVoidOut());
        // When the wrapper refuses the transform, the code below gives it a filter of its own.
        if (transform && wrapper && SUCCEEDED(wrapper->AppendTransform(transform))) continue;
        CComPtr<IBaseFilter> filter = GetTransformFilter(effect);
        if (!filter || FAILED(m_pGraph->AddFilter(filter, nullptr))) return false;
        if (!ConnectFilters(previous, filter)) return false;
        previous = filter;
        // An effect filter clears the wrapper, so a later transform cannot join the one before
        // that filter and run out of order.
        wrapper = transform ? filter.As<IAudioTransformWrapperChain>() : nullptr;
    }
    return ConnectFilters(previous, m_pRenderer);
}

bool CTransformGraph::AddSourceFilter(const CSection& range, IUnknown* audioSource, bool loop, LONG blockFrames)
{
    if (FAILED(CoCreateInstance(CLSID_KestruneSourceFilter, nullptr, CLSCTX_ALL, IBaseFilter::iid,
                                m_pSource.AsVoidOut())))
        return false;
    CComPtr<IKestruneSource> source = m_pSource.As<IKestruneSource>();
    if (!source) return false;
    source->SetSource(audioSource);
    source->SetLoop(loop ? 1 : 0);
    source->SetRange(range.m_nStart, range.m_nEnd);
    SetBlockFrames(m_pSource, blockFrames);
    return SUCCEEDED(m_pGraph->AddFilter(m_pSource, nullptr));
}

bool CTransformGraph::AddRenderFilter(const CSection& range, IUnknown* audioSource, IUnknown* sink, bool loop,
                                      int channelMask)
{
    if (FAILED(CoCreateInstance(CLSID_KestruneRenderFilter, nullptr, CLSCTX_ALL, IBaseFilter::iid,
                                m_pRenderer.AsVoidOut())))
        return false;
    CComPtr<IKestruneRenderer> renderer = m_pRenderer.As<IKestruneRenderer>();
    if (!renderer) return false;
    renderer->SetSink(sink);
    // The renderer gets the document's audio besides the sink, because it restores the channels
    // outside the mask from it.
    renderer->Init(audioSource, range.m_nStart, range.m_nEnd, loop ? 1 : 0);
    renderer->SetChannelMask(channelMask);
    return SUCCEEDED(m_pGraph->AddFilter(m_pRenderer, nullptr));
}

bool CTransformGraph::BuildForProcessing(const CSection& range, IUnknown* audioSource, IUnknown* sink,
                                         int channelMask)
{
    m_bPreviewBuilt = false;
    if (!RemoveClock()) return false;
    if (!AddSourceFilter(range, audioSource, false, kProcessingBlockFrames)) return false;
    if (!AddRenderFilter(range, audioSource, sink, false, channelMask)) return false;
    if (!ChainEffects()) return false;
    // A negative start tells Run not to move the source.
    m_section = CSection(-1, -1);
    return true;
}

bool CTransformGraph::BuildForPreview(const CSection& range, IUnknown* audioSource, int channelMask,
                                      IAudioOutputDevice* device)
{
    // The filters and the device format must not change under a streaming graph.
    if (IsRunning()) return false;
    m_section = range;
    if (!RemoveClock() || !device) return false;
    CComPtr<IAudioSource> stream;
    if (!audioSource || FAILED(audioSource->QueryInterface(IAudioSource::iid, stream.AsVoidOut()))) return false;
    LONG rate = 0;
    SHORT channels = 0;
    if (FAILED(stream->GetFormat(&rate, &channels))) return false;
    // At 44100 Hz this gives 441 frames; at 2000 Hz it would give 20, so the minimum of 32
    // applies. The product is formed in 64 bits so that a high rate cannot overflow it.
    const LONG blockFrames = std::max<LONG>(32, static_cast<LONG>(static_cast<LONGLONG>(rate) * kPreviewBlockMs / 1000));
    if (!AddSourceFilter(range, audioSource, true, blockFrames)) return false;
    // Uses the resolution from SetBitsPerSample, which therefore has to be called before the
    // build.
    if (FAILED(device->SetFormat(rate, channels, m_nBitsPerSample))) return false;
    device->SetPosition(range.m_nStart);
    CComPtr<IAudioSink> sink;
    if (FAILED(device->QueryInterface(IAudioSink::iid, sink.AsVoidOut())) || !sink) return false;
    if (!AddRenderFilter(range, audioSource, sink.Get(), true, channelMask)) return false;
    if (!ChainEffects()) return false;
    // Set only after everything has connected, so a failed build neither keeps a new device nor
    // turns preview mode on.
    m_pDevice = device;
    m_bPreviewBuilt = true;
    return true;
}

void CTransformGraph::StartStreaming()
{
    // Forgets the end of the previous run; otherwise PollCompletion would report it for this one.
    m_completion = 0;
    // The effects start their runs when the graph starts streaming.
    TellPreview(m_bPreviewBuilt);
    SetPreviewLatency(m_pDevice, kPreviewLatencyMs);
    if (m_pControl) m_pControl->Run();
}

void CTransformGraph::Run()
{
    // A preview starts from the beginning of its section on each Run. After BuildForProcessing the
    // start is -1 and the source is left where it stands.
    if (m_section.m_nStart >= 0) {
        if (CComPtr<IKestruneSource> source = m_pSource.As<IKestruneSource>())
            source->SetPosition(m_section.m_nStart);
    }
    StartStreaming();
}

void CTransformGraph::Stop()
{
    if (m_pControl) m_pControl->Stop();
    TellPreview(false);
    SetPreviewLatency(m_pDevice, 0);
}

bool CTransformGraph::IsRunning()
{
    if (!m_pControl) return false;
    // The starting value counts as stopped if GetState fails without writing a state. A paused
    // graph also gives false.
    OAFilterState state = State_Stopped;
    m_pControl->GetState(kStateWaitMs, &state);
    return state == State_Running;
}

void CTransformGraph::Pause()
{
    if (IsRunning()) {
        // Pausing is a full stop that remembers the place, so the position has to be read while
        // the graph still runs.
        m_nPausedAt = GetPosition();
        Stop();
    } else {
        // Pausing a graph that is not running forgets the place, and Resume then does nothing.
        m_nPausedAt = -1;
    }
}

void CTransformGraph::Resume()
{
    if (m_nPausedAt < 0) return;
    if (CComPtr<IKestruneSource> source = m_pSource.As<IKestruneSource>()) source->SetPosition(m_nPausedAt);
    // Calls StartStreaming and not Run, which would move the source back to the start of the
    // section.
    StartStreaming();
    if (m_pDevice) m_pDevice->SetPosition(m_nPausedAt);
}

std::int64_t CTransformGraph::GetPosition()
{
    // With a device this is the device's position folded into the section; otherwise it is where
    // the source reads.
    if (m_pDevice) {
        LONGLONG position = 0, start = 0;
        m_pDevice->GetPosition(&position);
        const LONGLONG length = m_section.m_nEnd - m_section.m_nStart;
        if (position >= m_section.m_nEnd && length > 0) {
            // Back by whole turns of the loop, however many passed since the
            // last call, so the position always lies inside the section.
            const LONGLONG back = (position - m_section.m_nStart) / length * length;
            m_pDevice->GetStartPosition(&start);
            position -= back;
            start -= back;
            // Moving the start back by the same turns keeps later readings in step. For section
            // 1000 to 5000 and position 13500, back is 12500 / 4000 * 4000 = 12000, so the
            // position becomes 1500 and the start drops by 12000 too.
            m_pDevice->SetPosition(start);
        }
        return position;
    }
    return GetSourcePosition();
}

std::int64_t CTransformGraph::GetSourcePosition()
{
    LONGLONG position = 0;
    // Without a source filter the answer stays 0.
    if (CComPtr<IKestruneSource> source = m_pSource.As<IKestruneSource>()) source->GetPosition(&position);
    return position;
}

void CTransformGraph::SetChannelMask(int mask)
{
    // Reaches only the present render filter; the next build takes its mask from its own argument.
    if (CComPtr<IKestruneRenderer> renderer = m_pRenderer.As<IKestruneRenderer>()) renderer->SetChannelMask(mask);
}

long CTransformGraph::PollCompletion()
{
    CComPtr<IMediaEvent> events = m_pGraph ? m_pGraph.As<IMediaEvent>() : nullptr;
    if (!events) return m_completion;
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // The zero time-out keeps this from blocking. The loop discards other events and stops at the
    // first end code, which then stays in m_completion until the next start or Reset.
    while (m_completion == 0 && events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
        if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) m_completion = code;
    }
    return m_completion;
}

long CTransformGraph::WaitForCompletion(DWORD ms)
{
    if (m_completion != 0) return m_completion;
    CComPtr<IMediaEvent> events = m_pGraph ? m_pGraph.As<IMediaEvent>() : nullptr;
    LONG code = 0;
    // A time-out does not return S_OK, so m_completion stays 0 and the caller can wait again.
    if (events && events->WaitForCompletion(static_cast<LONG>(ms), &code) == S_OK) m_completion = code;
    return m_completion;
}
