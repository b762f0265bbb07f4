#pragma once
// Run-time classes and the root of every serialisable object.
//
// A class that can be written to and read from a CArchive declares itself with
// SV_DECLARE_SERIAL in its body and SV_IMPLEMENT_SERIAL in one .cpp file, and
// is registered with CRuntimeClass::Register before an archive has to create
// it by name. Registration is explicit (a function of the owning library calls
// it) so that classes living in static libraries are never dropped by the
// linker and a reader only ever creates classes its program chose to allow.
#include <memory>
#include <string_view>

#include "win32/types.h"

class CArchive;
class CObject;

struct CRuntimeClass {
    const char* m_lpszClassName;            // ASCII, fewer than 64 characters
    WORD m_wSchema;                         // schema written with the class
    bool m_bVersionable;                    // a stored schema that differs is accepted
    const CRuntimeClass* m_pBaseClass;      // null only for CObject
    CObject* (*m_pfnCreateObject)();        // null for classes that cannot be created

    // True when this class is pClass or derives from it.
    bool IsDerivedFrom(const CRuntimeClass* pClass) const;

    // A new default-constructed object, or null when the class has no factory.
    std::unique_ptr<CObject> CreateObject() const;

    // Makes the class findable by name. Registering the same class again is
    // harmless; a different class under a taken name is ignored (the first wins).
    static void Register(const CRuntimeClass* pClass);

    // The registered class of that exact name, or null.
    static const CRuntimeClass* FromName(std::string_view name);
};

class CObject {
public:
    static const CRuntimeClass classCObject;

    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    // Writes or reads the object's payload; the archive says which.
    virtual void Serialize(CArchive& ar);

    bool IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

#define SV_RUNTIME_CLASS(name) (&name::class##name)

// In the class body: the run-time class, its query and its factory.
#define SV_DECLARE_SERIAL(name)                                        \
public:                                                                \
    static const CRuntimeClass class##name;                            \
    const CRuntimeClass* GetRuntimeClass() const override;             \
    static CObject* CreateObject();

// In one .cpp file. flags: true for a versionable class.
#define SV_IMPLEMENT_SERIAL(name, base, schema, versionable)                         \
    CObject* name::CreateObject() { return new name; }                              \
    const CRuntimeClass name::class##name = {#name, static_cast<WORD>(schema),       \
        versionable, &base::class##base, &name::CreateObject};                       \
    const CRuntimeClass* name::GetRuntimeClass() const { return &name::class##name; }

// For a class that is part of the hierarchy but is never created by an archive.
#define SV_DECLARE_DYNAMIC(name)                                       \
public:                                                                \
    static const CRuntimeClass class##name;                            \
    const CRuntimeClass* GetRuntimeClass() const override;

#define SV_IMPLEMENT_DYNAMIC(name, base)                                             \
    const CRuntimeClass name::class##name = {#name, 0xFFFF, false,                   \
        &base::class##base, nullptr};                                                \
    const CRuntimeClass* name::GetRuntimeClass() const { return &name::class##name; }
