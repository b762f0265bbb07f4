/*
 * Looks up the import filter for a path, then opens it; an abort noticed between the two steps
 * skips Open, so the result stays E_FAIL.
 */
#include "OpenFileTask.h"

#include <utility>

#include "appdoc/DocumentServices.h"
#include "com/com.h"
#include "win32/bstr.h"

COpenFileTask::COpenFileTask(std::string path, CComPtr<IAudioSink> sink)
    : m_path(std::move(path)), m_pSink(std::move(sink))
{
}

// The worker must end here, because Run uses members that are gone once the base destructor runs.
COpenFileTask::~COpenFileTask() { StopWorker(); }

std::string COpenFileTask::GetDescription() const
{
    const size_t slash = m_path.find_last_of('/');
    return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

int COpenFileTask::Run()
{
    const bool com = SUCCEEDED(CoInitialize());
    CComPtr<IImportFilter> filter = FindDocumentImportFilter(m_path);
    if (filter && !IsAbortRequested()) {
        CComBSTR bpath(m_path);
        m_hrOpen = filter->Open(bpath, m_pSink);
    }
    m_pFilter = std::move(filter);
    if (com)
        CoUninitialize();
    return 0;
}
