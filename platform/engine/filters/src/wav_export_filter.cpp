/*
 * Exports audio as a WAV file, with tags, tempo, sampler data and markers in chunks ahead of the
 * samples. The setters check and store their values under mutex_, and CollectChunks later copies
 * them and sorts the anchors into markers and loops. Write puts out the header with those chunks,
 * streams the source block by block at the chosen resolution, completes the header with the counts
 * really written, and commits the file last. A failure at one of these steps returns before the
 * commit.
 */
#include "wav_export_filter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "com/com.h"
#include "enginefilters/engine_filters.h"
#include "engine/sample_encoding.h"
#include "enginefilters/export_timing.h"
#include "export_file.h"
#include "wav_header.h"
#include "win32/fd_io.h"

namespace sv::filters {

namespace {

constexpr std::uint64_t kWritebackBytes = 8u << 20;

// Shared by all exports in the process; each commit overwrites it. Relaxed order is enough, as no
// other data depends on the number.
std::atomic<double> g_lastSyncSeconds{0.0};
void NoteSyncSeconds(double seconds) { g_lastSyncSeconds.store(seconds, std::memory_order_relaxed); }
// False with errno in err when the write fails.
bool WriteAll(int fd, const void* data, std::size_t bytes, int& err)
{
    if (WriteFully(fd, data, bytes)) return true;
    err = errno;
    return false;
}

} // namespace

CWavExportFilter::~CWavExportFilter() = default;

HRESULT CWavExportFilter::SupportsExtension(BSTR extension, VARIANT_BOOL* supported)
{
    if (!supported) return E_POINTER;
    const std::string ext = NormalizedExtension(extension);
    *supported = ext == "wav" || ext == "wave" ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Everything is checked before the lock is taken, so a refused call leaves the earlier values
// whole. The isfinite test is needed because NaN would pass tempo <= 0.
HRESULT CWavExportFilter::SetTempoInfo(SHORT key, SHORT meterBeats, SHORT meterUnit, LONG beats, float tempo)
{
    if (key != 0 && (key < 2 || key > 13)) return E_INVALIDARG;
    if (meterBeats < 1 || meterBeats > 255 || meterUnit < 1 || meterUnit > 255) return E_INVALIDARG;
    if (!std::isfinite(tempo) || tempo <= 0.0f || beats < 0) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    // The defaults of a document say nothing; they are not worth a chunk.
    tempo_.present = key != 0 || meterBeats != 4 || meterUnit != 4 || beats != 0 || tempo != 120.0f;
    tempo_.key = key;
    tempo_.meterBeats = meterBeats;
    tempo_.meterUnit = meterUnit;
    tempo_.beats = beats;
    tempo_.tempo = tempo;
    return S_OK;
}

HRESULT CWavExportFilter::GetSamplerInfo(LONG* unityNote, DWORD* pitchFraction)
{
    std::lock_guard lock(mutex_);
    return sampler_.CopyTo(unityNote, pitchFraction);
}

HRESULT CWavExportFilter::SetSamplerInfo(LONG unityNote, DWORD pitchFraction)
{
    std::lock_guard lock(mutex_);
    const HRESULT hr = sampler_.Set(unityNote, pitchFraction);
    // Setting the defaults again clears the flag, so the chunk is then written only if there are
    // loops. A refused call leaves the flag as it was.
    if (SUCCEEDED(hr)) samplerSet_ = !sampler_.IsDefault();
    return hr;
}

WavChunkInfo CWavExportFilter::CollectChunks()
{
    WavChunkInfo info;
    SHORT channels = 0;
    if (source_) source_->GetFormat(&info.sampleRateHz, &channels);
    {
        // The lock covers just the copying and is released before the calls into the anchors
        // below.
        std::lock_guard lock(mutex_);
        info.tags = tags_;
        info.tempo = tempo_;
        info.sampler.present = samplerSet_;
        info.sampler.unityNote = sampler_.unityNote;
        info.sampler.pitchFraction = sampler_.pitchFraction;
    }
    for (const auto& anchor : markers_.Snapshot()) {
        CLSID type{};
        if (FAILED(anchor->GetTypeId(&type))) continue;
        LONGLONG pos = 0;
        anchor->GetPosition(&pos);
        // Loops go into the sampler chunk instead of the cue list, so their names are not written.
        // One loop makes the chunk present even when no sampler data was set.
        if (type == CLSID_LoopAnchor) {
            WavLoop loop;
            loop.start = pos;
            if (auto region = anchor.As<IRegionAnchor>()) region->GetLength(&loop.length);
            if (auto l = anchor.As<ILoopAnchor>()) {
                LONG count = 0;
                l->GetLoopCount(&count);
                loop.count = count;
                LONG type = kLoopForward;
                l->GetLoopType(&type);
                loop.type = type;
            }
            info.sampler.loops.push_back(loop);
            info.sampler.present = true;
            continue;
        }
        WavMarker m;
        m.position = pos;
        CComBSTR name;
        if (SUCCEEDED(anchor->GetName(&name))) m.name = name.ToUtf8();
        if (type == CLSID_RegionAnchor) {
            m.isRegion = true;
            if (auto region = anchor.As<IRegionAnchor>()) region->GetLength(&m.length);
            // A region without length is written as the label it has become.
            m.isRegion = m.length > 0;
        }
        info.markers.push_back(std::move(m));
    }
    return info;
}

HRESULT CWavExportFilter::Write()
{
    LONG rate = 0;
    SHORT channels = 0;
    LONGLONG length = 0;
    HRESULT hr = SourceFormat(rate, channels, length);
    if (FAILED(hr)) return hr;
    const int fd = file_.Fd();

    // The descriptive chunks stand before the samples, so they are fixed here: a marker or tag
    // changed during the export no longer reaches this file. The header's size is also where the
    // samples start.
    const std::vector<std::uint8_t> header = BuildWavHeader(rate, channels, bits_, BuildWavMetaChunks(CollectChunks()));
    const std::uint64_t dataOffset = header.size();
    const std::uint64_t factOffset = WavFactCountOffset(header);
    int err = 0;
    if (!WriteAll(fd, header.data(), header.size(), err)) return ExportErrnoToHResult(err);

    const std::size_t bytesPerSample = static_cast<std::size_t>(bits_ / 8);
    std::vector<std::uint8_t> bytes;
    std::uint64_t dataBytes = 0;
    std::uint64_t flushedBytes = 0;
    LONGLONG done = 0;
    // 256 Ki frames for stereo, fewer for many channels (about 2 MB): each
    // read of the source has a fixed cost that small blocks multiply.
    hr = ReadExportSource(
        source_.Get(), channels, ULONG{1} << 19, length, [this] { return IsAborting(); },
        [this](float part) { SetProgress(part); },
        [&](const float* samples, std::size_t frames) -> HRESULT {
            const std::size_t used = frames * static_cast<std::size_t>(channels);
            // The buffer only grows, so a short last block reuses it; the write below therefore
            // goes by used, not by bytes.size().
            bytes.resize(std::max(bytes.size(), used * bytesPerSample));
            // The storage's own rounding, vectorised: the same bytes as
            // storing the samples at this resolution would give.
            sv::engine::EncodeSamplesForFile(samples, used, bits_, bytes.data());
            if (!WriteAll(fd, bytes.data(), used * bytesPerSample, err)) return ExportErrnoToHResult(err);
            dataBytes += used * bytesPerSample;
            // Start writing finished parts to disk while we go on, so that
            // the flush before the rename has little left to wait for.
            if (dataBytes - flushedBytes >= kWritebackBytes) {
                ::sync_file_range(fd, static_cast<off_t>(dataOffset + flushedBytes),
                                  static_cast<off_t>(dataBytes - flushedBytes), SYNC_FILE_RANGE_WRITE);
                // Moves on whatever sync_file_range returned: it only gives the flush a head
                // start, and a part it missed is left to the commit.
                flushedBytes = dataBytes;
            }
            done += static_cast<LONGLONG>(frames);
            return S_OK;
        });
    if (FAILED(hr)) return hr;

    // The pad byte keeps the chunk even but is not counted: 3 mono frames of 24 bits make 9 bytes,
    // and dataBytes stays 9 with 10 written.
    if (dataBytes & 1) {
        const std::uint8_t pad = 0;
        if (!WriteAll(fd, &pad, 1, err)) return ExportErrnoToHResult(err);
    }
    // Uses the bytes and frames counted while streaming, not the length the source announced at
    // the start.
    if (!FinishWavHeader(fd, dataOffset, dataBytes, static_cast<std::uint64_t>(done), false, err, factOffset))
        return ExportErrnoToHResult(err);

    double syncSeconds = 0.0;
    hr = file_.Commit([this] { return IsAborting(); }, &syncSeconds);
    // Noted before the result is checked, so a failed or cancelled commit also updates the figure.
    NoteSyncSeconds(syncSeconds);
    if (FAILED(hr)) return hr;
    SetProgress(1.0f);
    return S_OK;
}

} // namespace sv::filters

// Gives 0 until a first export has reached its commit.
double EngineFiltersLastSyncSeconds() { return sv::filters::g_lastSyncSeconds.load(std::memory_order_relaxed); }
