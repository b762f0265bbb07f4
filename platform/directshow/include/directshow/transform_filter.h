#pragma once
// A filter with one input and one output pin that changes the data it
// receives in place and passes the same media type on.
//
// Receive: a sample that did not come from the output pin's allocator is
// first copied into a delivery buffer of the output pin; then
// TransformAndDeliver (by default Transform, then Deliver). End of stream
// is passed downstream.
#include "directshow/base_filter.h"

class CTransInPlaceFilter : public CBaseFilter {
public:
    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override;

    // The input types the filter takes (S_OK) or refuses.
    virtual HRESULT CheckInputType(const AM_MEDIA_TYPE& mt) = 0;
    // The input pin's connection type was set.
    virtual HRESULT OnSetInputType(const AM_MEDIA_TYPE&) { return S_OK; }
    // Changes the sample's data in place; S_FALSE drops it.
    virtual HRESULT Transform(IMediaSample*) { return S_OK; }
    virtual HRESULT TransformAndDeliver(IMediaSample* sample);
    // Upstream sample, on the upstream streaming thread.
    virtual HRESULT Receive(IMediaSample* sample);
    virtual HRESULT EndOfStream();

    class CInputPin final : public CBaseInputPin {
    public:
        CInputPin(CTransInPlaceFilter* filter) : CBaseInputPin(filter, "Input"), m_owner(filter) {}
        HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
        HRESULT SetMediaType(const AM_MEDIA_TYPE& mt) override;
        HRESULT Receive(IMediaSample* sample) override;
        HRESULT EndOfStream() override;

    private:
        CTransInPlaceFilter* m_owner;
    };
    class COutputPin final : public CBaseOutputPin {
    public:
        COutputPin(CTransInPlaceFilter* filter) : CBaseOutputPin(filter, "Output"), m_owner(filter) {}
        HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
        HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt) override;
        HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    private:
        CTransInPlaceFilter* m_owner;
    };

protected:
    explicit CTransInPlaceFilter(const CLSID& clsid = GUID_NULL) : CBaseFilter(clsid), m_input(this), m_output(this) {}

    CInputPin m_input;
    COutputPin m_output;
};
