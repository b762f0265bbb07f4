#pragma once
// A renderer that writes the stream's bytes, without any header, to a file.
//
// Each run writes a new file beside the target and puts it in place of the
// target only when the run ends with every write done; a run that could not
// write leaves an existing file as it was.
#include <cstdio>
#include <string>

#include "directshow/base_renderer.h"
#include "common/BrannocInterfaces.h"

class CFileRenderFilter final : public CComObject<CFileRenderFilter, CBaseRenderer, IFileRenderer> {
public:
    CFileRenderFilter() { m_clsid = CLSID_FileRenderFilter; }
    ~CFileRenderFilter() override;

    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT CheckMediaType(const AM_MEDIA_TYPE&) override { return S_OK; }
    HRESULT DoRenderSample(IMediaSample* sample) override;
    HRESULT OnRenderStart() override;
    HRESULT OnRenderStop() override;

    HRESULT SetFileName(BSTR path) override;

private:
    void Discard();

    std::string m_path;
    std::string m_partPath;
    std::string m_targetPath; // m_path, or the final target of a link there
    std::FILE* m_file = nullptr;
    bool m_writeFailed = false;
};
