/*
 * Lends media samples from a fixed pool carved out of one memory block. Commit builds the pool,
 * GetBuffer takes a free sample and counts it as lent, and the sample's last Release hands it back
 * through ReturnSample, which wakes waiting callers. One mutex guards the free list, the lent
 * count and the committed flag. Properties must be set before the first Commit, and the memory
 * goes only once the pool is decommitted with nothing lent.
 */
#include "com/out_value.h"
#include "directshow/allocator.h"

HRESULT CMediaSample::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IMediaSample::iid) {
        *ppv = static_cast<IMediaSample*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CMediaSample::Release()
{
    // The count is kept in a local because ReturnSample may destroy this sample, when it is the
    // last one back to a decommitted pool.
    const ULONG n = --m_refs;
    if (n == 0) {
        // The allocator may die with the reference this sample held; keep it
        // until the sample is back in the pool.
        CComPtr<IMemAllocator> keep = std::move(m_keepOwner);
        m_owner->ReturnSample(this);
    }
    return n;
}

void CMediaSample::PrepareForLoan()
{
    m_length = 0;
    m_sync = true;
    m_time.set = false;
    m_mediaTime.set = false;
}

HRESULT CMediaSample::GetPointer(BYTE** buffer)
{
    return ReturnOut(buffer, m_buffer);
}

HRESULT CMediaSample::TimePair::Get(LONGLONG* startOut, LONGLONG* stopOut) const
{
    if (!set) return E_FAIL;
    if (startOut) *startOut = start;
    if (stopOut) *stopOut = stop;
    return S_OK;
}

// Without a stop the pair spans one unit: start 500 alone gives stop 501. A null start marks the
// pair unset, so Get then fails.
void CMediaSample::TimePair::Set(const LONGLONG* startIn, const LONGLONG* stopIn)
{
    set = startIn != nullptr;
    if (startIn) start = *startIn;
    stop = stopIn ? *stopIn : start + 1;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) { return m_time.Get(start, stop); }

HRESULT CMediaSample::SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* stop)
{
    m_time.Set(start, stop);
    return S_OK;
}

HRESULT CMediaSample::SetActualDataLength(LONG length)
{
    if (length < 0 || length > m_size) return E_INVALIDARG;
    m_length = length;
    return S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* stop) { return m_mediaTime.Get(start, stop); }

HRESULT CMediaSample::SetMediaTime(const LONGLONG* start, const LONGLONG* stop)
{
    m_mediaTime.Set(start, stop);
    return S_OK;
}

HRESULT CMemAllocator::SetProperties(const ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual)
{
    if (!request || !actual) return E_POINTER;
    std::lock_guard lock(m_mutex);
    // Lent samples still point into the current memory, so the layout stays fixed until they are
    // back, even after Decommit.
    if (m_committed || m_lent > 0) return VFW_E_WRONG_STATE;
    if (request->cBuffers <= 0 || request->cbBuffer <= 0) return E_INVALIDARG;
    m_props = *request;
    if (m_props.cbAlign <= 0) m_props.cbAlign = 1;
    m_props.cbPrefix = 0;
    m_propsSet = true;
    *actual = m_props;
    return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* props)
{
    std::lock_guard lock(m_mutex);
    return ReturnOut(props, m_props);
}

HRESULT CMemAllocator::Commit()
{
    std::lock_guard lock(m_mutex);
    if (!m_propsSet) return VFW_E_SIZENOTSET;
    if (m_committed) return S_OK;
    // Samples are still here when Commit follows a Decommit with some lent; that pool is reused,
    // as its properties cannot have changed meanwhile. Otherwise sample i starts at byte i x
    // cbBuffer: 3 buffers of 4096 start at 0, 4096 and 8192.
    if (m_samples.empty()) {
        const auto count = static_cast<std::size_t>(m_props.cBuffers);
        const auto size = static_cast<std::size_t>(m_props.cbBuffer);
        m_memory.assign(count * size, 0);
        for (std::size_t i = 0; i < count; ++i) {
            m_samples.push_back(std::make_unique<CMediaSample>(this, m_memory.data() + i * size, m_props.cbBuffer));
            m_free.push_back(m_samples.back().get());
        }
    }
    m_committed = true;
    return S_OK;
}

HRESULT CMemAllocator::Decommit()
{
    {
        std::lock_guard lock(m_mutex);
        m_committed = false;
        FreeIfIdleLocked();
    }
    m_returned.notify_all();
    return S_OK;
}

void CMemAllocator::FreeIfIdleLocked()
{
    if (m_committed || m_lent > 0) return;
    m_free.clear();
    m_samples.clear();
    m_memory.clear();
    m_memory.shrink_to_fit();
}

HRESULT CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD flags)
{
    if (!sample) return E_POINTER;
    *sample = nullptr;
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_committed) return VFW_E_NOT_COMMITTED;
        if (!m_free.empty()) break;
        if (flags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
        // The wait releases the mutex so that ReturnSample or Decommit can run. The loop then
        // tests again, since another caller may have taken the sample first.
        m_returned.wait(lock);
    }
    CMediaSample* s = m_free.back();
    m_free.pop_back();
    ++m_lent;
    s->PrepareForLoan();
    if (flags & AM_GBF_NOTASYNCPOINT) s->m_sync = false;
    s->m_keepOwner = this;
    s->AddRef();
    *sample = s;
    return S_OK;
}

void CMemAllocator::ReturnSample(CMediaSample* sample)
{
    {
        std::lock_guard lock(m_mutex);
        --m_lent;
        m_free.push_back(sample);
        FreeIfIdleLocked();
    }
    m_returned.notify_all();
}
