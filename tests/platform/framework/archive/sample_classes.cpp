/*
 * Defines how the sample classes are stored and loaded, and makes them known by name to the
 * reader. RegisterSampleClasses has to run before anything is loaded.
 */
#include "sample_classes.h"

SV_IMPLEMENT_SERIAL(CSampleItem, CObject, 1, true)
SV_IMPLEMENT_SERIAL(CSampleNamed, CSampleItem, 1, true)
SV_IMPLEMENT_SERIAL(CSampleStrict, CObject, 2, false)
SV_IMPLEMENT_SERIAL(CSampleLink, CObject, 1, true)

void CSampleItem::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar << m_value;
    else
        ar >> m_value;
    if (ar.IsLoading())
        m_loadedSchema = ar.GetObjectSchema();
}

void CSampleNamed::Serialize(CArchive& ar)
{
    // The base part comes first in both directions, so the byte precedes the string in the stream.
    CSampleItem::Serialize(ar);
    if (ar.IsStoring())
        ar << m_name;
    else
        ar >> m_name;
}

void CSampleLink::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar.WriteObject(m_pTarget);
    else
        m_loaded = ar.ReadObjectOrReference(nullptr);
}

void RegisterSampleClasses()
{
    CRuntimeClass::Register(SV_RUNTIME_CLASS(CSampleItem));
    CRuntimeClass::Register(SV_RUNTIME_CLASS(CSampleNamed));
    CRuntimeClass::Register(SV_RUNTIME_CLASS(CSampleStrict));
    CRuntimeClass::Register(SV_RUNTIME_CLASS(CSampleLink));
}
