/*
 * Passes samples from an input pin through Transform to an output pin, modifying them in place
 * when both pins share an allocator and otherwise working on a copy. The input pin's Receive runs
 * the base checks first and then hands over to the filter. Types flow the same way: the output
 * offers and accepts what the input was connected with, so the input has to be connected first.
 */
#include "directshow/transform_filter.h"

#include <algorithm>
#include <cstring>

CBasePin* CTransInPlaceFilter::GetPin(int n)
{
    if (n == 0) return &m_input;
    if (n == 1) return &m_output;
    return nullptr;
}

HRESULT CTransInPlaceFilter::TransformAndDeliver(IMediaSample* sample)
{
    const HRESULT hr = Transform(sample);
    // S_FALSE from Transform drops this sample. Upstream still gets S_OK, so it keeps sending.
    if (hr == S_FALSE) return S_OK;
    if (FAILED(hr)) return hr;
    return m_output.Deliver(sample);
}

namespace {

HRESULT CopySample(IMediaSample* from, IMediaSample* to)
{
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    from->GetPointer(&src);
    to->GetPointer(&dst);
    // Copies no more than the target holds. With 5000 bytes going into a 4096-byte buffer, 4096
    // are copied and the overflow error is returned below, so Receive does not deliver the cut
    // sample.
    const LONG length = std::min(from->GetActualDataLength(), to->GetSize());
    if (length > 0) std::memcpy(dst, src, static_cast<std::size_t>(length));
    to->SetActualDataLength(length);
    REFERENCE_TIME start = 0, stop = 0;
    // Time stamps are optional; they are set on the copy only when the source sample has them.
    if (SUCCEEDED(from->GetTime(&start, &stop))) to->SetTime(&start, &stop);
    LONGLONG mediaStart = 0, mediaStop = 0;
    if (SUCCEEDED(from->GetMediaTime(&mediaStart, &mediaStop))) to->SetMediaTime(&mediaStart, &mediaStop);
    to->SetSyncPoint(from->IsSyncPoint() == S_OK);
    return from->GetActualDataLength() > to->GetSize() ? VFW_E_BUFFER_OVERFLOW : S_OK;
}

} // namespace

HRESULT CTransInPlaceFilter::Receive(IMediaSample* sample)
{
    // With one allocator on both sides the incoming buffer is already one that downstream expects,
    // so no copy is needed.
    if (m_input.NotifiedAllocator() == m_output.Allocator()) return TransformAndDeliver(sample);
    CComPtr<IMediaSample> copy;
    HRESULT hr = m_output.GetDeliveryBuffer(&copy);
    if (FAILED(hr)) return E_UNEXPECTED;
    hr = CopySample(sample, copy);
    if (FAILED(hr)) return hr;
    return TransformAndDeliver(copy);
}

HRESULT CTransInPlaceFilter::EndOfStream()
{
    return m_output.DeliverEndOfStream();
}

HRESULT CTransInPlaceFilter::CInputPin::CheckMediaType(const AM_MEDIA_TYPE& mt)
{
    HRESULT hr = m_owner->CheckInputType(mt);
    if (hr != S_OK) return hr;
    // Reconnecting the input behind a connected output: downstream must agree.
    if (IPin* downstream = m_owner->m_output.GetConnected()) {
        if (downstream->QueryAccept(&mt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT CTransInPlaceFilter::CInputPin::SetMediaType(const AM_MEDIA_TYPE& mt)
{
    const HRESULT hr = CBaseInputPin::SetMediaType(mt);
    // The filter hears of the type only after the base pin has accepted it.
    return FAILED(hr) ? hr : m_owner->OnSetInputType(mt);
}

HRESULT CTransInPlaceFilter::CInputPin::Receive(IMediaSample* sample)
{
    const HRESULT hr = CBaseInputPin::Receive(sample);
    // Anything but S_OK, S_FALSE included, goes back upstream without reaching Transform.
    if (hr != S_OK) return hr;
    return m_owner->Receive(sample);
}

HRESULT CTransInPlaceFilter::CInputPin::EndOfStream()
{
    // A stopped filter swallows the end of stream rather than passing it downstream.
    if (m_pFilter->State() == State_Stopped) return S_OK;
    return m_owner->EndOfStream();
}

HRESULT CTransInPlaceFilter::COutputPin::CheckMediaType(const AM_MEDIA_TYPE& mt)
{
    if (!m_owner->m_input.IsConnected()) return VFW_E_NOT_CONNECTED;
    // The samples pass through unchanged, so the output carries the input's
    // type. A null subtype leaves the format block to say what the samples
    // are: the same type spelt with its subtype (or without) is the same.
    const AM_MEDIA_TYPE& in = m_owner->m_input.CurrentMediaType();
    const bool sameSubtype = mt.subtype == in.subtype || mt.subtype == GUID_NULL || in.subtype == GUID_NULL;
    // A null subtype on either side matches, but the format blocks must still be equal byte for
    // byte.
    return mt.majortype == in.majortype && sameSubtype && mt.formattype == in.formattype && mt.format == in.format
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTransInPlaceFilter::COutputPin::GetMediaType(int position, AM_MEDIA_TYPE* mt)
{
    // There is a single type to offer, at position 0; S_FALSE ends the enumeration.
    if (position != 0 || !m_owner->m_input.IsConnected()) return S_FALSE;
    *mt = m_owner->m_input.CurrentMediaType();
    return S_OK;
}

HRESULT CTransInPlaceFilter::COutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // Buffers as large as upstream's, so that a copied sample always fits.
    ALLOCATOR_PROPERTIES upstream;
    if (IMemAllocator* in = m_owner->m_input.NotifiedAllocator()) in->GetProperties(&upstream);
    // Upstream's figures are raised to a minimum: 1 buffer of 1024 bytes becomes a request for 2
    // of 4096.
    request->cBuffers = std::max<LONG>(upstream.cBuffers, 2);
    request->cbBuffer = std::max<LONG>(upstream.cbBuffer, 4096);
    request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual;
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    // The allocator may succeed yet grant smaller buffers than requested, which is refused here.
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}
