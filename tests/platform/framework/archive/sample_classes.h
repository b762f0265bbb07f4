#pragma once
// Small serialisable classes the archive tests write and read.
#include <string>

#include "framework/archive.h"

// One byte of payload; versionable, schema 1.
class CSampleItem : public CObject {
    SV_DECLARE_SERIAL(CSampleItem)
public:
    BYTE m_value = 0;
    UINT m_loadedSchema = 0;  // the stored schema, when loaded
    void Serialize(CArchive& ar) override;
};

// Derives from CSampleItem and adds a string.
class CSampleNamed : public CSampleItem {
    SV_DECLARE_SERIAL(CSampleNamed)
public:
    std::string m_name;
    void Serialize(CArchive& ar) override;
};

// Schema 2 and not versionable: another stored schema is refused.
class CSampleStrict : public CObject {
    SV_DECLARE_SERIAL(CSampleStrict)
public:
    void Serialize(CArchive&) override {}
};

// Holds a reference to another object, written through the object writer.
class CSampleLink : public CObject {
    SV_DECLARE_SERIAL(CSampleLink)
public:
    const CObject* m_pTarget = nullptr;         // when storing
    CArchive::LoadedObject m_loaded;            // when loading
    void Serialize(CArchive& ar) override;
};

void RegisterSampleClasses();
