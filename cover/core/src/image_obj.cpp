// Image objects and how they find their files.
#include "cover/image_obj.h"
#include "framework/archive.h"

SV_IMPLEMENT_SERIAL(CImageObj, CBaseObject, 1, true)

namespace {

// The part after the last separator; paths written on other systems use "\".
std::string BareFileName(const std::string& path)
{
    std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string FolderOf(const std::string& path)
{
    std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut == 0 ? 1 : cut);
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

CImageObj::CImageObj(const CoverRect& bounds, const std::string& path, const std::string& folder)
    : CBaseObject(kObjectImage, bounds)
{
    SetImagePath(path, folder);
}

void CImageObj::SetImagePath(const std::string& path, const std::string& folder)
{
    m_strPath = path;
    m_image.reset();
    m_strProblem.clear();
    if (path.empty())
        return;
    // A relative path is relative to the document, not to wherever the
    // program happens to run.
    std::string stored = (!folder.empty() && path.front() != '/') ? JoinPath(folder, path) : path;
    if ((m_image = DecodeCoverImage(stored, &m_strProblem)))
        return;
    if (!m_strProblem.empty())
        return;  // the picture is there, but refused
    std::string name = BareFileName(path);
    if (name.empty() || folder.empty() || name == "." || name == "..")
        return;
    std::string beside = JoinPath(folder, name);
    if ((m_image = DecodeCoverImage(beside, &m_strProblem)) || !m_strProblem.empty())
        m_strPath = beside;
}

void CImageObj::Serialize(CArchive& ar)
{
    CBaseObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_strPath;
    } else {
        std::string path = ar.ReadString();
        SetImagePath(path, FolderOf(ar.GetFilePath()));
    }
}
