#pragma once
// Small filters for exercising the graph layer: a counting float source, an
// in-place doubler and a collecting renderer that can be told to hang or
// fail.
#include <atomic>
#include <mutex>
#include <vector>

#include "directshow/base_renderer.h"
#include "directshow/source_stream.h"
#include "directshow/transform_filter.h"
#include "win32/sync.h"

inline constexpr CLSID CLSID_TestSource = MakeGuid("{8E4C0A51-3A7B-4B8E-9E0B-1C7D2E5F6A01}");
inline constexpr CLSID CLSID_TestDoubler = MakeGuid("{8E4C0A51-3A7B-4B8E-9E0B-1C7D2E5F6A02}");
inline constexpr CLSID CLSID_TestRenderer = MakeGuid("{8E4C0A51-3A7B-4B8E-9E0B-1C7D2E5F6A03}");

// Mono float frames 0, 1, 2, ... in buffers of 100 frames; `total` < 0 never ends.
class CCountSource final : public CComObject<CCountSource, CBaseFilter> {
public:
    explicit CCountSource(long long total) : m_pin(this, total) { m_clsid = CLSID_TestSource; }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
    long long Delivered() const { return m_pin.next; }
    // The source pin fails FillBuffer once this many frames went out.
    void FailAt(long long frame) { m_pin.failAt = frame; }

private:
    struct Pin final : CSourceStream {
        Pin(CBaseFilter* f, long long total) : CSourceStream(f, "Out"), total(total) {}
        HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
        HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt) override;
        HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
        HRESULT FillBuffer(IMediaSample* sample) override;
        long long total;
        std::atomic<long long> next{0};
        std::atomic<long long> failAt{-1};
    } m_pin;
};

// Doubles every float.
class CDoubler final : public CComObject<CDoubler, CTransInPlaceFilter> {
public:
    CDoubler() { m_clsid = CLSID_TestDoubler; }
    HRESULT CheckInputType(const AM_MEDIA_TYPE& mt) override;
    HRESULT Transform(IMediaSample* sample) override;
};

class CCollectRenderer final : public CComObject<CCollectRenderer, CBaseRenderer> {
public:
    CCollectRenderer() { m_clsid = CLSID_TestRenderer; }
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;

    std::vector<float> Collected();
    // DoRenderSample waits for this event (set it to let samples through).
    void Hold() { m_hold = true; }
    CEvent& Gate() { return m_gate; }
    CEvent& Entered() { return m_entered; }
    // Refuse every type / fail rendering with this error.
    bool refuseAll = false;
    std::atomic<HRESULT> failWith{S_OK};

private:
    std::mutex m_mutex;
    std::vector<float> m_data;
    std::atomic<bool> m_hold{false};
    CEvent m_gate{false, true};
    CEvent m_entered{false, true};
};
