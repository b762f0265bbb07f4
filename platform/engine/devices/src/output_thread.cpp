// The playing thread of COutputDevice: takes blocks from the sink queue or
// reads them from the source, applies the gain, feeds the analyzers and hands
// them to the output, which paces it. The lock is never held while the
// source, an analyzer or the output is called.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "com/com.h"
#include "float_block.h"
#include "output_device.h"

namespace devices {
namespace {

// Blocks handed to the output: about 10 ms, so positions move smoothly and
// Stop acts quickly.
LONG ChunkFrames(LONG rate) { return std::max<LONG>(64, rate / 100); }

} // namespace

// The members are moved into locals first, so once the lock is dropped they already say that no
// reader is open. The source is closed and released unlocked, because both calls run the source's
// own code. The caller gets the lock back but must look at the state again, since it may have
// changed in between.
void COutputDevice::CloseThreadReader(std::unique_lock<std::mutex>& lock)
{
    CComPtr<IAudioSource> source = std::move(m_threadSource);
    const AUDIOREADER reader = std::exchange(m_threadReader, 0);
    m_threadReaderPosition = -1;
    if (!source) return;
    lock.unlock();
    if (reader) source->CloseReader(reader);
    source.Release();
    lock.lock();
}

// Called with the lock held. True means the chunk is filled and must be played; false means
// nothing was taken and ThreadMain has to look at the state again, also because ReadSource may
// have dropped the lock.
bool COutputDevice::TakeChunk(std::unique_lock<std::mutex>& lock, Chunk& chunk)
{
    if (m_mode == Mode::Source) return ReadSource(lock, chunk);

    const size_t channels = static_cast<size_t>(m_sinkChannels);
    const size_t queued = m_queue.size() / channels;
    if (queued == 0) {
        if (m_sinkEnded) {
            // The writer has ended and its last frame was taken. Going idle with m_drain set makes
            // ThreadMain close the output so that it plays out what it still holds.
            m_mode = Mode::Idle;
            m_drain = true;
            m_sinkEnded = false;
            m_cv.notify_all();
        } else {
            // Starved: let WaitUntilIdle look again (see BusyLocked), then
            // wait for a writer.
            m_cv.notify_all();
            m_cv.wait_for(lock, std::chrono::milliseconds(50));
        }
        return false;
    }
    // The queue holds interleaved samples, so counts are in frames and offsets in frames times
    // channels. With 1000 stereo frames queued at 44100 Hz this takes 441 frames, 882 floats, and
    // leaves 559 frames.
    const size_t count = std::min(queued, static_cast<size_t>(ChunkFrames(m_sinkRate)));
    chunk.frames.assign(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(count * channels));
    m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(count * channels));
    chunk.count = static_cast<LONG>(count);
    // m_played moves on only after the block was written, so this is the position of the block's
    // first frame.
    chunk.position = m_startPosition + m_played;
    chunk.session = m_session;
    m_cv.notify_all(); // room for a waiting writer
    return true;
}

// Works in two rounds: the first opens a reader for a new source and returns false, the later ones
// read a block each. The lock is dropped around the source's calls, so what comes back is used
// only if the state copied before still holds.
bool COutputDevice::ReadSource(std::unique_lock<std::mutex>& lock, Chunk& chunk)
{
    if (m_threadSource.Get() != m_source.Get()) {
        CloseThreadReader(lock);
        // Closing the old reader may have dropped the lock, so the mode and the source are read
        // afresh.
        if (m_mode != Mode::Source || !m_source) return false;
        CComPtr<IAudioSource> source = m_source;
        const std::uint64_t session = m_session;
        lock.unlock();
        AUDIOREADER reader = 0;
        const HRESULT hr = source->OpenReader(&reader);
        lock.lock();
        if (FAILED(hr)) {
            // If the session has changed, the failure belongs to a source no longer wanted and
            // must not stop what plays now.
            if (m_session == session) {
                m_status = "The audio to play cannot be read";
                StopLocked();
                m_cv.notify_all();
            }
            return false;
        }
        m_threadSource = source;
        m_threadReader = reader;
        // A new reader counts as standing at frame 0, so a start anywhere else leads to a Seek
        // before the first Read. If m_source was replaced during OpenReader, the comparison at the
        // top closes this reader in the next round.
        m_threadReaderPosition = 0;
        return false; // look at the state again
    }

    const LONGLONG position = m_sourcePosition;
    // The last block is cut at the range's end: position 882 of a range ending at 1000 gives 118
    // frames instead of 441. At or past the end the count is not positive, nothing is read and got
    // stays 0.
    const LONGLONG count = std::min<LONGLONG>(m_rangeEnd - position, ChunkFrames(m_sourceRate));
    const size_t channels = static_cast<size_t>(m_sourceChannels);
    const std::uint64_t session = m_session;
    CComPtr<IAudioSource> source = m_threadSource;
    const AUDIOREADER reader = m_threadReader;
    // Blocks that follow each other are read straight on; only a jump, such as a loop or a new
    // position, needs a Seek.
    const bool seek = m_threadReaderPosition != position;
    LONG got = 0;
    if (count > 0) {
        lock.unlock();
        if (seek) source->Seek(reader, position);
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(static_cast<size_t>(count) * channels));
        if (block) {
            source->Read(reader, block);
            CFloatBlock data(block);
            if (SUCCEEDED(data.Result())) {
                got = static_cast<LONG>(data.Count() / channels);
                chunk.frames.assign(data.Data(), data.Data() + static_cast<size_t>(got) * channels);
            }
        }
        // The CFloatBlock has already gone out of scope here, before the array it looks into is
        // destroyed.
        SafeArrayDestroy(block);
        lock.lock();
        // Noted even when the block is dropped just below. After a pause during the read,
        // m_sourcePosition still names the block's start, the two differ, and the next round seeks
        // back and reads the same frames again.
        m_threadReaderPosition = position + got;
    }
    if (m_session != session || m_sourcePosition != position || m_paused) return false; // changed meanwhile
    if (got == 0) {
        // At the range's end, or the audio became shorter than the range.
        if (m_loop && position != m_rangeStart) {
            // Only a position past the start jumps back. If nothing can be read at the start
            // itself, looping would spin forever, so playing ends instead.
            m_sourcePosition = m_rangeStart;
        } else {
            m_mode = Mode::Idle;
            m_drain = true;
            // The local source still holds a reference, so the object is not destroyed under the
            // lock; the reader is closed later by CloseThreadReader.
            m_source.Release();
            m_cv.notify_all();
        }
        return false;
    }
    chunk.count = got;
    chunk.position = position;
    chunk.session = session;
    return true;
}

// Runs without the lock on the caller's copy of the slots, and shares one block among all
// analyzers. The formats noted in the copy are carried back to m_analyzers by ThreadMain.
void COutputDevice::FeedAnalyzers(std::vector<AnalyzerSlot>& analyzers, const Chunk& chunk, LONG rate,
                                  SHORT channels)
{
    if (analyzers.empty()) return;
    SAFEARRAY* block = MakeFloatBlock(chunk.frames.data(), static_cast<ULONG>(chunk.frames.size()));
    if (!block) return;
    for (AnalyzerSlot& slot : analyzers) {
        // A new slot starts with rate 0 and 0 channels, so an analyzer is told the format before
        // its first block and afterwards only when it changes.
        if (slot.rate != rate || slot.channels != channels) {
            slot.analyzer->SetFormat(rate, channels);
            slot.rate = rate;
            slot.channels = channels;
        }
        slot.analyzer->Process(chunk.position, block);
    }
    SafeArrayDestroy(block);
}

// Each pass takes one step: close the output, close the reader, sleep, open an output, or play one
// block. Steps that drop the lock end the pass, so the next one decides on fresh state.
void COutputDevice::ThreadMain()
{
    CoInitialize();
    std::unique_ptr<COutputBackend> backend;
    LONG openRate = 0;
    SHORT openChannels = 0;
    std::uint64_t openGeneration = 0;

    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (m_mode == Mode::Idle || m_paused) {
            if (backend) {
                auto closing = std::move(backend);
                const bool drain = m_drain;
                lock.unlock();
                closing->Close(drain);
                closing.reset();
                lock.lock();
                continue;
            }
            // A pause closes the output but keeps the reader, so playing can resume from it; only
            // idle gives it up.
            if (m_mode == Mode::Idle && m_threadSource) {
                CloseThreadReader(lock);
                continue;
            }
            m_cv.notify_all();
            // No condition is needed here, since the loop tests everything again after each
            // wake-up, spurious ones included.
            m_cv.wait(lock);
            continue;
        }

        const LONG rate = Rate();
        const SHORT channels = Channels();
        if (!backend || openRate != rate || openChannels != channels || openGeneration != m_deviceGeneration) {
            auto old = std::move(backend);
            const auto& list = Devices();
            const DeviceEntry* entry = m_selected >= 0 && static_cast<size_t>(m_selected) < list.size()
                                           ? &list[static_cast<size_t>(m_selected)]
                                           : nullptr;
            // Copied because the lock is dropped before OpenOutput uses it; from then on entry
            // serves only as a test for null.
            const DeviceEntry chosen = entry ? *entry : DeviceEntry{};
            const LONG latency = LatencyMs();
            // Taken before unlocking. If the device changes while the output opens, openGeneration
            // stays behind and the next pass opens again.
            const std::uint64_t generation = m_deviceGeneration;
            lock.unlock();
            if (old) old->Close(false);
            old.reset();
            std::string reason;
            auto opened = OpenOutput(entry ? &chosen : nullptr, rate, channels, latency, &reason);
            lock.lock();
            backend = std::move(opened);
            openRate = rate;
            openChannels = channels;
            openGeneration = generation;
            // A reason already shown as the status is not printed again at each reopening.
            if (!reason.empty() && reason != m_status) {
                m_status = reason;
                std::fprintf(stderr, "Sonavelle: %s.\n", reason.c_str());
            }
            continue;
        }

        Chunk chunk;
        if (!TakeChunk(lock, chunk)) continue;
        // Marks the time in which the block has left the queue or source but is not yet counted as
        // played.
        m_chunkInFlight = true;
        const float gain = m_gain;
        // The copies hold references, so an analyzer removed meanwhile lives until this block is
        // done. Changes to the gain or the list act from the next block on.
        std::vector<AnalyzerSlot> analyzers = m_analyzers;
        lock.unlock();

        if (gain != 1.0f)
            for (float& x : chunk.frames) x *= gain;
        FeedAnalyzers(analyzers, chunk, rate, channels);
        const bool ok = backend->Write(chunk.frames.data(), chunk.count);

        lock.lock();
        // The list may have changed during the unlocked part, so slots are matched by analyzer and
        // not by index.
        for (const AnalyzerSlot& done : analyzers)
            for (AnalyzerSlot& slot : m_analyzers)
                if (slot.analyzer.Get() == done.analyzer.Get()) slot.rate = done.rate, slot.channels = done.channels;
        if (!ok) {
            // The card went away: the rest plays to the null output.
            m_status = "The playback device failed; playing to the null output instead";
            std::fprintf(stderr, "Sonavelle: %s.\n", m_status.c_str());
            m_selected = -1;
            // The new generation makes the next pass reopen, now without a device entry.
            ++m_deviceGeneration;
        }
        // A block from a replaced or stopped session must not move the new one's position. For a
        // source the position must also be unchanged, so that a jump made during the write is
        // kept.
        if (chunk.session == m_session) {
            if (m_mode == Mode::Sink) {
                m_played += chunk.count;
            } else if (m_mode == Mode::Source && m_sourcePosition == chunk.position) {
                m_sourcePosition += chunk.count;
                // A range of 0 to 1000 at 44100 Hz plays as 441, 441 and 118 frames; the third
                // brings the position to 1000 and ends or restarts the range here.
                if (m_sourcePosition >= m_rangeEnd) {
                    if (m_loop) {
                        m_sourcePosition = m_rangeStart;
                    } else {
                        m_sourcePosition = m_rangeEnd;
                        m_mode = Mode::Idle;
                        m_drain = true;
                        m_source.Release();
                    }
                }
            }
        }
        m_chunkInFlight = false;
        m_cv.notify_all();
    }
    if (backend) {
        lock.unlock();
        backend->Close(false);
        backend.reset();
        lock.lock();
    }
    // The reader has to go before CoUninitialize, while COM is still up on this thread, and the
    // call expects the lock held.
    CloseThreadReader(lock);
    lock.unlock();
    CoUninitialize();
}

} // namespace devices
