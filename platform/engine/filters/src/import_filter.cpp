#include "import_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "aiff_chunks.h"
#include "com/com.h"
#include "enginefilters/engine_filters.h"
#include "win32/safearray.h"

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

// Opens a file for decoding; null when it cannot be read as audio.
SNDFILE* OpenDecoder(const std::string& path, SF_INFO& info)
{
    info = SF_INFO{};
    return sf_open(path.c_str(), SFM_READ, &info);
}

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
    SF_INFO info;
    SNDFILE* f = OpenDecoder(p, info);
    if (!f) return S_FALSE;
    const bool match = FamilyMatches(family_, info.format) && info.channels > 0 && info.samplerate > 0;
    sf_close(f);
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
    SF_INFO info;
    SNDFILE* f = OpenDecoder(p, info);
    if (!f) return ENGINE_E_BADFILE;
    if (!FamilyMatches(family_, info.format) || info.channels <= 0 || info.samplerate <= 0 || info.frames < 0) {
        sf_close(f);
        return ENGINE_E_BADFILE;
    }
    file_ = f;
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
    const auto bufferSize = static_cast<std::size_t>(BlockFramesFor(info_.channels) * info_.channels);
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
    if (chunks.sampler.present) {
        unityNote_ = chunks.sampler.unityNote;
        pitchFraction_ = chunks.sampler.pitchFraction;
    }
    return AddMarkers(chunks);
}

HRESULT CImportFilter::LoadAiffChunks()
{
    FileSource source(path_);
    WavChunkInfo chunks;
    if (!source.IsOpen() || !ParseAiffChunks(source, chunks)) return S_OK;
    if (chunks.sampler.present) {
        unityNote_ = chunks.sampler.unityNote;
        pitchFraction_ = chunks.sampler.pitchFraction;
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
        markers_.Add(loop, 0);
    }
    return S_OK;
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
    if (!priority) return E_POINTER;
    *priority = InfoOf(family_).priority;
    return S_OK;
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
    if (!has) return E_POINTER;
    std::lock_guard lock(mutex_);
    *has = tempo_.present ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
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
    if (!unityNote || !pitchFraction) return E_POINTER;
    std::lock_guard lock(mutex_);
    *unityNote = unityNote_;
    *pitchFraction = pitchFraction_;
    return S_OK;
}

HRESULT CImportFilter::SetSamplerInfo(LONG unityNote, DWORD pitchFraction)
{
    if (unityNote < 0 || unityNote > 127) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    unityNote_ = unityNote;
    pitchFraction_ = pitchFraction;
    return S_OK;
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

HRESULT CImportFilter::Run()
{
    if (!opened_) return E_UNEXPECTED;
    if (!sink_) return S_OK;
    const SHORT channels = static_cast<SHORT>(std::min(info_.channels, 32767));
    HRESULT hr = sink_->SetFormat(info_.samplerate, channels);
    if (FAILED(hr)) return Fail(hr);
    hr = sink_->Begin();
    if (FAILED(hr)) return Fail(hr);

    const sf_count_t blockFrames = BlockFramesFor(channels);
    const ULONG fullElements = static_cast<ULONG>(blockFrames * channels);
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, fullElements);
    if (!block) return Fail(E_OUTOFMEMORY);
    struct BlockGuard {
        SAFEARRAY* a;
        ~BlockGuard() { SafeArrayDestroy(a); }
    } guard{block};

    const LONGLONG expected = info_.frames;
    LONGLONG done = 0;
    while (!IsAborting()) {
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
        if (FAILED(hr)) return Fail(hr);
        done += n;
        if (expected > 0) SetProgress(static_cast<float>(static_cast<double>(done) / static_cast<double>(expected)));
        if (n < blockFrames) break;
    }
    if (IsAborting()) return Fail(E_ABORT);
    // The decoder stops early both at a damaged spot and at the real end of
    // a file whose header promised more; only the former is an error.
    if (sf_error(file_) != SF_ERR_NO_ERROR && done < expected) return Fail(ENGINE_E_BADFILE);
    hr = sink_->End();
    if (FAILED(hr)) return Fail(hr);
    SetProgress(1.0f);
    return S_OK;
}

} // namespace sv::filters
