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
#include <mutex>
#include <string>

#include "common/ExportFilter.h"
#include "engine/audio_data.h"
#include "engine/audio_stream.h"
#include "engine/core_task_base.h"
#include "enginefilters/engine_filters.h"
#include "enginefilters/filter_interfaces.h"
#include "export_file.h"
#include "marker_list.h"

namespace sv::filters {

enum class SndfileExportFormat { Aiff, Flac, Vorbis };


class CSndfileExportFilter final
    : public CCoreTaskBase<CSndfileExportFilter, IExportFilter, IMetaDataWriter, IAnchorCollection> {
public:
    explicit CSndfileExportFilter(SndfileExportFormat format) : format_(format) {}
    ~CSndfileExportFilter() override;

    // IExportFilter
    HRESULT SupportsExtension(BSTR extension, VARIANT_BOOL* supported) override;
    HRESULT Open(BSTR path, IUnknown* source) override;
    HRESULT SetBitsPerSample(SHORT bits) override;
    HRESULT GetFilterString(BSTR* description, BSTR* pattern) override;
    HRESULT HasSettings(BSTR extension, VARIANT_BOOL* has) override;
    HRESULT ShowSettings(BSTR extension, void* parentWindow) override;
    HRESULT GetPriority(SHORT* priority) override;
    HRESULT IsLossy(VARIANT_BOOL* lossy) override;
    // IMetaDataWriter
    HRESULT SetMetaData(BSTR title, BSTR artist, BSTR album, BSTR year, BSTR genre) override;
    // IAnchorCollection: the markers to write. Only an AIFF filter answers
    // it, so the save warns that FLAC and Vorbis files keep no markers.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    HRESULT GetHeadPosition(ANCHORPOS* position) override { return markers_.GetHeadPosition(position); }
    HRESULT GetAt(ANCHORPOS position, IBaseAnchor** anchor) override { return markers_.GetAt(position, anchor); }
    HRESULT GetNext(ANCHORPOS* position) override { return markers_.GetNext(position); }
    HRESULT Add(IBaseAnchor* anchor, LONG flags) override { return markers_.Add(anchor, flags); }
    HRESULT RemoveAt(ANCHORPOS position) override { return markers_.RemoveAt(position); }
    HRESULT RemoveAll() override { return markers_.RemoveAll(); }
    HRESULT GetCount(REFCLSID type, LONG* count) override { return markers_.GetCount(type, count); }

protected:
    HRESULT Run() override;

private:
    HRESULT Write();

    const SndfileExportFormat format_;
    std::mutex mutex_;
    bool opened_ = false;
    CExportFile file_;
    CComPtr<IAudioSource> source_;
    SHORT bits_ = 0; // 0: the source's resolution
    std::string title_, artist_, album_, year_, genre_;
    CMarkerList markers_;
};

} // namespace sv::filters
