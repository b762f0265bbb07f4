#include "graphfilters/FileRenderFilter.h"

#include <cstdio>
#include <stdlib.h>
#include <unistd.h>

CFileRenderFilter::~CFileRenderFilter()
{
    Discard();
}

HRESULT CFileRenderFilter::GetClassID(CLSID* clsid)
{
    if (!clsid) return E_POINTER;
    *clsid = CLSID_AudioRender;
    return S_OK;
}

HRESULT CFileRenderFilter::SetFileName(BSTR path)
{
    m_path = path ? BstrToUtf8(path) : std::string();
    return S_OK;
}

void CFileRenderFilter::Discard()
{
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    if (!m_partPath.empty()) unlink(m_partPath.c_str());
    m_partPath.clear();
}

HRESULT CFileRenderFilter::OnRenderStart()
{
    Discard();
    m_writeFailed = false;
    if (m_path.empty()) return E_FAIL;
    // A file of our own beside the target, created exclusively.
    std::string pattern = m_path + ".partXXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return E_FAIL;
    m_file = fdopen(fd, "wb");
    if (!m_file) {
        close(fd);
        unlink(pattern.c_str());
        return E_FAIL;
    }
    m_partPath = pattern;
    return S_OK;
}

HRESULT CFileRenderFilter::DoRenderSample(IMediaSample* sample)
{
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const auto length = static_cast<std::size_t>(sample->GetActualDataLength());
    if (m_file && length > 0 && std::fwrite(data, 1, length, m_file) != length) m_writeFailed = true;
    return S_OK;
}

HRESULT CFileRenderFilter::OnRenderStop()
{
    if (!m_file) return S_OK;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (closed && !m_writeFailed && std::rename(m_partPath.c_str(), m_path.c_str()) == 0) {
        m_partPath.clear();
        return S_OK;
    }
    Discard();
    return S_OK;
}
