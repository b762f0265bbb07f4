// Lookups in the generated string table.
#include "resources/string_table.h"

#include <algorithm>
#include <mutex>

#include "tables.h"

namespace {

const svres::StringEntry* Find(UINT id)
{
    const svres::StringEntry* begin = svres::kStrings;
    const svres::StringEntry* end = svres::kStrings + svres::kStringCount;
    // The binary search relies on kStrings being sorted by ascending id.
    const auto* it = std::lower_bound(begin, end, id,
                                      [](const svres::StringEntry& e, UINT v) { return e.id < v; });
    // lower_bound stops at the first id not below the wanted one, so a gap yields the next larger
    // id and must be rejected.
    return it != end && it->id == id ? it : nullptr;
}

std::mutex& NameLock()
{
    static std::mutex lock;
    return lock;
}

// Hold NameLock() for as long as the returned reference is used.
std::string& AppName()
{
    static std::string name;
    return name;
}

// The literal is split because "\xA7A" would read the A as another hex digit.
constexpr std::string_view kAppNameMark = "\xC2\xA7" "APPNAME" "\xC2\xA7"; // §APPNAME§

} // namespace

std::string LoadResString(UINT id)
{
    const svres::StringEntry* e = Find(id);
    // The stored size keeps text after an embedded NUL.
    return e ? std::string(e->text, e->size) : std::string();
}

bool HasResString(UINT id)
{
    return Find(id) != nullptr;
}

void SetResAppName(std::string name)
{
    std::lock_guard guard(NameLock());
    AppName() = std::move(name);
}

std::string GetResAppName()
{
    std::lock_guard guard(NameLock());
    return AppName();
}

std::string ReplaceAppName(std::string text)
{
    if (text.find(kAppNameMark) == std::string::npos)
        return text;
    const std::string name = GetResAppName();
    std::string out;
    out.reserve(text.size() + name.size());
    std::size_t from = 0;
    // The search resumes behind the 11-byte mark, at 17 for a mark at 6, so a mark inside the name
    // isn't expanded again.
    for (std::size_t at; (at = text.find(kAppNameMark, from)) != std::string::npos; from = at + kAppNameMark.size())
        out.append(text, from, at - from).append(name);
    out.append(text, from, std::string::npos);
    return out;
}

std::string LoadResStringApp(UINT id)
{
    return ReplaceAppName(LoadResString(id));
}
