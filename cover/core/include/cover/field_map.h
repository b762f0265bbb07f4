#pragma once
// The disc-information fields of a cover: name -> text, names compared
// case-sensitively. Entries keep the order in which their names first came
// (a file's order when loaded), so a loaded cover saves back byte for byte.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CFieldMap {
public:
    // Sets or replaces; a replaced entry keeps its place.
    void SetAt(const std::string& name, std::string value);
    // The value, or null when there is no such field.
    const std::string* Lookup(const std::string& name) const;
    void RemoveAll();
    std::size_t GetCount() const { return m_entries.size(); }
    const std::vector<std::pair<std::string, std::string>>& Entries() const { return m_entries; }

    bool operator==(const CFieldMap& other) const { return m_entries == other.m_entries; }

private:
    std::vector<std::pair<std::string, std::string>> m_entries;
    std::unordered_map<std::string, std::size_t> m_index;
};
