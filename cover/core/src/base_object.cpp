// The stored part every graphic object shares.
#include "cover/base_object.h"
#include "framework/archive.h"

SV_IMPLEMENT_DYNAMIC(CBaseObject, CObject)

void CBaseObject::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_nType << m_rcBounds.left << m_rcBounds.top << m_rcBounds.right << m_rcBounds.bottom;
    } else {
        SHORT storedType = 0;  // the class decides the kind (see m_nType)
        ar >> storedType >> m_rcBounds.left >> m_rcBounds.top >> m_rcBounds.right >> m_rcBounds.bottom;
        m_bSelected = false;
    }
}
