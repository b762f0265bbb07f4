#pragma once
// CWavExportFilter (CLSID_WavExportFilter): writes an engine stream into a
// WAVE file with its markers, sampler data, tags and tempo.
//
// The file is written under a fresh name in the target's folder (created
// exclusively, so nothing else is ever overwritten) and renamed over the
// target only once it is complete and flushed; a failed or cancelled export
// deletes its own file and leaves any old target exactly as it was. Files
// whose RIFF size would pass 4 GiB are written in the 64-bit RF64 form.
#include "engine/sampler_info.h"
#include "export_filter_base.h"
#include "wav_chunks.h"

namespace sv::filters {

class CWavExportFilter final
    : public CExportFilterBase<CWavExportFilter, ITempoInfoWriter, ISamplerInfo> {
public:
    CWavExportFilter() = default;
    ~CWavExportFilter() override;

    // IExportFilter
    HRESULT SupportsExtension(BSTR extension, VARIANT_BOOL* supported) override;
    // ITempoInfoWriter
    HRESULT SetTempoInfo(SHORT key, SHORT meterBeats, SHORT meterUnit, LONG beats, float tempo) override;
    // ISamplerInfo
    HRESULT GetSamplerInfo(LONG* unityNote, DWORD* pitchFraction) override;
    HRESULT SetSamplerInfo(LONG unityNote, DWORD pitchFraction) override;

private:
    HRESULT Write() override;
    ExportFormatText FormatText() const override { return {"Wave Audio Files (*.wav)|*.wav|", "*.wav", false}; }
    WavChunkInfo CollectChunks();

    WavTempo tempo_;
    bool samplerSet_ = false;
    SamplerInfo sampler_;
};

} // namespace sv::filters
