#pragma once
// CImportFilter: one import filter object per file, for one family of
// formats. Open reads the header and the descriptive data (tags, tempo,
// sampler data, markers); the job (ICoreTask) decodes the samples into the
// sink as float blocks. A failed or cancelled job leaves the sink empty
// (Begin/End with nothing written), so no partial document comes of it.
#include <memory>
#include <mutex>
#include <string>

#include <sndfile.h>

#include "engine/audio_data.h"
#include "engine/audio_format.h"
#include "engine/core_task_base.h"
#include "engine/sampler_info.h"
#include "enginefilters/filter_interfaces.h"
#include "filter_families.h"
#include "marker_list.h"
#include "wav_chunks.h"

namespace sv::filters {

// A window [base, base + length) of a file for the decoding library's
// virtual I/O; owns its descriptor.
struct FileWindow {
    explicit FileWindow(const std::string& path);
    ~FileWindow();
    FileWindow(const FileWindow&) = delete;
    FileWindow& operator=(const FileWindow&) = delete;
    int fd = -1;
    sf_count_t base = 0;
    sf_count_t length = 0;
    sf_count_t pos = 0;
};

class CImportFilter final : public CCoreTaskBase<CImportFilter, IImportFilter, IAudioFormat, IMetaDataReader,
                                                 ITempoInfoReader, ISamplerInfo, CMarkerCollection, IImportNotice> {
public:
    explicit CImportFilter(FilterFamily family) : family_(family) {}
    ~CImportFilter() override;

    // IImportFilter
    HRESULT CanOpen(BSTR path) override;
    HRESULT Open(BSTR path, IUnknown* sink) override;
    HRESULT GetFilterInfo(BSTR* description, BSTR* patterns) override;
    HRESULT GetPriority(SHORT* priority) override;
    HRESULT GetLength(LONGLONG* frames) override;
    // IAudioFormat
    HRESULT GetFormat(LONG* sampleRate, SHORT* channels, SHORT* bitsPerSample) override;
    // IMetaDataReader
    HRESULT GetMetaData(BSTR* title, BSTR* artist, BSTR* album, BSTR* year, BSTR* genre) override;
    // ITempoInfoReader
    HRESULT HasTempoInfo(VARIANT_BOOL* has) override;
    HRESULT GetTempoInfo(SHORT* key, SHORT* meterBeats, SHORT* meterUnit, LONG* beats, float* tempo) override;
    // ISamplerInfo
    HRESULT GetSamplerInfo(LONG* unityNote, DWORD* pitchFraction) override;
    HRESULT SetSamplerInfo(LONG unityNote, DWORD pitchFraction) override;
    // IAnchorCollection: CMarkerCollection, over the markers read.
    // IImportNotice
    HRESULT GetNotice(BSTR* text) override;

protected:
    HRESULT Run() override;

private:
    HRESULT LoadWavChunks();
    HRESULT LoadAiffChunks();
    HRESULT AddMarkers(const WavChunkInfo& chunks);
    // Decodes up to `frames` frames into dst; the count read, -1 on error.
    sf_count_t ReadFrames(float* dst, sf_count_t frames);
    HRESULT Fail(HRESULT hr);
    // A failure of the sink (the temporary folder) said as such.
    HRESULT FailStoring(HRESULT hr);

    const FilterFamily family_;
    std::mutex mutex_;
    bool opened_ = false;
    std::string path_;
    std::unique_ptr<FileWindow> window_; // what file_ reads through, when not the plain file
    SNDFILE* file_ = nullptr;
    std::string notice_; // said to the user after a successful open (INotice)
    SF_INFO info_{};
    SHORT bits_ = 16;
    CComPtr<IAudioSink> sink_;
    FileTags tags_;
    WavTempo tempo_;
    SamplerInfo sampler_;
    sf_count_t blockFrames_ = 0;           // frames per decoded block (set by Open)
    std::vector<short> shortBuffer_;       // 8- and 16-bit PCM
    std::vector<std::int32_t> intBuffer_; // 24-bit PCM
};

} // namespace sv::filters
