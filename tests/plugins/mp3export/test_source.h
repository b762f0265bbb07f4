/*
 * Computes interleaved float audio on demand, so code that reads an IAudioSource can be tested
 * without any audio file. OpenReader hands out a key with a position at frame 0, Seek and Read
 * move that position, and CloseReader drops it. The map of positions is shared by the readers and
 * guarded by one mutex. Read asks the generator for each sample at the reader's own position, so a
 * generator without state gives two readers the same samples at the same frame.
 */
#pragma once
// A small in-memory audio source with the engine's reading rules: readers
// are independent, Read fills the caller-sized block and shrinks it to the
// whole frames read. Samples come from a function of (frame, channel).
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include "com/unknown.h"
#include "engine/audio_stream.h"
#include "win32/safearray.h"

class CTestSource final : public CComObject<CTestSource, IAudioSource> {
public:
    using Generator = std::function<float(LONGLONG frame, int channel)>;
    // Called before each Read with the block index (0-based).
    using ReadHook = std::function<void(int block)>;

    CTestSource(LONG rate, SHORT channels, LONGLONG lengthFrames, Generator generator)
        : m_rate(rate), m_channels(channels), m_length(lengthFrames), m_generator(std::move(generator)) {}

    // The source delivers only this many frames, although it reports its length.
    void SetAvailableFrames(LONGLONG frames) { m_available = frames; }
    void SetReadHook(ReadHook hook) { m_hook = std::move(hook); }
    int OpenReaders() const { return m_openReaders.load(); }

    HRESULT Read(AUDIOREADER reader, SAFEARRAY* block) override
    {
        // The hook runs before the lock is taken, so it may itself call Seek or CloseReader
        // without a deadlock. The index runs across all readers, counts rejected calls too, and
        // advances only while a hook is set.
        if (m_hook) m_hook(m_reads++);
        std::lock_guard lock(m_lock);
        auto it = m_readers.find(reader);
        if (it == m_readers.end() || !block) return E_INVALIDARG;
        const LONGLONG limit = m_available >= 0 ? std::min(m_available, m_length) : m_length;
        const auto elements = static_cast<LONGLONG>(SafeArrayGetTotalCount(block));
        // Whole frames only: 7 elements in stereo give 7 / 2 = 3 frames, and the block shrinks to
        // 6 elements. A reader placed beyond the limit has a negative remainder, which becomes 0
        // frames, an empty block and S_FALSE.
        const LONGLONG frames = std::max<LONGLONG>(0, std::min(elements / m_channels, limit - it->second));
        float* data = nullptr;
        if (FAILED(SafeArrayAccessData(block, reinterpret_cast<void**>(&data)))) return E_FAIL;
        for (LONGLONG f = 0; f < frames; ++f)
            for (int c = 0; c < m_channels; ++c)
                data[f * m_channels + c] = m_generator(it->second + f, c);
        SafeArrayUnaccessData(block);
        const SAFEARRAYBOUND bound{static_cast<ULONG>(frames * m_channels), 0};
        // The data access has to end first, because a locked SAFEARRAY cannot be resized.
        SafeArrayRedim(block, &bound);
        it->second += frames;
        return frames > 0 ? S_OK : S_FALSE;
    }
    HRESULT Seek(AUDIOREADER reader, LONGLONG frame) override
    {
        std::lock_guard lock(m_lock);
        auto it = m_readers.find(reader);
        if (it == m_readers.end()) return E_INVALIDARG;
        it->second = frame;
        return S_OK;
    }
    HRESULT GetFormat(LONG* sampleRate, SHORT* channels) override
    {
        if (sampleRate) *sampleRate = m_rate;
        if (channels) *channels = m_channels;
        return S_OK;
    }
    HRESULT GetLength(LONGLONG* frames) override
    {
        *frames = m_length;
        return S_OK;
    }
    HRESULT OpenReader(AUDIOREADER* reader) override
    {
        std::lock_guard lock(m_lock);
        *reader = ++m_nextReader;
        m_readers[*reader] = 0;
        ++m_openReaders;
        return S_OK;
    }
    HRESULT CloseReader(AUDIOREADER reader) override
    {
        std::lock_guard lock(m_lock);
        if (!m_readers.erase(reader)) return E_INVALIDARG;
        --m_openReaders;
        return S_OK;
    }

private:
    LONG m_rate;
    SHORT m_channels;
    LONGLONG m_length;
    LONGLONG m_available = -1;
    Generator m_generator;
    ReadHook m_hook;
    std::atomic<int> m_reads{0};
    std::mutex m_lock;
    std::map<AUDIOREADER, LONGLONG> m_readers;
    AUDIOREADER m_nextReader = 0;
    std::atomic<int> m_openReaders{0};
};
