// The filter adapter: a feeding pin and a collecting pin around one filter,
// driven on the caller's thread.
#include "dxadapter/DXFilterAdapter.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "com/class_factory.h"
#include "com/com.h"
#include "com/out_value.h"
#include "common/IAudioTransform.h"
#include "common/PropertyPage.h"
#include "directshow/base_filter.h"
#include "win32/safearray.h"

namespace {

// Frames per delivered sample.
constexpr std::size_t kChunkFrames = 4096;

AM_MEDIA_TYPE FloatType(LONG rate, SHORT channels)
{
    return CreateAudioMediaType(WAVE_FORMAT_IEEE_FLOAT, WORD(channels), DWORD(rate), 32);
}

// Refuses a type that GetWaveFormat finds no wave format in. All four properties must match
// exactly because Deliver and Receive copy raw floats without any conversion.
bool IsFloatType(const AM_MEDIA_TYPE& mt, LONG rate, SHORT channels)
{
    const auto wf = GetWaveFormat(mt);
    return wf && ResolveWaveFormatTag(mt) == WAVE_FORMAT_IEEE_FLOAT && wf->wBitsPerSample == 32 &&
           wf->nChannels == WORD(channels) && wf->nSamplesPerSec == DWORD(rate);
}

// A pin that takes and offers only its owner's float format (the owner's
// rate and channels).
template <class PinBase, class Owner>
class CFloatPin : public PinBase {
public:
    CFloatPin(Owner* owner, const char* name) : PinBase(owner, name), m_owner(owner) {}
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override
    {
        return IsFloatType(mt, m_owner->rate, m_owner->channels) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt) override
    {
        // There is a single type to offer, at position 0; S_FALSE for any other position tells the
        // enumerating side that the list has ended.
        if (position != 0) return S_FALSE;
        *mt = FloatType(m_owner->rate, m_owner->channels);
        return S_OK;
    }

protected:
    Owner* m_owner;
};

// The upstream end: one output pin that delivers float blocks.
class CFeedFilter final : public CComObject<CFeedFilter, CBaseFilter> {
public:
    CFeedFilter() : m_pin(this) {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }

    class CPin final : public CFloatPin<CBaseOutputPin, CFeedFilter> {
    public:
        explicit CPin(CFeedFilter* f) : CFloatPin(f, "Output") {}
        HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
        {
            // Each buffer must hold a full chunk, as Deliver fails when a sample is smaller than
            // the bytes it wants to copy. In stereo that is 4096 * 4 * 2 = 32768 bytes. The
            // allocator may adjust the request, which is why Deliver checks the real size again.
            request->cBuffers = 2;
            request->cbBuffer = LONG(kChunkFrames * sizeof(float) * std::max<SHORT>(m_owner->channels, 1));
            request->cbAlign = 1;
            ALLOCATOR_PROPERTIES actual;
            return allocator->SetProperties(request, &actual);
        }
    };

    LONG rate = 44100;
    SHORT channels = 2;
    CPin m_pin;
};

// The downstream end: one input pin that keeps what arrives.
class CCollectFilter final : public CComObject<CCollectFilter, CBaseFilter> {
public:
    CCollectFilter() : m_pin(this) {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }

    class CPin final : public CFloatPin<CBaseInputPin, CCollectFilter> {
    public:
        explicit CPin(CCollectFilter* f) : CFloatPin(f, "Input") {}
        HRESULT Receive(IMediaSample* sample) override
        {
            // The base class decides first whether the sample may be taken; on anything but S_OK,
            // S_FALSE included, nothing is stored and the answer goes back upstream.
            HRESULT hr = CBaseInputPin::Receive(sample);
            if (hr != S_OK) return hr;
            BYTE* data = nullptr;
            if (FAILED(sample->GetPointer(&data)) || !data) return S_OK;
            const LONG bytes = sample->GetActualDataLength();
            // Counts whole floats only, so a trailing partial value is dropped: 10 bytes give 2
            // floats.
            const std::size_t count = bytes > 0 ? std::size_t(bytes) / sizeof(float) : 0;
            const std::size_t old = m_owner->received.size();
            // Appends a copy, since the sample's buffer can be reused after this call. One
            // delivered block may lead to several samples or none; they gather here until Process
            // or Flush takes them.
            m_owner->received.resize(old + count);
            if (count) std::memcpy(m_owner->received.data() + old, data, count * sizeof(float));
            return S_OK;
        }
        HRESULT EndOfStream() override
        {
            m_owner->ended = true;
            return S_OK;
        }
    };

    LONG rate = 44100;
    SHORT channels = 2;
    std::vector<float> received;
    bool ended = false;
    CPin m_pin;
};

// Walks the pins in the filter's own order and returns the first with the wanted direction, or
// null when there is none. Further pins of that direction are ignored, and Connect and Disconnect
// both rely on getting the same pin here.
CComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    CComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)) || !pins) return nullptr;
    for (;;) {
        CComPtr<IPin> pin;
        ULONG fetched = 0;
        if (pins->Next(1, pin.GetAddressOf(), &fetched) != S_OK || fetched != 1) return nullptr;
        PIN_DIRECTION d = PINDIR_INPUT;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction) return pin;
    }
}

// Empty data gives a valid array of zero elements, not null. Null therefore means only that
// creating or locking the array failed, which the callers report as E_OUTOFMEMORY. The caller owns
// the result.
SAFEARRAY* MakeBlock(const std::vector<float>& data)
{
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, ULONG(data.size()));
    if (!block) return nullptr;
    if (!data.empty()) {
        void* p = nullptr;
        if (FAILED(SafeArrayAccessData(block, &p))) {
            SafeArrayDestroy(block);
            return nullptr;
        }
        std::memcpy(p, data.data(), data.size() * sizeof(float));
        SafeArrayUnaccessData(block);
    }
    return block;
}

class CDXFilterAdapter final
    : public CComObject<CDXFilterAdapter, IAudioTransform, IDXFilterAdapter, IPageObjectProvider> {
public:
    ~CDXFilterAdapter() override { Disconnect(); }

    // IDXFilterAdapter
    HRESULT SetFilter(IBaseFilter* filter, CLSID clsid) override
    {
        // Must come before m_pFilter changes: Disconnect finds the pins to release through the old
        // filter.
        Disconnect();
        m_pFilter = filter;
        m_filterClass = filter ? clsid : GUID_NULL;
        return S_OK;
    }
    HRESULT GetFilterClass(CLSID* clsid) override
    {
        return ReturnOut(clsid, m_filterClass);
    }

    // IPageObjectProvider
    HRESULT GetPageObject(IUnknown** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!m_pFilter) return E_FAIL;
        // The caller receives a reference to the filter itself, not to the adapter, so pages act
        // directly on the running filter.
        return m_pFilter->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(object));
    }

    // IAudioTransform
    HRESULT Process(SAFEARRAY* input, SAFEARRAY** output) override
    {
        if (!output) return E_POINTER;
        *output = nullptr;
        if (!input) return E_POINTER;
        // The connection is made lazily at the first block, when the filter and format are both
        // known. A failed attempt is not remembered, so the next Process tries again.
        if (!Connected() && !Connect()) return E_FAIL;
        // These starting bounds describe an empty array. Bounds 0 and 9 give 10 values, 0 and -1
        // give none; an empty array is never locked, and the call then only returns what has
        // already been collected.
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(input, 1, &lo);
        SafeArrayGetUBound(input, 1, &hi);
        const std::size_t count = hi >= lo ? std::size_t(hi - lo + 1) : 0;
        const float* data = nullptr;
        if (count && FAILED(SafeArrayAccessData(input, reinterpret_cast<void**>(const_cast<float**>(&data)))))
            return E_FAIL;
        HRESULT hr = Deliver(data, count);
        // Unlocks before hr is examined, so that a failed delivery does not leave the caller's
        // array locked.
        if (count) SafeArrayUnaccessData(input);
        if (FAILED(hr)) return hr;
        *output = MakeBlock(m_pCollect->received);
        // Emptied once copied, so the next block starts after this one. The output can be longer
        // or shorter than the input, depending on how much the filter holds back.
        m_pCollect->received.clear();
        return *output ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT Flush(SAFEARRAY** remainder) override
    {
        if (!remainder) return E_POINTER;
        *remainder = nullptr;
        // Without a connection no audio is pending: with a filter set this is a success with a
        // null remainder.
        if (!Connected()) return m_pFilter ? S_OK : E_FAIL;
        // End of stream goes out while the filters still run, so that the filter can push its held
        // audio into the collecting pin before the block is made. StopAll follows only after that.
        // The pins stay connected but stopped; Reset drops the connection, and the next Process
        // then builds a running one.
        m_pFeed->m_pin.DeliverEndOfStream();
        *remainder = MakeBlock(m_pCollect->received);
        m_pCollect->received.clear();
        StopAll();
        return *remainder ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT GetPages(CAUUID* pages) override
    {
        if (!pages) return E_POINTER;
        if (!m_pFilter) return E_FAIL;
        CComPtr<ISpecifyPropertyPages> specify;
        if (FAILED(m_pFilter->QueryInterface(ISpecifyPropertyPages::iid, specify.AsVoidOut())) || !specify)
            return E_NOTIMPL;
        return specify->GetPages(pages);
    }

    HRESULT Reset() override
    {
        if (!m_pFilter) return E_FAIL;
        // A fresh stream: the filter forgets what it held.
        Disconnect();
        return S_OK;
    }

    HRESULT SetFormat(LONG sampleRate, SHORT channels) override
    {
        if (sampleRate <= 0 || channels <= 0) return E_INVALIDARG;
        // Connected pins are bound to the old format, so a change forces a new connection at the
        // next Process. Repeating the current format leaves the running stream and whatever the
        // filter holds untouched.
        if (sampleRate != m_rate || channels != m_channels) Disconnect();
        m_rate = sampleRate;
        m_channels = channels;
        // The format is stored even when this answers E_FAIL, so it still applies to a filter set
        // later.
        return m_pFilter ? S_OK : E_FAIL;
    }

    HRESULT Save(IStream* stream) override
    {
        if (!stream) return E_POINTER;
        if (!m_pFilter) return E_FAIL;
        const auto bytes = GuidToBytes(m_filterClass);
        HRESULT hr = stream->Write(bytes.data(), ULONG(bytes.size()), nullptr);
        if (FAILED(hr)) return hr;
        // TRUE asks the filter to clear its dirty flag, as its state is now saved. A filter
        // without IPersistStream is saved as the 16 id bytes alone.
        if (CComPtr<IPersistStream> persist = m_pFilter.As<IPersistStream>()) return persist->Save(stream, TRUE);
        return S_OK;
    }

    HRESULT Load(IStream* stream) override
    {
        if (!stream) return E_POINTER;
        std::uint8_t bytes[16];
        ULONG got = 0;
        HRESULT hr = stream->Read(bytes, sizeof bytes, &got);
        if (FAILED(hr)) return hr;
        // A stream may read fewer bytes and still report success, so the count is checked
        // separately. Up to here the current filter is untouched.
        if (got != sizeof bytes) return E_FAIL;
        const CLSID clsid = GuidFromBytes(bytes);
        CComPtr<IBaseFilter> filter;
        // A filter of the same class is kept and only gets the new state, so references held to it
        // stay valid. The null test matters too: without a filter m_filterClass is GUID_NULL,
        // which an id of zeros would match, and the code below needs a filter.
        if (clsid != m_filterClass || !m_pFilter) {
            hr = CoCreateInstance(clsid, filter, CLSCTX_ALL);
            if (FAILED(hr) || !filter) return FAILED(hr) ? hr : E_FAIL;
            SetFilter(filter, clsid);
        }
        if (CComPtr<IPersistStream> persist = m_pFilter.As<IPersistStream>()) return persist->Load(stream);
        return S_OK;
    }

    HRESULT GetSizeMax(DWORD* bytes) override
    {
        if (!bytes) return E_POINTER;
        *bytes = 16;
        if (CComPtr<IPersistStream> persist = m_pFilter ? m_pFilter.As<IPersistStream>() : nullptr) {
            ULARGE_INTEGER size;
            // The cap keeps the sum within a DWORD: 0xFFFFFF00 + 16 is 0xFFFFFF10, whereas an
            // uncapped 64-bit size could wrap to a small number.
            if (SUCCEEDED(persist->GetSizeMax(&size))) *bytes += DWORD(std::min<ULONGLONG>(size.QuadPart, 0xFFFFFF00u));
        }
        return S_OK;
    }

    HRESULT Reserved1(LONG_PTR) override { return E_NOTIMPL; }
    HRESULT Reserved2(LONG_PTR) override { return E_NOTIMPL; }

    HRESULT GetName(BSTR* name) override
    {
        if (!name) return E_POINTER;
        *name = nullptr;
        if (!m_pFilter) return E_FAIL;
        std::string text;
        m_pFilter->QueryFilterInfo(&text, nullptr);
        // A filter that reports no name is shown by its class id.
        if (text.empty()) text = GuidToString(m_filterClass);
        *name = SysAllocString(text);
        return S_OK;
    }

    HRESULT SetSection(LONGLONG, LONGLONG) override { return E_NOTIMPL; }
    HRESULT Reserved3(LONG, LONG) override { return E_NOTIMPL; }

private:
    // m_pFeed alone marks the connection; Connect and Disconnect set and clear it together with
    // m_pCollect.
    bool Connected() const { return m_pFeed != nullptr; }

    // Feed -> filter -> collect at the current format, all three running.
    bool Connect()
    {
        if (!m_pFilter) return false;
        auto feed = CFeedFilter::Create();
        auto collect = CCollectFilter::Create();
        feed->rate = collect->rate = m_rate;
        feed->channels = collect->channels = m_channels;
        CComPtr<IPin> in = FirstPin(m_pFilter, PINDIR_INPUT);
        CComPtr<IPin> out = FirstPin(m_pFilter, PINDIR_OUTPUT);
        if (!in || !out) return false;
        const AM_MEDIA_TYPE mt = FloatType(m_rate, m_channels);
        // The input side is connected first because many transform filters accept no output type
        // until their input type is known.
        if (FAILED(feed->m_pin.Connect(in, &mt))) return false;
        if (FAILED(out->Connect(&collect->m_pin, &mt))) {
            // Undone by hand: m_pFeed is not set yet, so Disconnect() would return without doing
            // anything. Each pin clears only its own side, hence both calls.
            feed->m_pin.Disconnect();
            in->Disconnect();
            return false;
        }
        m_pFeed = feed;
        m_pCollect = collect;
        // Started from the downstream end up, so each filter is ready to receive before the one
        // feeding it runs. From here on the members are set and Disconnect() can clean up a
        // failure.
        if (FAILED(m_pCollect->Run(0)) || FAILED(m_pFilter->Run(0)) || FAILED(m_pFeed->Run(0))) {
            Disconnect();
            return false;
        }
        return true;
    }

    // Cuts the block into samples of at most kChunkFrames frames: 10000 frames go out as 4096,
    // 4096 and 1808. Values beyond the last whole frame are not delivered, so 2001 values in
    // stereo make 1000 frames. A failure ends the loop, with the earlier chunks already passed to
    // the filter.
    HRESULT Deliver(const float* data, std::size_t count)
    {
        const std::size_t channels = std::size_t(std::max<SHORT>(m_channels, 1));
        const std::size_t frames = count / channels;
        for (std::size_t done = 0; done < frames;) {
            const std::size_t n = std::min(kChunkFrames, frames - done);
            CComPtr<IMediaSample> sample;
            HRESULT hr = m_pFeed->m_pin.GetDeliveryBuffer(sample.GetAddressOf());
            if (FAILED(hr) || !sample) return E_FAIL;
            BYTE* buffer = nullptr;
            sample->GetPointer(&buffer);
            const std::size_t bytes = n * channels * sizeof(float);
            if (!buffer || std::size_t(sample->GetSize()) < bytes) return E_FAIL;
            std::memcpy(buffer, data + done * channels, bytes);
            // The last chunk is usually shorter than the buffer, and the receiver must not read
            // past the bytes copied.
            sample->SetActualDataLength(LONG(bytes));
            hr = m_pFeed->m_pin.Deliver(sample);
            if (FAILED(hr)) return hr;
            done += n;
        }
        return S_OK;
    }

    void StopAll()
    {
        if (m_pFeed) m_pFeed->Stop();
        if (m_pFilter) m_pFilter->Stop();
        if (m_pCollect) m_pCollect->Stop();
    }

    // Does nothing when unconnected, so it can be called repeatedly. Everything is stopped first
    // because DirectShow pins may refuse to disconnect while their filter is active. All four pins
    // are then released individually, as disconnecting one leaves its partner still holding the
    // connection.
    void Disconnect()
    {
        if (!m_pFeed) return;
        StopAll();
        if (CComPtr<IPin> in = FirstPin(m_pFilter, PINDIR_INPUT)) in->Disconnect();
        if (CComPtr<IPin> out = FirstPin(m_pFilter, PINDIR_OUTPUT)) out->Disconnect();
        m_pFeed->m_pin.Disconnect();
        m_pCollect->m_pin.Disconnect();
        m_pFeed = nullptr;
        m_pCollect = nullptr;
    }

    CComPtr<IBaseFilter> m_pFilter;
    // GUID_NULL whenever no filter is set.
    CLSID m_filterClass{};
    LONG m_rate = 44100;
    SHORT m_channels = 2;
    // Both are null until Connect has joined all the pins, and a new pair is created for each
    // connection.
    CComPtr<CFeedFilter> m_pFeed;
    CComPtr<CCollectFilter> m_pCollect;
};

HRESULT CreateAdapter(IUnknown* outer, REFIID riid, void** ppv)
{
    // The adapter cannot be part of an outer object, so aggregation is refused before anything is
    // created.
    if (outer) return CLASS_E_NOAGGREGATION;
    return CDXFilterAdapter::Create()->QueryInterface(riid, ppv);
}

} // namespace

HRESULT DXAdapterRegisterClasses()
{
    static std::once_flag once;
    static HRESULT result = S_OK;
    // Concurrent first callers wait here until the registration has finished, so each reads a
    // completed result. A failure is kept as well and not tried again.
    std::call_once(once, [] {
        auto factory = CComFunctionClassFactory::Create(&CreateAdapter);
        result = CoRegisterClassFactory(CLSID_DXFilterAdapter, factory.Get());
    });
    return result;
}
