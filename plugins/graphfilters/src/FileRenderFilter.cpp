/*
 * Manages the output file of a render. OnRenderStart opens a temporary beside the target,
 * DoRenderSample appends raw sample bytes to it, and OnRenderStop renames it over the target only
 * if the writes and the close succeeded. A failed render therefore leaves an earlier file as it
 * was. Discard closes and deletes an unfinished temporary, and runs before a new start, after a
 * failed finish and on destruction.
 */
#include "graphfilters/FileRenderFilter.h"

#include <cstdio>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "com/out_value.h"
#include "win32/safe_save.h"
#include "win32/save_temp.h"

CFileRenderFilter::~CFileRenderFilter()
{
    Discard();
}

HRESULT CFileRenderFilter::GetClassID(CLSID* clsid)
{
    return ReturnOut(clsid, CLSID_AudioRender);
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
    // A save temporary of our own beside the target (a link's target),
    // created exclusively; what killed renders left there goes first.
    const std::string target = ResolveSaveTarget(m_path);
    const std::size_t slash = target.rfind('/');
    // "out.wav" gives ".", "/out.wav" gives "/" and "/a/out.wav" gives "/a".
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash ? slash : 1);
    RemoveAbandonedSaveTempFiles(folder);
    // Without a slash, npos + 1 wraps to 0 and the whole target is taken as the name.
    ExclusiveTempFile temp = CreateSaveTempFile(folder, "." + target.substr(slash + 1) + ".");
    if (!temp) return E_FAIL;
    m_file = fdopen(temp.fd, "wb");
    if (!m_file) {
        // A failed fdopen leaves the descriptor with us, so it is closed here.
        close(temp.fd);
        unlink(temp.path.c_str());
        return E_FAIL;
    }
    m_partPath = temp.path;
    m_targetPath = target;
    return S_OK;
}

HRESULT CFileRenderFilter::DoRenderSample(IMediaSample* sample)
{
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const auto length = static_cast<std::size_t>(sample->GetActualDataLength());
    // A failed write is only noted; the graph runs on and OnRenderStop drops the result.
    if (m_file && length > 0 && std::fwrite(data, 1, length, m_file) != length) m_writeFailed = true;
    return S_OK;
}

HRESULT CFileRenderFilter::OnRenderStop()
{
    if (!m_file) return S_OK;
    // A file rendered over keeps its permission bits.
    struct stat st {};
    // Must come before fclose, which takes the descriptor away.
    if (::stat(m_targetPath.c_str(), &st) == 0) (void)::fchmod(fileno(m_file), st.st_mode & 07777);
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (closed && !m_writeFailed && std::rename(m_partPath.c_str(), m_targetPath.c_str()) == 0) {
        m_partPath.clear();
        return S_OK;
    }
    Discard();
    return S_OK;
}
