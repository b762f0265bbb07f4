#pragma once
// CWavExportFilter (CLSID_WavExportFilter): writes an engine stream into a
// WAVE file with its markers, sampler data, tags and tempo.
//
// The file is written under a fresh name in the target's folder (created
// exclusively, so nothing else is ever overwritten) and renamed over the
// target only once it is complete and flushed; a failed or cancelled export
// deletes its own file and leaves any old target exactly as it was. Files
// whose RIFF size would pass 4 GiB are written in the 64-bit RF64 form.
#include <mutex>
#include <string>

#include "common/ExportFilter.h"
#include "engine/audio_data.h"
#include "engine/audio_stream.h"
#include "engine/core_task_base.h"
#include "enginefilters/filter_interfaces.h"
#include "export_file.h"
#include "marker_list.h"
#include "wav_chunks.h"

namespace sv::filters {

class CWavExportFilter final : public CCoreTaskBase<CWavExportFilter, IExportFilter, IMetaDataWriter,
                                                    ITempoInfoWriter, ISamplerInfo, IAnchorCollection> {
public:
    CWavExportFilter() = default;
    ~CWavExportFilter() override;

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
    // ITempoInfoWriter
    HRESULT SetTempoInfo(SHORT key, SHORT meterBeats, SHORT meterUnit, LONG beats, float tempo) override;
    // ISamplerInfo
    HRESULT GetSamplerInfo(LONG* unityNote, DWORD* pitchFraction) override;
    HRESULT SetSamplerInfo(LONG unityNote, DWORD pitchFraction) override;
    // IAnchorCollection: the markers to write.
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
    WavChunkInfo CollectChunks();

    std::mutex mutex_;
    bool opened_ = false;
    CExportFile file_;
    CComPtr<IAudioSource> source_;
    SHORT bits_ = 0; // 0: the source's resolution
    WavTags tags_;
    WavTempo tempo_;
    bool samplerSet_ = false;
    LONG unityNote_ = 60;
    DWORD pitchFraction_ = 0;
    CMarkerList markers_;
};

} // namespace sv::filters
