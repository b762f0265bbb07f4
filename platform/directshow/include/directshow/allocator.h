#pragma once
// The layer's allocator: a fixed pool of media samples in one memory block.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "com/unknown.h"
#include "directshow/interfaces.h"

class CMemAllocator;

// A sample of a CMemAllocator. While lent it holds a reference to its
// allocator; its last Release hands it back.
class CMediaSample final : public IMediaSample {
public:
    CMediaSample(CMemAllocator* owner, BYTE* buffer, LONG size) : m_owner(owner), m_buffer(buffer), m_size(size) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override;

    HRESULT GetPointer(BYTE** buffer) override;
    LONG GetSize() override { return m_size; }
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* stop) override;
    HRESULT IsSyncPoint() override { return m_sync ? S_OK : S_FALSE; }
    HRESULT SetSyncPoint(BOOL sync) override { m_sync = sync != FALSE; return S_OK; }
    LONG GetActualDataLength() override { return m_length; }
    HRESULT SetActualDataLength(LONG length) override;
    HRESULT GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
    HRESULT SetMediaTime(const LONGLONG* start, const LONGLONG* stop) override;

    CMemAllocator* Owner() const { return m_owner; }

private:
    friend class CMemAllocator;
    void PrepareForLoan();

    CMemAllocator* m_owner;
    BYTE* m_buffer;
    LONG m_size;
    std::atomic<ULONG> m_refs{0};
    LONG m_length = 0;
    bool m_sync = true;
    // A start and stop time of the sample (stream or media time), unset until
    // given: Get answers E_FAIL while unset; Set without a start unsets it,
    // without a stop takes start + 1.
    struct TimePair {
        bool set = false;
        LONGLONG start = 0, stop = 0;
        HRESULT Get(LONGLONG* startOut, LONGLONG* stopOut) const;
        void Set(const LONGLONG* startIn, const LONGLONG* stopIn);
    };
    TimePair m_time;      // REFERENCE_TIME
    TimePair m_mediaTime; // media time
    CComPtr<IMemAllocator> m_keepOwner; // set while lent
};

class CMemAllocator final : public CComObject<CMemAllocator, IMemAllocator> {
public:
    HRESULT SetProperties(const ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) override;
    HRESULT Commit() override;
    HRESULT Decommit() override;
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) override;

    // Called by a sample whose last reference went.
    void ReturnSample(CMediaSample* sample);

private:
    void FreeIfIdleLocked();

    std::mutex m_mutex;
    std::condition_variable m_returned;
    ALLOCATOR_PROPERTIES m_props;
    bool m_propsSet = false;
    bool m_committed = false;
    std::vector<BYTE> m_memory;
    std::vector<std::unique_ptr<CMediaSample>> m_samples;
    std::vector<CMediaSample*> m_free;
    int m_lent = 0;
};
