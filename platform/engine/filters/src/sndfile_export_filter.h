#pragma once
// Export filters over libsndfile for the formats it writes besides WAV:
// AIFF (CLSID_AiffExportFilter), FLAC (CLSID_FlacExportFilter) and Ogg
// Vorbis (CLSID_VorbisExportFilter), so that a document opened from one of
// them saves back to it.
//
// Each writes under a fresh hidden name beside the target (created
// exclusively) and renames it over the target only once the file is
// complete and flushed; a failed or cancelled export removes its own file
// and leaves an old target as it was, with its permissions kept on success.
//
// What each format holds: tags (title, artist, album, year, genre) in all
// three (AIFF name and author chunks, FLAC and Vorbis comments); markers as
// AIFF cue points (labels and the starts of regions; regions lose their
// length); no sampler data or tempo. FLAC writes 8, 16 or 24 bits (32-bit
// float audio goes as 24 bits), AIFF 8, 16, 24 bits or 32-bit float, Vorbis
// is lossy and has no resolution.
//
// Settings, read from the profile section "Export Settings" when the job
// starts: "FlacCompressionLevel" 0 (fastest) to 8 (smallest), default 5;
// "VorbisQuality" 0 (smallest) to 10 (best), default 4.
#include "export_filter_base.h"

namespace sv::filters {

enum class SndfileExportFormat { Aiff, Flac, Vorbis };

class CSndfileExportFilter final : public CExportFilterBase<CSndfileExportFilter> {
public:
    explicit CSndfileExportFilter(SndfileExportFormat format) : format_(format) {}
    ~CSndfileExportFilter() override;

    // IExportFilter
    HRESULT SupportsExtension(BSTR extension, VARIANT_BOOL* supported) override;
    // IAnchorCollection: the markers to write. Only an AIFF filter answers
    // it, so the save warns that FLAC and Vorbis files keep no markers.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;

private:
    HRESULT Write() override;
    HRESULT CheckFormat(LONG rateHz, SHORT channels) override;
    ExportFormatText FormatText() const override;

    const SndfileExportFormat format_;
};

} // namespace sv::filters
