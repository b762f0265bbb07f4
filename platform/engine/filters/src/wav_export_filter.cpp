#include "wav_export_filter.h"

#include "win32/save_temp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "com/com.h"
#include "enginefilters/engine_filters.h"
#include "engine/sample_encoding.h"
#include "enginefilters/export_timing.h"
#include "win32/paths.h"
#include "win32/safe_save.h"
#include "win32/safearray.h"
#include "wav_header.h"

namespace sv::filters {

namespace {

constexpr std::uint64_t kWritebackBytes = 8u << 20;

std::atomic<double> g_lastSyncSeconds{0.0};
void NoteSyncSeconds(double seconds) { g_lastSyncSeconds.store(seconds, std::memory_order_relaxed); }
HRESULT ErrnoToHResult(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return STG_E_MEDIUMFULL;
    case EACCES:
    case EPERM:
    case EROFS: return E_ACCESSDENIED;
    case ENOENT:
    case ENOTDIR: return STG_E_FILENOTFOUND;
    default: return STG_E_WRITEFAULT;
    }
}

bool WriteAll(int fd, const void* data, std::size_t bytes, int& err)
{
    auto* p = static_cast<const std::uint8_t*>(data);
    while (bytes > 0) {
        ssize_t n = ::write(fd, p, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            return false;
        }
        p += n;
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

// The permission bits a newly created file gets from this process.
mode_t NewFileMode()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            unsigned long mask = std::strtoul(line.c_str() + 6, nullptr, 8);
            return static_cast<mode_t>(0666 & ~mask);
        }
    }
    return 0644;
}

std::string FolderOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string FileNameOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

CWavExportFilter::~CWavExportFilter() { DiscardTemp(); }

void CWavExportFilter::DiscardTemp()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

HRESULT CWavExportFilter::SupportsExtension(BSTR extension, VARIANT_BOOL* supported)
{
    if (!supported) return E_POINTER;
    std::string ext = BstrToUtf8(extension);
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    *supported = ext == "wav" || ext == "wave" ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CWavExportFilter::Open(BSTR path, IUnknown* source)
{
    if (!source) return E_POINTER;
    std::lock_guard lock(mutex_);
    if (opened_) {
        // One file after another (regions saved to files): an export that
        // has ended leaves the filter ready for the next, same settings.
        if (!this->Rearm()) return E_UNEXPECTED;
        DiscardTemp();
        opened_ = false;
    }
    // A link is saved through: its target is replaced, the link stays.
    const std::string target = ResolveSaveTarget(BstrToUtf8(path));
    if (target.empty() || target.back() == '/') return E_INVALIDARG;
    CComPtr<IAudioSource> audio;
    if (FAILED(source->QueryInterface(IID_IAudioSource, audio.AsVoidOut()))) return E_INVALIDARG;
    LONG rate = 0;
    SHORT channels = 0;
    HRESULT hr = audio->GetFormat(&rate, &channels);
    if (FAILED(hr)) return hr;
    if (rate <= 0 || channels <= 0) return E_INVALIDARG;

    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return E_ACCESSDENIED;
        if (::access(target.c_str(), W_OK) != 0) return E_ACCESSDENIED;
    }
    // A hidden name beside the target, so the rename stays on one file system.
    std::string prefix(1, '.');
    prefix.append(FileNameOf(target)).push_back('.');
    // Saves of ours that were killed half-way left theirs here: remove them.
    RemoveAbandonedSaveTempFiles(FolderOf(target));
    ExclusiveTempFile temp = CreateSaveTempFile(FolderOf(target), prefix);
    if (!temp) return ErrnoToHResult(errno);
    fd_ = temp.fd;
    tempPath_ = temp.path;
    target_ = target;
    source_ = audio;
    if (bits_ == 0) {
        bits_ = 16;
        if (auto data = audio.As<IAudioData>()) {
            SHORT b = 0;
            if (SUCCEEDED(data->GetBitsPerSample(&b)) && (b == 8 || b == 16 || b == 24 || b == 32)) bits_ = b;
        }
    }
    SetDescription("Saving " + target_);
    opened_ = true;
    return S_OK;
}

HRESULT CWavExportFilter::SetBitsPerSample(SHORT bits)
{
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    bits_ = bits;
    return S_OK;
}

HRESULT CWavExportFilter::GetFilterString(BSTR* description, BSTR* pattern)
{
    if (!description || !pattern) return E_POINTER;
    *description = SysAllocString("Wave Audio Files (*.wav)|*.wav|");
    *pattern = SysAllocString("*.wav");
    return S_OK;
}

HRESULT CWavExportFilter::HasSettings(BSTR, VARIANT_BOOL* has)
{
    if (!has) return E_POINTER;
    *has = VARIANT_FALSE;
    return S_OK;
}

HRESULT CWavExportFilter::ShowSettings(BSTR, void*) { return E_NOTIMPL; }

HRESULT CWavExportFilter::GetPriority(SHORT* priority)
{
    if (!priority) return E_POINTER;
    *priority = 100;
    return S_OK;
}

HRESULT CWavExportFilter::IsLossy(VARIANT_BOOL* lossy)
{
    if (!lossy) return E_POINTER;
    *lossy = VARIANT_FALSE;
    return S_OK;
}

HRESULT CWavExportFilter::SetMetaData(BSTR title, BSTR artist, BSTR album, BSTR year, BSTR genre)
{
    std::lock_guard lock(mutex_);
    tags_.title = BstrToUtf8(title);
    tags_.artist = BstrToUtf8(artist);
    tags_.album = BstrToUtf8(album);
    tags_.year = BstrToUtf8(year);
    tags_.genre = BstrToUtf8(genre);
    return S_OK;
}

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
    if (!unityNote || !pitchFraction) return E_POINTER;
    std::lock_guard lock(mutex_);
    *unityNote = unityNote_;
    *pitchFraction = pitchFraction_;
    return S_OK;
}

HRESULT CWavExportFilter::SetSamplerInfo(LONG unityNote, DWORD pitchFraction)
{
    if (unityNote < 0 || unityNote > 127) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    unityNote_ = unityNote;
    pitchFraction_ = pitchFraction;
    samplerSet_ = unityNote != 60 || pitchFraction != 0;
    return S_OK;
}

WavChunkInfo CWavExportFilter::CollectChunks()
{
    WavChunkInfo info;
    SHORT channels = 0;
    if (source_) source_->GetFormat(&info.sampleRateHz, &channels);
    {
        std::lock_guard lock(mutex_);
        info.tags = tags_;
        info.tempo = tempo_;
        info.sampler.present = samplerSet_;
        info.sampler.unityNote = unityNote_;
        info.sampler.pitchFraction = pitchFraction_;
    }
    for (const auto& anchor : markers_.Snapshot()) {
        CLSID type{};
        if (FAILED(anchor->GetTypeId(&type))) continue;
        LONGLONG pos = 0;
        anchor->GetPosition(&pos);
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

HRESULT CWavExportFilter::Run()
{
    HRESULT hr = Write();
    if (FAILED(hr) || IsAborting()) {
        DiscardTemp();
        if (SUCCEEDED(hr)) hr = E_ABORT;
        const char* text = EngineFilterErrorText(hr);
        SetDescription(std::string(text) + " (" + target_ + ")");
    }
    return hr;
}

HRESULT CWavExportFilter::Write()
{
    if (!opened_ || fd_ < 0) return E_UNEXPECTED;
    LONG rate = 0;
    SHORT channels = 0;
    HRESULT hr = source_->GetFormat(&rate, &channels);
    if (FAILED(hr)) return hr;
    if (rate <= 0 || channels <= 0) return E_INVALIDARG;
    LONGLONG length = 0;
    source_->GetLength(&length);

    const std::vector<std::uint8_t> header = BuildWavHeader(rate, channels, bits_, BuildWavMetaChunks(CollectChunks()));
    const std::uint64_t dataOffset = header.size();
    const std::uint64_t factOffset = WavFactCountOffset(header);
    int err = 0;
    if (!WriteAll(fd_, header.data(), header.size(), err)) return ErrnoToHResult(err);

    AUDIOREADER reader = 0;
    hr = source_->OpenReader(&reader);
    if (FAILED(hr)) return hr;
    struct ReaderGuard {
        IAudioSource* s;
        AUDIOREADER r;
        ~ReaderGuard() { s->CloseReader(r); }
    } readerGuard{source_.Get(), reader};

    // 256 Ki frames for stereo, fewer for many channels (about 2 MB): each
    // read of the source has a fixed cost that small blocks multiply.
    // A source shorter than that gets one block of its own length.
    ULONG blockFrames = std::max<ULONG>(1024, (ULONG{1} << 19) / static_cast<ULONG>(channels));
    if (length > 0 && length < static_cast<LONGLONG>(blockFrames))
        blockFrames = std::max<ULONG>(1024, static_cast<ULONG>(length));
    const ULONG fullElements = blockFrames * static_cast<ULONG>(channels);
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, fullElements);
    if (!block) return E_OUTOFMEMORY;
    struct BlockGuard {
        SAFEARRAY* a;
        ~BlockGuard() { SafeArrayDestroy(a); }
    } blockGuard{block};
    const std::size_t bytesPerSample = static_cast<std::size_t>(bits_ / 8);
    std::vector<std::uint8_t> bytes(fullElements * bytesPerSample);

    std::uint64_t dataBytes = 0;
    std::uint64_t flushedBytes = 0;
    LONGLONG done = 0;
    while (!IsAborting()) {
        if (SafeArrayGetTotalCount(block) != fullElements) {
            SAFEARRAYBOUND bound{fullElements, 0};
            hr = SafeArrayRedim(block, &bound);
            if (FAILED(hr)) return hr;
        }
        const HRESULT readHr = source_->Read(reader, block);
        if (FAILED(readHr)) return readHr;
        const std::size_t samples = static_cast<std::size_t>(SafeArrayGetTotalCount(block));
        const std::size_t frames = samples / static_cast<std::size_t>(channels);
        if (frames == 0) break;
        void* data = nullptr;
        hr = SafeArrayAccessData(block, &data);
        if (FAILED(hr)) return hr;
        const std::size_t used = frames * static_cast<std::size_t>(channels);
        // The storage's own rounding, vectorised: the same bytes as storing
        // the samples at this resolution would give.
        sv::engine::EncodeSamplesForFile(static_cast<const float*>(data), used, bits_, bytes.data());
        SafeArrayUnaccessData(block);
        if (!WriteAll(fd_, bytes.data(), used * bytesPerSample, err)) return ErrnoToHResult(err);
        dataBytes += used * bytesPerSample;
        // Start writing finished parts to disk while we go on, so that the
        // flush before the rename has little left to wait for.
        if (dataBytes - flushedBytes >= kWritebackBytes) {
            ::sync_file_range(fd_, static_cast<off_t>(dataOffset + flushedBytes),
                              static_cast<off_t>(dataBytes - flushedBytes), SYNC_FILE_RANGE_WRITE);
            flushedBytes = dataBytes;
        }
        done += static_cast<LONGLONG>(frames);
        if (length > 0) SetProgress(static_cast<float>(static_cast<double>(done) / static_cast<double>(length)));
        if (readHr == S_FALSE) break;
    }
    if (IsAborting()) return E_ABORT;

    if (dataBytes & 1) {
        const std::uint8_t pad = 0;
        if (!WriteAll(fd_, &pad, 1, err)) return ErrnoToHResult(err);
    }
    if (!FinishWavHeader(fd_, dataOffset, dataBytes, static_cast<std::uint64_t>(done), false, err, factOffset))
        return ErrnoToHResult(err);

    // Keep the old file's permissions; a new file gets what the user's umask allows.
    struct stat st {};
    const mode_t mode = ::stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
    ::fchmod(fd_, mode);
    // The new file must be on disk before it replaces the old one.
    const auto syncStart = std::chrono::steady_clock::now();
    const int synced = ::fdatasync(fd_);
    NoteSyncSeconds(std::chrono::duration<double>(std::chrono::steady_clock::now() - syncStart).count());
    if (synced != 0) return ErrnoToHResult(errno);
    if (::close(fd_) != 0) {
        fd_ = -1;
        return ErrnoToHResult(errno);
    }
    fd_ = -1;
    if (IsAborting()) return E_ABORT;
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0) return ErrnoToHResult(errno);
    tempPath_.clear();
    SetProgress(1.0f);
    return S_OK;
}

} // namespace sv::filters

double EngineFiltersLastSyncSeconds() { return sv::filters::g_lastSyncSeconds.load(std::memory_order_relaxed); }
