#pragma once
// Finding the import filter of a file and opening it read the file through
// the decoding library, which can take long on a damaged file or a stalled
// mount. This task does both on a worker, so the window stays drawn and the
// user can cancel; the opener waits a moment before it shows the progress
// dialog, so a file that opens at once shows none.
#include <string>

#include "appcore/BaseTask.h"
#include "com/unknown.h"
#include "engine/audio_stream.h"
#include "enginefilters/filter_interfaces.h"

class COpenFileTask final : public CBaseTask {
public:
    // `sink` is where the filter's decoding job will write; may be null.
    COpenFileTask(std::string path, CComPtr<IAudioSink> sink);
    ~COpenFileTask() override;

    std::string GetDescription() const override;

    // After the body has returned: the filter that took the file (null when
    // none did) and what its Open answered (E_FAIL when it never ran).
    const CComPtr<IImportFilter>& GetFilter() const { return m_pFilter; }
    HRESULT GetOpenResult() const { return m_hrOpen; }

protected:
    int Run() override;

private:
    const std::string m_path;
    const CComPtr<IAudioSink> m_pSink;
    CComPtr<IImportFilter> m_pFilter;
    HRESULT m_hrOpen = E_FAIL;
};
