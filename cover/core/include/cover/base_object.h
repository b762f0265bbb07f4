#pragma once
// The common part of every graphic object on a canvas.
#include "cover/cover_types.h"
#include "framework/object.h"

// Object kinds, the value of CBaseObject::m_nType.
inline constexpr SHORT kObjectRectangle = 0;
inline constexpr SHORT kObjectImage = 1;
inline constexpr SHORT kObjectText = 2;

class CBaseObject : public CObject {
    SV_DECLARE_DYNAMIC(CBaseObject)
public:
    // The kind belongs to the class and never changes: a stored kind is read
    // and dropped, so what a file claims cannot make one kind pass for another.
    const SHORT m_nType;
    CoverRect m_rcBounds;
    bool m_bSelected = false;  // not stored; false after creation and loading

    void Serialize(CArchive& ar) override;

protected:
    CBaseObject(SHORT type, const CoverRect& bounds) : m_nType(type), m_rcBounds(bounds) {}
};
