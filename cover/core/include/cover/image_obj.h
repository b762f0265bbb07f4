#pragma once
#include <memory>
#include <string>

#include "cover/base_object.h"
#include "cover/image_decoder.h"

// An image shown from a file. The document stores the path only, never the
// image itself.
class CImageObj : public CBaseObject {
    SV_DECLARE_SERIAL(CImageObj)
public:
    CImageObj() : CBaseObject(kObjectImage, {}) {}
    // folder: where the document lives, for the bare-name fallback (may be empty).
    CImageObj(const CoverRect& bounds, const std::string& path, const std::string& folder = {});

    std::string m_strPath;                        // UTF-8
    std::shared_ptr<const CCoverImage> m_image;   // not stored; null when not decodable
    std::string m_strProblem;                     // not stored; why a found picture is not shown (shown instead)

    // Stores the path and (re)decodes the image. When the file at the path is
    // no decodable regular file, the bare file name (after the last "\" or "/")
    // is tried in folder; if that works the stored path becomes that file. If
    // both fail the path stays as given and there is no image.
    void SetImagePath(const std::string& path, const std::string& folder = {});

    void Serialize(CArchive& ar) override;
};
