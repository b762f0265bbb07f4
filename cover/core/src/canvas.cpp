// Canvases and their object lists.
#include "cover/canvas.h"
#include "framework/archive.h"

// Stores and loads canvases through an archive. A record holds kind, width, height, guide count,
// guides and then the object list; a disc adds its hole diameter at the end, so both directions
// must keep this order. Whole canvases and borrowed selections are both written by StoreObjects,
// whose layout SerializeObjects reads back.
SV_IMPLEMENT_SERIAL(CCanvas, CObject, 1, true)
SV_IMPLEMENT_SERIAL(CDiscCanvas, CCanvas, 1, true)

namespace {
// The smallest stored forms, for bounding counts read from a file.
constexpr std::uint64_t kMinGuideBytes = 4;
constexpr std::uint64_t kMinObjectBytes = 2;  // a tag
} // namespace

CCanvas::CCanvas(SHORT kind, LONG width, LONG height, std::vector<LONG> guides)
    : m_nType(kind), m_nWidth(width), m_nHeight(height), m_guides(std::move(guides))
{
}

void CCanvas::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_nType << m_nWidth << m_nHeight << static_cast<LONG>(m_guides.size());
        for (LONG guide : m_guides)
            ar << guide;
    } else {
        SHORT kind = 0;
        LONG count = 0;
        ar >> kind >> m_nWidth >> m_nHeight >> count;
        // A class with a fixed kind overrides the stored one: a disc record that says 0 still
        // loads as 3.
        SHORT fixed = FixedKind();
        if (fixed >= 0) {
            kind = fixed;
        } else if (kind < kCanvasBooklet || kind > kCanvasInlay) {
            // Only the disc class may be a disc; any other kind is unknown.
            ar.ThrowError(CArchiveException::badIndex);
        }
        m_nType = kind;
        // Checked before the reserve, where a negative count would become a huge size.
        ar.CheckCount(count, kMinGuideBytes);
        // Loaded guides are appended, so loading expects a canvas that has none yet.
        m_guides.reserve(m_guides.size() + static_cast<std::size_t>(count));
        for (LONG i = 0; i < count; ++i) {
            LONG guide = 0;
            ar >> guide;
            m_guides.push_back(guide);
        }
    }
    SerializeObjects(ar, m_objects);
}

void CCanvas::SerializeObjects(CArchive& ar, CoverObjectList& list)
{
    if (ar.IsStoring()) {
        std::vector<const CBaseObject*> objects;
        objects.reserve(list.size());
        for (const auto& object : list)
            objects.push_back(object.get());
        StoreObjects(ar, objects);
        return;
    }
    LONG count = 0;
    ar >> count;
    ar.CheckCount(count, kMinObjectBytes);
    // Objects gather here first; if a read throws midway, this vector frees them and list stays
    // untouched.
    CoverObjectList loaded;
    loaded.reserve(static_cast<std::size_t>(count));
    for (LONG i = 0; i < count; ++i) {
        std::unique_ptr<CObject> object = ar.ReadObject(SV_RUNTIME_CLASS(CBaseObject));
        if (!object)
            ar.ThrowError(CArchiveException::badIndex);
        // The downcast relies on ReadObject having been given CBaseObject as the required class.
        loaded.emplace_back(static_cast<CBaseObject*>(object.release()));
    }
    for (auto& object : loaded)
        list.push_back(std::move(object));
}

void CCanvas::StoreObjects(CArchive& ar, const std::vector<const CBaseObject*>& objects)
{
    ar << static_cast<LONG>(objects.size());
    for (const CBaseObject* object : objects)
        ar.WriteObject(object);
}

// With height 12000 and hole 2200 the guides are 0 and (12000 - 2200) / 2 = 4900.
CDiscCanvas::CDiscCanvas(LONG holeDiameter, LONG width, LONG height)
    : CCanvas(kCanvasDisc, width, height, {0, (height - holeDiameter) / 2}), m_nHoleDiameter(holeDiameter)
{
}

void CDiscCanvas::Serialize(CArchive& ar)
{
    CCanvas::Serialize(ar);
    if (ar.IsStoring())
        ar << m_nHoleDiameter;
    else
        ar >> m_nHoleDiameter;
}
