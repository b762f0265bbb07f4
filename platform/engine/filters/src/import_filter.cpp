#include "import_filter.h"

#include "com/out_value.h"
#include "engine/audio_sink_buffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "aiff_chunks.h"
#include "chunk_layout.h"
#include "decoder_verdicts.h"
#include "com/com.h"
#include "enginefilters/engine_filters.h"
#include "win32/safearray.h"
#include "win32/whole_file.h"

namespace sv::filters {

namespace {

// Frames per block: 256 Ki for stereo, fewer for many channels, so a block
// stays near 2 MB. Large blocks matter: each sink write has a fixed cost in
// the storage that small blocks multiply.
sf_count_t BlockFramesFor(int channels) { return std::max<sf_count_t>(1024, (sf_count_t{1} << 19) / std::max(channels, 1)); }

std::string FileNameOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

sf_count_t WindowLength(void* user) { return static_cast<FileWindow*>(user)->length; }
sf_count_t WindowSeek(sf_count_t offset, int whence, void* user)
{
    auto* w = static_cast<FileWindow*>(user);
    sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? w->pos + offset : w->length + offset;
    if (to < 0) return -1;
    w->pos = to;
    return to;
}
sf_count_t WindowRead(void* ptr, sf_count_t count, void* user)
{
    auto* w = static_cast<FileWindow*>(user);
    if (count <= 0 || w->pos >= w->length) return 0;
    const sf_count_t n = std::min(count, w->length - w->pos);
    const ssize_t got = ::pread(w->fd, ptr, static_cast<std::size_t>(n), static_cast<off_t>(w->base + w->pos));
    if (got <= 0) return 0;
    w->pos += got;
    return got;
}
sf_count_t WindowWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t WindowTell(void* user) { return static_cast<FileWindow*>(user)->pos; }

SF_VIRTUAL_IO WindowIo() { return SF_VIRTUAL_IO{&WindowLength, &WindowSeek, &WindowRead, &WindowWrite, &WindowTell}; }

// Bytes of one frame for sample codings that can be read headerless, 0 for others.
int RawFrameBytes(int formatCode, int channels)
{
    switch (formatCode & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return channels;
    case SF_FORMAT_PCM_16: return 2 * channels;
    case SF_FORMAT_PCM_24: return 3 * channels;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4 * channels;
    case SF_FORMAT_DOUBLE: return 8 * channels;
    default: return 0;
    }
}

// The wrapped-size case of WalkChunkLayout: the header is read from the
// file cut after the data it declares; the samples as headerless data from
// the data chunk's start to the last whole frame of the file.
SNDFILE* OpenWrappedWav(const std::string& path, const ChunkLayout& layout, std::uint64_t fileSize, SF_INFO& info,
                        std::unique_ptr<FileWindow>& window, LONGLONG& headerFrames)
{
    auto head = std::make_unique<FileWindow>(path);
    if (head->fd < 0) return nullptr;
    head->length = static_cast<sf_count_t>(layout.dataOffset + layout.declaredDataBytes);
    SF_VIRTUAL_IO io = WindowIo();
    SNDFILE* probe = sf_open_virtual(&io, SFM_READ, &info, head.get());
    if (!probe) return nullptr;
    sf_close(probe);
    const int frameBytes = RawFrameBytes(info.format, info.channels);
    if (frameBytes <= 0 || info.samplerate <= 0) return nullptr;
    auto body = std::make_unique<FileWindow>(path);
    if (body->fd < 0) return nullptr;
    const std::uint64_t wholeFrames = (fileSize - layout.dataOffset) / static_cast<std::uint64_t>(frameBytes);
    body->base = static_cast<sf_count_t>(layout.dataOffset);
    body->length = static_cast<sf_count_t>(wholeFrames * static_cast<std::uint64_t>(frameBytes));
    SF_INFO raw{};
    raw.samplerate = info.samplerate;
    raw.channels = info.channels;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    raw.format = SF_FORMAT_RAW | sub | (sub == SF_FORMAT_PCM_U8 ? 0 : SF_ENDIAN_LITTLE);
    SNDFILE* f = sf_open_virtual(&io, SFM_READ, &raw, body.get());
    if (!f) return nullptr;
    headerFrames = info.frames;
    info.frames = raw.frames; // the header's family and coding, the file's length
    window = std::move(body);
    return f;
}

} // namespace

FileWindow::FileWindow(const std::string& path)
{
    std::string why;
    fd = OpenRegularFileForReading(path, why);
}
FileWindow::~FileWindow()
{
    if (fd >= 0) ::close(fd);
}

// Opens a file for decoding; null when it cannot be read as audio. A file
// of RIFF or AIFF shape is walked first and refused when its chunks cannot
// be followed. `headerFrames` is set when the file holds more frames than
// its header says (and they are all read).
SNDFILE* OpenDecoder(const std::string& path, SF_INFO& info, std::unique_ptr<FileWindow>& window,
                     LONGLONG& headerFrames)
{
    info = SF_INFO{};
    headerFrames = -1;
    FileSource source(path);
    if (!source.IsOpen()) return nullptr; // missing, unreadable, or not a regular file (a pipe would block)
    const ChunkLayout layout = WalkChunkLayout(source);
    if (layout.kind == ChunkLayout::Kind::Damaged) return nullptr;
    if (layout.wrappedDataSize) return OpenWrappedWav(path, layout, source.Size(), info, window, headerFrames);
    // Opened again the same way: the name may have become a FIFO since.
    std::string why;
    const int fd = OpenRegularFileForReading(path, why);
    if (fd < 0) return nullptr;
    return sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
}

} // namespace sv::filters

bool DecoderMayOpen(const std::string& path)
{
    sv::filters::FileSource source(path);
    return source.IsOpen() && sv::filters::WalkChunkLayout(source).kind != sv::filters::ChunkLayout::Kind::Damaged;
}

namespace sv::filters {

namespace {

// What a decoder open gives, handed from the worker that ran it.
struct DecoderOpen {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    std::unique_ptr<FileWindow> window;
    LONGLONG headerFrames = -1;
};

// The decoding library's open runs on a worker of its own; the caller (the
// editor probes files on its UI thread) waits at most kDecoderOpenDeadline.
// A file the library never finishes with counts as unreadable; the worker
// is left to itself and closes what it opened if it ever returns.
constexpr auto kDecoderOpenDeadline = std::chrono::seconds(15);

// `noThread` (when given) tells a failure to start the worker, which says
// nothing about the file.
bool OpenDecoderWithin(const std::string& path, DecoderOpen& out, bool* noThread = nullptr)
{
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
        DecoderOpen result;
    };
    auto shared = std::make_shared<Shared>();
    try {
        std::thread([shared, path] {
            DecoderOpen r;
            r.file = OpenDecoder(path, r.info, r.window, r.headerFrames);
            std::lock_guard lock(shared->mutex);
            if (shared->abandoned) {
                if (r.file) sf_close(r.file);
                return;
            }
            shared->result = std::move(r);
            shared->finished = true;
            shared->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        if (noThread) *noThread = true;
        return false; // no thread to be had
    }
    std::unique_lock lock(shared->mutex);
    if (!shared->done.wait_for(lock, kDecoderOpenDeadline, [&] { return shared->finished; })) {
        shared->abandoned = true;
        return false;
    }
    out = std::move(shared->result);
    return out.file != nullptr;
}

} // namespace

namespace {

HRESULT PutText(BSTR* out, const std::string& text)
{
    if (!out) return S_OK;
    *out = SysAllocString(text);
    return S_OK;
}

std::string SndTag(SNDFILE* file, int which)
{
    const char* s = sf_get_string(file, which);
    return s ? DecodeChunkText(reinterpret_cast<const std::uint8_t*>(s), std::char_traits<char>::length(s))
             : std::string();
}

} // namespace

CImportFilter::~CImportFilter()
{
    if (file_) sf_close(file_);
}

HRESULT CImportFilter::CanOpen(BSTR path)
{
    const std::string p = BstrToUtf8(path);
    if (p.empty()) return S_FALSE;
    // Every filter is asked in turn: the first one opens the file, the
    // others read the verdict it left.
    const std::optional<DecoderVerdict> v = JudgeDecoderOpen(p, [&p]() -> std::optional<DecoderVerdict> {
        DecoderOpen d;
        bool noThread = false;
        if (!OpenDecoderWithin(p, d, &noThread)) {
            if (noThread) return std::nullopt;
            return DecoderVerdict{};
        }
        const DecoderVerdict verdict{true, d.info.format, d.info.channels, d.info.samplerate};
        sf_close(d.file);
        return verdict;
    });
    const bool match = v && v->opened && FamilyMatches(family_, v->format) && v->channels > 0 && v->sampleRate > 0;
    return match ? S_OK : S_FALSE;
}

HRESULT CImportFilter::Open(BSTR path, IUnknown* sink)
{
    std::lock_guard lock(mutex_);
    if (opened_) return E_UNEXPECTED;
    const std::string p = BstrToUtf8(path);
    if (p.empty()) return E_INVALIDARG;
    CComPtr<IAudioSink> audioSink;
    if (sink) {
        HRESULT hr = sink->QueryInterface(IID_IAudioSink, audioSink.AsVoidOut());
        if (FAILED(hr)) return E_INVALIDARG;
    }
    {
        FileSource probe(p);
        if (!probe.IsOpen()) return STG_E_FILENOTFOUND;
    }
    DecoderOpen d;
    if (!OpenDecoderWithin(p, d)) return ENGINE_E_BADFILE;
    SNDFILE* f = d.file;
    const SF_INFO info = d.info;
    std::unique_ptr<FileWindow> window = std::move(d.window);
    const LONGLONG headerFrames = d.headerFrames;
    if (!FamilyMatches(family_, info.format) || info.channels <= 0 || info.samplerate <= 0 || info.frames < 0) {
        sf_close(f);
        return ENGINE_E_BADFILE;
    }
    file_ = f;
    window_ = std::move(window);
    if (headerFrames >= 0 && headerFrames < info.frames) {
        notice_ = "The header of " + FileNameOf(p) + " gives its length as " + std::to_string(headerFrames) +
                  " frames (its sizes wrapped past 4 GiB); all " + std::to_string(info.frames) +
                  " frames in the file were read.";
    }
    info_ = info;
    path_ = p;
    sink_ = audioSink;
    bits_ = BitsOfFormat(info.format);
    if (family_ == FilterFamily::Wav) {
        HRESULT hr = LoadWavChunks();
        if (FAILED(hr)) {
            sf_close(file_);
            file_ = nullptr;
            return hr;
        }
    } else {
        tags_.title = SndTag(file_, SF_STR_TITLE);
        tags_.artist = SndTag(file_, SF_STR_ARTIST);
        tags_.album = SndTag(file_, SF_STR_ALBUM);
        tags_.year = SndTag(file_, SF_STR_DATE);
        tags_.genre = SndTag(file_, SF_STR_GENRE);
        HRESULT hr = family_ == FilterFamily::Aiff ? LoadAiffChunks() : S_OK;
        if (FAILED(hr)) {
            sf_close(file_);
            file_ = nullptr;
            return hr;
        }
    }
    // Integer PCM is read as integers and scaled with the engine's own steps
    // (see ReadFrames); everything else (float, companded, lossy) as floats.
    const int sub = info_.format & SF_FORMAT_SUBMASK;
    // A file shorter than a block gets one block of its own length: a batch
    // of short files then does not zero and fault in 2 MB per file.
    blockFrames_ = BlockFramesFor(info_.channels);
    if (info_.frames > 0) blockFrames_ = std::min(blockFrames_, std::max<sf_count_t>(info_.frames, 1024));
    const auto bufferSize = static_cast<std::size_t>(blockFrames_ * info_.channels);
    if (sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_16)
        shortBuffer_.resize(bufferSize);
    else if (sub == SF_FORMAT_PCM_24)
        intBuffer_.resize(bufferSize);
    SetDescription("Opening " + FileNameOf(path_));
    opened_ = true;
    return S_OK;
}

HRESULT CImportFilter::LoadWavChunks()
{
    FileSource source(path_);
    WavChunkInfo chunks;
    if (!source.IsOpen() || !ParseWavChunks(source, chunks)) {
        // Wave64 and other containers of the family carry none of our chunks.
        return S_OK;
    }
    tags_ = chunks.tags;
    tempo_ = chunks.tempo;
    BoundMarkersToLength(chunks, info_.frames);
    if (chunks.sampler.present) {
        sampler_.unityNote = chunks.sampler.unityNote;
        sampler_.pitchFraction = chunks.sampler.pitchFraction;
    }
    return AddMarkers(chunks);
}

HRESULT CImportFilter::LoadAiffChunks()
{
    FileSource source(path_);
    WavChunkInfo chunks;
    if (!source.IsOpen() || !ParseAiffChunks(source, chunks)) return S_OK;
    BoundMarkersToLength(chunks, info_.frames);
    if (chunks.sampler.present) {
        sampler_.unityNote = chunks.sampler.unityNote;
        sampler_.pitchFraction = chunks.sampler.pitchFraction;
    }
    return AddMarkers(chunks);
}

HRESULT CImportFilter::AddMarkers(const WavChunkInfo& chunks)
{
    for (const WavMarker& m : chunks.markers) {
        CComPtr<IBaseAnchor> anchor;
        HRESULT hr = CoCreateInstance(m.isRegion ? CLSID_RegionAnchor : CLSID_LabelAnchor, nullptr, CLSCTX_ALL,
                                      IID_IBaseAnchor, anchor.AsVoidOut());
        if (FAILED(hr)) return hr;
        anchor->SetPosition(m.position);
        CComBSTR name(m.name);
        anchor->SetName(name);
        if (m.isRegion) {
            if (auto region = anchor.As<IRegionAnchor>()) region->SetLength(m.length);
        }
        markers_.Add(anchor, 0);
    }
    for (const WavLoop& l : chunks.sampler.loops) {
        CComPtr<ILoopAnchor> loop;
        HRESULT hr = CoCreateInstance(CLSID_LoopAnchor, nullptr, CLSCTX_ALL, IID_ILoopAnchor, loop.AsVoidOut());
        if (FAILED(hr)) return hr;
        loop->SetPosition(l.start);
        loop->SetLength(l.length);
        loop->SetLoopCount(l.count);
        loop->SetLoopType(l.type);
        markers_.Add(loop, 0);
    }
    return S_OK;
}

HRESULT CImportFilter::GetNotice(BSTR* text)
{
    if (!text) return E_POINTER;
    std::lock_guard lock(mutex_);
    *text = SysAllocString(notice_);
    return notice_.empty() ? S_FALSE : S_OK;
}

HRESULT CImportFilter::GetFilterInfo(BSTR* description, BSTR* patterns)
{
    if (!description || !patterns) return E_POINTER;
    const FamilyInfo& fi = InfoOf(family_);
    *description = SysAllocString(fi.description);
    *patterns = SysAllocString(fi.patterns);
    return S_OK;
}

HRESULT CImportFilter::GetPriority(SHORT* priority)
{
    return ReturnOut(priority, InfoOf(family_).priority);
}

HRESULT CImportFilter::GetLength(LONGLONG* frames)
{
    if (!frames) return E_POINTER;
    std::lock_guard lock(mutex_);
    if (!opened_) return E_UNEXPECTED;
    *frames = info_.frames;
    return S_OK;
}

HRESULT CImportFilter::GetFormat(LONG* sampleRate, SHORT* channels, SHORT* bitsPerSample)
{
    std::lock_guard lock(mutex_);
    if (!opened_) return E_UNEXPECTED;
    if (sampleRate) *sampleRate = info_.samplerate;
    if (channels) *channels = static_cast<SHORT>(std::min(info_.channels, 32767));
    if (bitsPerSample) *bitsPerSample = bits_;
    return S_OK;
}

HRESULT CImportFilter::GetMetaData(BSTR* title, BSTR* artist, BSTR* album, BSTR* year, BSTR* genre)
{
    std::lock_guard lock(mutex_);
    if (!opened_) return E_UNEXPECTED;
    PutText(title, tags_.title);
    PutText(artist, tags_.artist);
    PutText(album, tags_.album);
    PutText(year, tags_.year);
    PutText(genre, tags_.genre);
    return S_OK;
}

HRESULT CImportFilter::HasTempoInfo(VARIANT_BOOL* has)
{
    std::lock_guard lock(mutex_);
    return ReturnOut(has, tempo_.present ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CImportFilter::GetTempoInfo(SHORT* key, SHORT* meterBeats, SHORT* meterUnit, LONG* beats, float* tempo)
{
    std::lock_guard lock(mutex_);
    if (key) *key = tempo_.key;
    if (meterBeats) *meterBeats = tempo_.meterBeats;
    if (meterUnit) *meterUnit = tempo_.meterUnit;
    if (beats) *beats = tempo_.beats;
    if (tempo) *tempo = tempo_.tempo;
    return tempo_.present ? S_OK : S_FALSE;
}

HRESULT CImportFilter::GetSamplerInfo(LONG* unityNote, DWORD* pitchFraction)
{
    std::lock_guard lock(mutex_);
    return sampler_.CopyTo(unityNote, pitchFraction);
}

HRESULT CImportFilter::SetSamplerInfo(LONG unityNote, DWORD pitchFraction)
{
    std::lock_guard lock(mutex_);
    return sampler_.Set(unityNote, pitchFraction);
}

sf_count_t CImportFilter::ReadFrames(float* dst, sf_count_t frames)
{
    const std::size_t ch = static_cast<std::size_t>(info_.channels);
    if (shortBuffer_.empty() && intBuffer_.empty()) return sf_readf_float(file_, dst, frames);
    // Integer files are read as integers and scaled by the engine's own steps
    // (1/127, 1/32767, 1/8388607), so that storing them at the file's
    // resolution gives back exactly the file's samples.
    if (!shortBuffer_.empty()) {
        // 8 and 16 bits come as 16-bit integers: half the memory traffic.
        short* shorts = shortBuffer_.data();
        sf_count_t n = sf_readf_short(file_, shorts, frames);
        if (n <= 0) return n;
        const std::size_t count = static_cast<std::size_t>(n) * ch;
        if (bits_ == 8) {
            for (std::size_t i = 0; i < count; ++i) dst[i] = static_cast<float>(shorts[i] >> 8) * (1.0f / 127.0f);
        } else {
            for (std::size_t i = 0; i < count; ++i) dst[i] = static_cast<float>(shorts[i]) * (1.0f / 32767.0f);
        }
        return n;
    }
    sf_count_t n = sf_readf_int(file_, intBuffer_.data(), frames);
    if (n <= 0) return n;
    const std::size_t count = static_cast<std::size_t>(n) * ch;
    const std::int32_t* src = intBuffer_.data();
    for (std::size_t i = 0; i < count; ++i) dst[i] = static_cast<float>(static_cast<double>(src[i] >> 8) / 8388607.0);
    return n;
}

HRESULT CImportFilter::Fail(HRESULT hr)
{
    // Leave the sink with no content rather than with part of the file.
    if (sink_) {
        sink_->Begin();
        sink_->End();
    }
    const char* text = EngineFilterErrorText(hr);
    SetDescription(std::string(text && *text ? text : "The file could not be read.") + " (" + FileNameOf(path_) + ")");
    return hr;
}

HRESULT CImportFilter::FailStoring(HRESULT hr)
{
    // The sink keeps the decoded audio in the temporary folder: a failure
    // there is no fault of the file, and the user is told what to free.
    if (hr == STG_E_MEDIUMFULL || hr == STG_E_WRITEFAULT) {
        Fail(hr);
        SetDescription(std::string(hr == STG_E_MEDIUMFULL
                                       ? "The temporary folder is full; free some space there or choose another one."
                                       : "The audio could not be stored in the temporary folder.") +
                       " (" + FileNameOf(path_) + ")");
        return hr;
    }
    return Fail(hr);
}

HRESULT CImportFilter::Run()
{
    if (!opened_) return E_UNEXPECTED;
    if (!sink_) return S_OK;
    const SHORT channels = static_cast<SHORT>(std::min(info_.channels, 32767));
    HRESULT hr = sink_->SetFormat(info_.samplerate, channels);
    if (FAILED(hr)) return Fail(hr);
    hr = sink_->Begin();
    if (FAILED(hr)) return Fail(hr);

    const sf_count_t blockFrames = blockFrames_;
    const ULONG fullElements = static_cast<ULONG>(blockFrames * channels);
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, fullElements);
    if (!block) return Fail(E_OUTOFMEMORY);
    struct BlockGuard {
        SAFEARRAY* a;
        ~BlockGuard() { SafeArrayDestroy(a); }
    } guard{block};

    const LONGLONG expected = info_.frames;
    LONGLONG done = 0;
    // A sink that lends its own memory gets the frames decoded straight into
    // it, without a block in between.
    CComPtr<IAudioSinkBuffer> lender;
    sink_->QueryInterface(IID_IAudioSinkBuffer, lender.AsVoidOut());
    while (lender && !IsAborting()) {
        float* at = nullptr;
        LONGLONG room = 0;
        hr = lender->LendBuffer(blockFrames, &at, &room);
        if (hr == E_NOTIMPL && done == 0) {
            lender = nullptr; // the sink wants blocks after all
            break;
        }
        if (FAILED(hr)) return FailStoring(hr);
        const sf_count_t n = ReadFrames(at, room);
        hr = lender->CommitBuffer(std::max<sf_count_t>(n, 0));
        if (n < 0) return Fail(ENGINE_E_BADFILE);
        if (FAILED(hr)) return FailStoring(hr);
        done += n;
        if (expected > 0) SetProgress(static_cast<float>(static_cast<double>(done) / static_cast<double>(expected)));
        if (n < room) break;
    }
    while (!lender && !IsAborting()) {
        void* data = nullptr;
        hr = SafeArrayAccessData(block, &data);
        if (FAILED(hr)) return Fail(hr);
        sf_count_t n = ReadFrames(static_cast<float*>(data), blockFrames);
        SafeArrayUnaccessData(block);
        if (n < 0) return Fail(ENGINE_E_BADFILE);
        if (n == 0) break;
        if (n < blockFrames) {
            SAFEARRAYBOUND bound{static_cast<ULONG>(n * channels), 0};
            hr = SafeArrayRedim(block, &bound);
            if (FAILED(hr)) return Fail(hr);
        }
        hr = sink_->Write(block);
        if (FAILED(hr)) return FailStoring(hr);
        done += n;
        if (expected > 0) SetProgress(static_cast<float>(static_cast<double>(done) / static_cast<double>(expected)));
        if (n < blockFrames) break;
    }
    if (IsAborting()) return Fail(E_ABORT);
    // The decoder stops early both at a damaged spot and at the real end of
    // a file whose header promised more; only the former is an error.
    if (sf_error(file_) != SF_ERR_NO_ERROR && done < expected) return Fail(ENGINE_E_BADFILE);
    hr = sink_->End();
    if (FAILED(hr)) return FailStoring(hr);
    SetProgress(1.0f);
    return S_OK;
}

} // namespace sv::filters
