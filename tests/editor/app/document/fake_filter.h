#pragma once
// An import filter whose file is described by the test: its format, samples,
// tags, tempo, markers, and how its decoding job ends. Its job runs to its
// end inside Start.
#include <string>
#include <vector>

#include "com/unknown.h"
#include "engine/audio_data.h"
#include "engine/core_task.h"
#include "enginefilters/filter_interfaces.h"

namespace doctest {

struct FakeFile {
    LONG rate = 44100;
    SHORT channels = 2;
    SHORT bits = 16;
    std::vector<float> samples;
    HRESULT jobResult = S_OK;
    std::string failureText; // the job's description after a failure
    bool hasTempo = false;
    SHORT key = 0, meterBeats = 4, meterUnit = 4;
    LONG beats = 0;
    float tempo = 120.0f;
    std::string title, artist, album, year, genre;
    struct Label {
        std::string name;
        std::int64_t position;
    };
    std::vector<Label> labels;
};

class CFakeImportFilter final
    : public CComObject<CFakeImportFilter, IImportFilter, IAudioFormat, ICoreTask, IMetaDataReader, ITempoInfoReader> {
public:
    explicit CFakeImportFilter(FakeFile file);

    HRESULT CanOpen(BSTR) override { return S_OK; }
    HRESULT Open(BSTR path, IUnknown* sink) override;
    HRESULT GetFilterInfo(BSTR*, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetPriority(SHORT* p) override { *p = 1; return S_OK; }
    HRESULT GetLength(LONGLONG* frames) override;

    HRESULT GetFormat(LONG* rate, SHORT* channels, SHORT* bits) override;

    HRESULT Start() override;
    HRESULT Abort() override { return S_OK; }
    HRESULT IsRunning(VARIANT_BOOL* running) override { *running = VARIANT_FALSE; return S_OK; }
    HRESULT GetProgress(float* p) override { *p = 1.0f; return S_OK; }
    HRESULT GetDescription(BSTR* text) override;
    HRESULT GetResult(HRESULT* result) override { *result = m_bRan ? m_file.jobResult : S_FALSE; return S_OK; }

    HRESULT GetMetaData(BSTR* title, BSTR* artist, BSTR* album, BSTR* year, BSTR* genre) override;
    HRESULT HasTempoInfo(VARIANT_BOOL* has) override;
    HRESULT GetTempoInfo(SHORT* key, SHORT* meterBeats, SHORT* meterUnit, LONG* beats, float* tempo) override;

    // The markers come from an engine object of the filter's own.
    HRESULT QueryExtraInterface(REFIID riid, void** ppv);

private:
    FakeFile m_file;
    CComPtr<IAudioSink> m_pSink;
    CComPtr<IAudioData> m_pMarkers;
    bool m_bRan = false;
};

} // namespace doctest
