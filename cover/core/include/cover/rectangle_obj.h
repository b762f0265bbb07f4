#pragma once
#include "cover/base_object.h"

// A rectangle with an outline and a fill; kColorNone leaves either out.
class CRectangleObj : public CBaseObject {
    SV_DECLARE_SERIAL(CRectangleObj)
public:
    CRectangleObj() : CBaseObject(kObjectRectangle, {}) {}
    CRectangleObj(const CoverRect& bounds, CoverColor pen, CoverColor fill)
        : CBaseObject(kObjectRectangle, bounds), m_clrPen(pen), m_clrFill(fill) {}

    CoverColor m_clrPen = 0;
    CoverColor m_clrFill = 0;

    void Serialize(CArchive& ar) override;
};
