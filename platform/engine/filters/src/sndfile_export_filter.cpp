#include "sndfile_export_filter.h"

#include "aiff_mark_names.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "com/com.h"
#include "enginefilters/engine_filters.h"
#include "win32/paths.h"
#include "win32/profile.h"
#include "win32/safe_save.h"
#include "win32/safearray.h"
#include "win32/save_temp.h"

namespace sv::filters {

namespace {

struct FormatInfo {
    const char* filterString;
    const char* pattern;
    std::vector<const char*> extensions;
    bool lossy;
};

const FormatInfo& Info(SndfileExportFormat f)
{
    static const FormatInfo aiff{"AIFF Audio Files (*.aif;*.aiff)|*.aif;*.aiff|", "*.aif;*.aiff", {"aif", "aiff", "aifc"}, false};
    static const FormatInfo flac{"FLAC Audio Files (*.flac)|*.flac|", "*.flac", {"flac"}, false};
    static const FormatInfo vorbis{"Ogg Vorbis Audio Files (*.ogg)|*.ogg|", "*.ogg", {"ogg", "oga"}, true};
    switch (f) {
    case SndfileExportFormat::Aiff: return aiff;
    case SndfileExportFormat::Flac: return flac;
    default: return vorbis;
    }
}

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

mode_t NewFileMode()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(0666 & ~std::strtoul(line.c_str() + 6, nullptr, 8));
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

// The libsndfile format for the format and resolution.
int SndfileFormat(SndfileExportFormat f, SHORT bits)
{
    switch (f) {
    case SndfileExportFormat::Aiff:
        switch (bits) {
        case 8: return SF_FORMAT_AIFF | SF_FORMAT_PCM_S8;
        case 24: return SF_FORMAT_AIFF | SF_FORMAT_PCM_24;
        case 32: return SF_FORMAT_AIFF | SF_FORMAT_FLOAT;
        default: return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
        }
    case SndfileExportFormat::Flac:
        switch (bits) {
        case 8: return SF_FORMAT_FLAC | SF_FORMAT_PCM_S8;
        case 24:
        case 32: return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
        default: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        }
    default: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    }
}

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

} // namespace

CSndfileExportFilter::~CSndfileExportFilter() { DiscardTemp(); }

void CSndfileExportFilter::DiscardTemp()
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

HRESULT CSndfileExportFilter::QueryInterface(REFIID riid, void** ppv)
{
    if (riid == IAnchorCollection::iid && format_ != SndfileExportFormat::Aiff) {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return CCoreTaskBase::QueryInterface(riid, ppv);
}

HRESULT CSndfileExportFilter::SupportsExtension(BSTR extension, VARIANT_BOOL* supported)
{
    if (!supported) return E_POINTER;
    std::string ext = BstrToUtf8(extension);
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto& known = Info(format_).extensions;
    *supported = std::find(known.begin(), known.end(), ext) != known.end() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CSndfileExportFilter::Open(BSTR path, IUnknown* source)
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
    // The format must take this rate and channel count before anything is made.
    SF_INFO check{};
    check.samplerate = rate;
    check.channels = channels;
    check.format = SndfileFormat(format_, bits_ ? bits_ : 16);
    if (!sf_format_check(&check)) return ENGINE_E_UNSUPPORTED;

    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return E_ACCESSDENIED;
        if (::access(target.c_str(), W_OK) != 0) return E_ACCESSDENIED;
    }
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

HRESULT CSndfileExportFilter::SetBitsPerSample(SHORT bits)
{
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    bits_ = bits;
    return S_OK;
}

HRESULT CSndfileExportFilter::GetFilterString(BSTR* description, BSTR* pattern)
{
    if (!description || !pattern) return E_POINTER;
    *description = SysAllocString(Info(format_).filterString);
    *pattern = SysAllocString(Info(format_).pattern);
    return S_OK;
}

HRESULT CSndfileExportFilter::HasSettings(BSTR, VARIANT_BOOL* has)
{
    if (!has) return E_POINTER;
    // The settings are chosen in the save dialog and kept in the profile.
    *has = VARIANT_FALSE;
    return S_OK;
}

HRESULT CSndfileExportFilter::ShowSettings(BSTR, void*) { return E_NOTIMPL; }

HRESULT CSndfileExportFilter::GetPriority(SHORT* priority)
{
    if (!priority) return E_POINTER;
    *priority = 100;
    return S_OK;
}

HRESULT CSndfileExportFilter::IsLossy(VARIANT_BOOL* lossy)
{
    if (!lossy) return E_POINTER;
    *lossy = Info(format_).lossy ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CSndfileExportFilter::SetMetaData(BSTR title, BSTR artist, BSTR album, BSTR year, BSTR genre)
{
    std::lock_guard lock(mutex_);
    title_ = BstrToUtf8(title);
    artist_ = BstrToUtf8(artist);
    album_ = BstrToUtf8(album);
    year_ = BstrToUtf8(year);
    genre_ = BstrToUtf8(genre);
    return S_OK;
}

HRESULT CSndfileExportFilter::Run()
{
    HRESULT hr = Write();
    if (FAILED(hr) || IsAborting()) {
        DiscardTemp();
        if (SUCCEEDED(hr)) hr = E_ABORT;
        SetDescription(std::string(EngineFilterErrorText(hr)) + " (" + target_ + ")");
    }
    return hr;
}

HRESULT CSndfileExportFilter::Write()
{
    if (!opened_ || fd_ < 0) return E_UNEXPECTED;
    LONG rate = 0;
    SHORT channels = 0;
    HRESULT hr = source_->GetFormat(&rate, &channels);
    if (FAILED(hr)) return hr;
    if (rate <= 0 || channels <= 0) return E_INVALIDARG;
    LONGLONG length = 0;
    source_->GetLength(&length);

    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SndfileFormat(format_, bits_);
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open_fd(fd_, SFM_WRITE, &info, SF_FALSE));
    if (!file) return STG_E_WRITEFAULT;

    // The encoder settings and the tags go in before the first samples.
    if (format_ == SndfileExportFormat::Flac) {
        const int level = std::clamp(int(GetProfileInt(kExportSettingsSection, kFlacLevelEntry, kDefaultFlacLevel)), 0, 8);
        double amount = level / 8.0;
        sf_command(file.get(), SFC_SET_COMPRESSION_LEVEL, &amount, sizeof(amount));
    } else if (format_ == SndfileExportFormat::Vorbis) {
        const int q = std::clamp(int(GetProfileInt(kExportSettingsSection, kVorbisQualityEntry, kDefaultVorbisQuality)), 0, 10);
        double quality = q / 10.0;
        sf_command(file.get(), SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality));
    }
    {
        std::lock_guard lock(mutex_);
        const std::pair<int, const std::string*> tags[] = {{SF_STR_TITLE, &title_}, {SF_STR_ARTIST, &artist_},
                                                          {SF_STR_ALBUM, &album_},  {SF_STR_DATE, &year_},
                                                          {SF_STR_GENRE, &genre_}};
        for (const auto& [kind, text] : tags)
            if (!text->empty())
                sf_set_string(file.get(), kind, text->c_str());
    }
    if (format_ == SndfileExportFormat::Aiff) {
        // Labels and region starts as cue points, in marker order, as many
        // as the format's table takes.
        auto cues = std::make_unique<SF_CUES>();
        std::memset(cues.get(), 0, sizeof(SF_CUES));
        std::uint32_t n = 0;
        for (const auto& anchor : markers_.Snapshot()) {
            if (n >= 100) break;
            CLSID type{};
            if (FAILED(anchor->GetTypeId(&type)) || type == CLSID_LoopAnchor) continue;
            LONGLONG pos = 0;
            anchor->GetPosition(&pos);
            if (pos < 0 || pos > 0xFFFFFFFFLL) continue;
            SF_CUE_POINT& cue = cues->cue_points[n];
            cue.indx = static_cast<std::int32_t>(n + 1);
            cue.position = static_cast<std::uint32_t>(pos);
            cue.sample_offset = static_cast<std::uint32_t>(pos);
            CComBSTR name;
            if (SUCCEEDED(anchor->GetName(&name))) {
                const std::string text = name.ToUtf8();
                std::strncpy(cue.name, text.c_str(), sizeof(cue.name) - 1);
            }
            ++n;
        }
        cues->cue_count = n;
        if (n > 0)
            sf_command(file.get(), SFC_SET_CUE, cues.get(), sizeof(SF_CUES));
    }

    AUDIOREADER reader = 0;
    hr = source_->OpenReader(&reader);
    if (FAILED(hr)) return hr;
    struct ReaderGuard {
        IAudioSource* s;
        AUDIOREADER r;
        ~ReaderGuard() { s->CloseReader(r); }
    } readerGuard{source_.Get(), reader};

    const ULONG blockFrames = std::max<ULONG>(1024, (ULONG{1} << 18) / static_cast<ULONG>(channels));
    const ULONG fullElements = blockFrames * static_cast<ULONG>(channels);
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, fullElements);
    if (!block) return E_OUTOFMEMORY;
    struct BlockGuard {
        SAFEARRAY* a;
        ~BlockGuard() { SafeArrayDestroy(a); }
    } blockGuard{block};
    std::vector<float> clipped(fullElements);
    const bool integer = format_ != SndfileExportFormat::Vorbis && bits_ != 32;
    const float lowest = integer ? -float(1 << (bits_ - 1)) / float((1 << (bits_ - 1)) - 1) : -1.0f;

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
        // Integer formats clip at full scale as the engine's storage does,
        // whose steps are 1 / (2^(bits-1) - 1): the most negative integer
        // lies a step below -1.
        const float* in = static_cast<const float*>(data);
        const std::size_t used = frames * static_cast<std::size_t>(channels);
        for (std::size_t i = 0; i < used; ++i)
            clipped[i] = std::isfinite(in[i]) ? std::clamp(in[i], lowest, 1.0f) : 0.0f;
        SafeArrayUnaccessData(block);
        if (sf_writef_float(file.get(), clipped.data(), static_cast<sf_count_t>(frames)) != static_cast<sf_count_t>(frames))
            return errno == ENOSPC ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
        done += static_cast<LONGLONG>(frames);
        if (length > 0) SetProgress(static_cast<float>(static_cast<double>(done) / static_cast<double>(length)));
        if (readHr == S_FALSE) break;
    }
    if (IsAborting()) return E_ABORT;
    // Closing writes the encoder's last pages and the header's sizes.
    if (sf_close(file.release()) != 0) return STG_E_WRITEFAULT;
    if (format_ == SndfileExportFormat::Aiff && !FixAiffMarkerNames(fd_)) return STG_E_WRITEFAULT;

    struct stat st {};
    const mode_t mode = ::stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
    ::fchmod(fd_, mode);
    if (::fdatasync(fd_) != 0) return ErrnoToHResult(errno);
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
