// Run-time classes: derivation test, creation and the registry by name.
#include <mutex>
#include <string>
#include <unordered_map>

#include "framework/archive.h"
#include "framework/object.h"

namespace {

// Keeps one table from class name to run-time class, which Register fills and FromName reads under
// the same mutex. Derivation tests and object creation work from the class record itself and take
// no lock.
struct ClassRegistry {
    std::mutex lock;
    std::unordered_map<std::string, const CRuntimeClass*> byName;
};

ClassRegistry& Registry()
{
    // Built on first use, so a Register call during static initialisation finds it ready whatever
    // the order of the source files.
    static ClassRegistry registry;
    return registry;
}

} // namespace

const CRuntimeClass CObject::classCObject = {"CObject", 0xFFFF, false, nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &CObject::classCObject; }

void CObject::Serialize(CArchive&) {}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pClass) const
{
    // Starts at this class, so a class counts as derived from itself; classes match by address,
    // not by name.
    for (const CRuntimeClass* p = this; p; p = p->m_pBaseClass)
        if (p == pClass)
            return true;
    return false;
}

std::unique_ptr<CObject> CRuntimeClass::CreateObject() const
{
    if (!m_pfnCreateObject)
        return nullptr;
    return std::unique_ptr<CObject>(m_pfnCreateObject());
}

void CRuntimeClass::Register(const CRuntimeClass* pClass)
{
    ClassRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    // A name already present keeps its first class. Only the pointer is stored, so the class must
    // outlive later lookups.
    registry.byName.emplace(pClass->m_lpszClassName, pClass);
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view name)
{
    ClassRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    auto it = registry.byName.find(std::string(name));
    return it == registry.byName.end() ? nullptr : it->second;
}
