/*
 * Keeps name and value pairs in insertion order, with an index from name to position, so setting a
 * known name replaces its value without moving the entry.
 */
#include "cover/field_map.h"

void CFieldMap::SetAt(const std::string& name, std::string value)
{
    auto it = m_index.find(name);
    if (it != m_index.end()) {
        m_entries[it->second].second = std::move(value);
        return;
    }
    m_index.emplace(name, m_entries.size());
    m_entries.emplace_back(name, std::move(value));
}

const std::string* CFieldMap::Lookup(const std::string& name) const
{
    auto it = m_index.find(name);
    return it == m_index.end() ? nullptr : &m_entries[it->second].second;
}

void CFieldMap::RemoveAll()
{
    m_entries.clear();
    m_index.clear();
}
