/*
 * Stores a rectangle as the base object's data, then pen colour, then fill colour, and loads in
 * that order.
 */
#include "cover/rectangle_obj.h"
#include "framework/archive.h"

SV_IMPLEMENT_SERIAL(CRectangleObj, CBaseObject, 1, true)

void CRectangleObj::Serialize(CArchive& ar)
{
    CBaseObject::Serialize(ar);
    if (ar.IsStoring())
        ar << static_cast<DWORD>(m_clrPen) << static_cast<DWORD>(m_clrFill);
    else
        ar >> m_clrPen >> m_clrFill;
}
