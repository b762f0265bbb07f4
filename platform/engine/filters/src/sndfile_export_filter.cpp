/*
 * Writes the source's audio through libsndfile as AIFF, FLAC or Ogg Vorbis, with format_ choosing
 * the codec, the extensions and the extras. Write works in a fixed order: open the library on
 * file_'s descriptor, set encoder options, tags and cue points, stream the clipped sample blocks,
 * close the library handle, run FixAiffMarkerNames for AIFF, then commit. A failure in reading,
 * writing or closing returns before the commit.
 */
#include "sndfile_export_filter.h"

#include "aiff_mark_names.h"
#include "export_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "com/com.h"
#include "enginefilters/engine_filters.h"
#include "win32/profile.h"

namespace sv::filters {

namespace {

struct FormatInfo {
    const char* filterString;
    const char* pattern;
    std::vector<const char*> extensions;
    bool lossy;
};

// The static entries are built on first use and live until the process ends, so the returned
// reference stays valid. AIFF accepts aifc as an extension although its file patterns show only
// aif and aiff.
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

// The libsndfile format for the format and resolution.
int SndfileFormat(SndfileExportFormat f, SHORT bits)
{
    // Resolutions without a case of their own fall to 16-bit. 32 means float in AIFF; libsndfile's
    // FLAC has no float form, so 32 gives 24-bit PCM there. Vorbis ignores the resolution.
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

// Covers the early returns of Write, where the result of sf_close is dropped. On the success path
// Write releases the pointer and checks that result itself.
struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

} // namespace

CSndfileExportFilter::~CSndfileExportFilter() = default;

// Hides the marker collection unless the format is AIFF, the one format for which Write stores
// markers.
HRESULT CSndfileExportFilter::QueryInterface(REFIID riid, void** ppv)
{
    if (riid == IAnchorCollection::iid && format_ != SndfileExportFormat::Aiff) {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return CExportFilterBase::QueryInterface(riid, ppv);
}

HRESULT CSndfileExportFilter::SupportsExtension(BSTR extension, VARIANT_BOOL* supported)
{
    if (!supported) return E_POINTER;
    const std::string ext = NormalizedExtension(extension);
    const auto& known = Info(format_).extensions;
    *supported = std::find(known.begin(), known.end(), ext) != known.end() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CSndfileExportFilter::CheckFormat(LONG rateHz, SHORT channels)
{
    SF_INFO check{};
    check.samplerate = rateHz;
    check.channels = channels;
    check.format = SndfileFormat(format_, bits_ ? bits_ : 16);
    return sf_format_check(&check) ? S_OK : ENGINE_E_UNSUPPORTED;
}

ExportFormatText CSndfileExportFilter::FormatText() const
{
    const FormatInfo& info = Info(format_);
    return {info.filterString, info.pattern, info.lossy};
}

HRESULT CSndfileExportFilter::Write()
{
    LONG rate = 0;
    SHORT channels = 0;
    LONGLONG length = 0;
    HRESULT hr = SourceFormat(rate, channels, length);
    if (FAILED(hr)) return hr;

    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SndfileFormat(format_, bits_);
    // SF_FALSE leaves the descriptor open when the library closes, because file_ still needs it
    // for the marker names and the commit.
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open_fd(file_.Fd(), SFM_WRITE, &info, SF_FALSE));
    if (!file) return STG_E_WRITEFAULT;

    // The encoder settings and the tags go in before the first samples.
    if (format_ == SndfileExportFormat::Flac) {
        // The stored level is clamped to 0..8 and scaled to the library's 0..1: 5 gives 0.625, and
        // a stored 12 counts as 8 and gives 1.0.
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
        // The array points into tags_, so the lock must last until the loop below is done.
        const std::pair<int, const std::string*> tags[] = {{SF_STR_TITLE, &tags_.title}, {SF_STR_ARTIST, &tags_.artist},
                                                          {SF_STR_ALBUM, &tags_.album},  {SF_STR_DATE, &tags_.year},
                                                          {SF_STR_GENRE, &tags_.genre}};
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
        // Works on a snapshot, so the list's lock is not held while the anchors are asked for
        // type, position and name. Only kept markers raise n, so skipped ones neither use a slot
        // nor leave a gap in the ids, which run from 1.
        for (const auto& anchor : markers_.Snapshot()) {
            if (n >= 100) break;
            CLSID type{};
            if (FAILED(anchor->GetTypeId(&type)) || type == CLSID_LoopAnchor) continue;
            LONGLONG pos = 0;
            anchor->GetPosition(&pos);
            // A cue point holds an unsigned 32-bit frame, so the largest position is 4294967295,
            // about 27 hours at 44100 Hz; markers beyond that are skipped.
            if (pos < 0 || pos > 0xFFFFFFFFLL) continue;
            SF_CUE_POINT& cue = cues->cue_points[n];
            cue.indx = static_cast<std::int32_t>(n + 1);
            cue.position = static_cast<std::uint32_t>(pos);
            cue.sample_offset = static_cast<std::uint32_t>(pos);
            CComBSTR name;
            if (SUCCEEDED(anchor->GetName(&name))) {
                const std::string text = name.ToUtf8();
                // Copies at most one byte less than the field holds; the zeroed structure supplies
                // the terminator that strncpy omits for longer names.
                std::strncpy(cue.name, text.c_str(), sizeof(cue.name) - 1);
            }
            ++n;
        }
        cues->cue_count = n;
        if (n > 0)
            sf_command(file.get(), SFC_SET_CUE, cues.get(), sizeof(SF_CUES));
    }

    const bool integer = format_ != SndfileExportFormat::Vorbis && bits_ != 32;
    // With 16 bits this is -32768/32767, about -1.00003; with 8 bits -128/127, about -1.0079.
    // 32-bit and Vorbis output stop at -1.
    const float lowest = integer ? -float(1 << (bits_ - 1)) / float((1 << (bits_ - 1)) - 1) : -1.0f;
    std::vector<float> clipped;
    hr = ReadExportSource(
        source_.Get(), channels, ULONG{1} << 18, length, [this] { return IsAborting(); },
        [this](float part) { SetProgress(part); },
        [&](const float* in, std::size_t frames) -> HRESULT {
            // Integer formats clip at full scale as the engine's storage
            // does, whose steps are 1 / (2^(bits-1) - 1): the most negative
            // integer lies a step below -1.
            const std::size_t used = frames * static_cast<std::size_t>(channels);
            // The buffer only grows, so a shorter block leaves old samples behind its end; the
            // write therefore counts by frames, not by the buffer's size.
            clipped.resize(std::max(clipped.size(), used));
            // NaN and infinities become silence; std::clamp alone would let a NaN through.
            for (std::size_t i = 0; i < used; ++i)
                clipped[i] = std::isfinite(in[i]) ? std::clamp(in[i], lowest, 1.0f) : 0.0f;
            if (sf_writef_float(file.get(), clipped.data(), static_cast<sf_count_t>(frames)) !=
                static_cast<sf_count_t>(frames))
                return errno == ENOSPC ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
            return S_OK;
        });
    if (FAILED(hr)) return hr;
    // Closing writes the encoder's last pages and the header's sizes.
    if (sf_close(file.release()) != 0) return STG_E_WRITEFAULT;
    if (format_ == SndfileExportFormat::Aiff && !FixAiffMarkerNames(file_.Fd())) return STG_E_WRITEFAULT;

    // The commit can still be cancelled, so progress reaches 1 only once it has succeeded.
    hr = file_.Commit([this] { return IsAborting(); });
    if (FAILED(hr)) return hr;
    SetProgress(1.0f);
    return S_OK;
}

} // namespace sv::filters
