/*
 * Turns the filter CLSIDs listed in the registry into live COM objects and answers questions about
 * them for file dialogs and for opening or saving. Every public function goes from the list to the
 * CLSIDs to fresh instances and keeps no state between calls, so a changed registration counts at
 * the next call. Entries that cannot be parsed, created or queried are skipped, so one bad filter
 * does not hide the others.
 */
#include "appservices/filter_registry.h"

#include "appservices/product.h"
#include "com/com.h"
#include "common/Registry.h"
#include "resources/string_table.h"
#include "win32/bstr.h"
#include "win32/guid.h"

namespace {

// The CLSIDs listed under the key, in the store's enumeration order.
std::vector<CLSID> ListedFilters(const char* listName)
{
    std::vector<CLSID> out;
    CRegistry key;
    // A key that cannot be opened counts as an empty list, so callers see no filters instead of an
    // error.
    if (key.Open(HKEY_LOCAL_MACHINE, std::string(kProductKey) + "\\" + listName, TRUE) != ERROR_SUCCESS)
        return out;
    std::vector<std::string> names, data;
    key.EnumValues(names, data);
    for (const std::string& text : data)
        if (auto clsid = ParseGuid(text))
            out.push_back(*clsid);
    return out;
}

template <class I>
std::vector<CComPtr<I>> CreateFilters(const char* listName)
{
    std::vector<CComPtr<I>> out;
    for (const CLSID& clsid : ListedFilters(listName)) {
        CComPtr<I> filter;
        if (SUCCEEDED(CoCreateInstance(clsid, filter, CLSCTX_ALL)) && filter)
            out.push_back(std::move(filter));
    }
    return out;
}

// Owns the BSTRs an out-parameter call fills.
struct BstrOut {
    BSTR value = nullptr;
    ~BstrOut() { SysFreeString(value); }
    std::string Utf8() const { return BstrToUtf8(value); }
};

// Replaces at most two "%s" marks, both with the same text: "A (%s)|%s|" and "*.x;*.y" give "A
// (*.x;*.y)|*.x;*.y|". A format with fewer marks is returned with those it has filled.
std::string Fill2(std::string format, const std::string& arg)
{
    for (int i = 0; i < 2; ++i) {
        auto at = format.find("%s");
        if (at == std::string::npos)
            break;
        format.replace(at, 2, arg);
    }
    return format;
}

} // namespace

// Patterns are gathered apart from the descriptions because the entry that covers them all comes
// first in the result, yet is known only after the loop.
std::string BuildImportFilterString()
{
    std::string result, all;
    for (auto& filter : CreateFilters<IImportFilter>("Import Filters")) {
        BstrOut description, patterns;
        if (FAILED(filter->GetFilterInfo(&description.value, &patterns.value)))
            continue;
        result += description.Utf8();
        if (!all.empty())
            all += ";";
        all += patterns.Utf8();
    }
    result += LoadResString(311);
    return Fill2(LoadResString(313), all) + result;
}

std::string BuildExportFilterString()
{
    std::string result;
    for (auto& filter : CreateFilters<IExportFilter>("Export Filters")) {
        BstrOut description, pattern;
        if (FAILED(filter->GetFilterString(&description.value, &pattern.value)))
            continue;
        std::string text = description.Utf8();
        // The search runs over the whole text so far, so a description shared by several filters
        // is listed once.
        if (result.find(text) == std::string::npos)
            result += text;
    }
    return result + "|";
}

void GetImportFileExtensions(std::vector<std::string>& extensions)
{
    for (auto& filter : CreateFilters<IImportFilter>("Import Filters")) {
        BstrOut description, patterns;
        if (FAILED(filter->GetFilterInfo(&description.value, &patterns.value)))
            continue;
        std::string rest = patterns.Utf8();
        // Pieces are cut from the end: "*.wav;*.aif" yields "aif", then "wav". An empty piece, as
        // after a trailing semicolon, is passed over. Extensions that several filters share are
        // added once for each.
        while (!rest.empty()) {
            auto semi = rest.rfind(';');
            std::string piece = semi == std::string::npos ? rest : rest.substr(semi + 1);
            rest = semi == std::string::npos ? std::string() : rest.substr(0, semi);
            // Each piece is "*.ext"; anything shorter carries no extension.
            if (piece.size() > 2 && piece.compare(0, 2, "*.") == 0)
                extensions.push_back(piece.substr(2));
        }
    }
}

CComPtr<IImportFilter> FindImportFilter(const std::string& path)
{
    int bestPriority = -1;
    CComPtr<IImportFilter> best;
    BSTR bpath = SysAllocString(path);
    for (auto& filter : CreateFilters<IImportFilter>("Import Filters")) {
        SHORT priority = -1;
        HRESULT canOpen = filter->CanOpen(bpath);
        if (FAILED(filter->GetPriority(&priority)))
            continue;
        // Only a strictly higher priority replaces the best so far, so on a tie the filter listed
        // first wins. Starting from -1 means a negative priority is never chosen, and null is
        // returned when nothing matches.
        if (canOpen == S_OK && priority > bestPriority) {
            best = filter;
            bestPriority = priority;
        }
    }
    SysFreeString(bpath);
    return best;
}

CComPtr<IExportFilter> FindExportFilter(const std::string& extension)
{
    int bestPriority = -1;
    CComPtr<IExportFilter> best;
    BSTR bext = SysAllocString(extension);
    for (auto& filter : CreateFilters<IExportFilter>("Export Filters")) {
        VARIANT_BOOL supported = VARIANT_FALSE;
        if (FAILED(filter->SupportsExtension(bext, &supported)))
            continue;
        SHORT priority = -1;
        // Same ranking as in FindImportFilter: ties go to the earlier filter and negative
        // priorities never win.
        if (FAILED(filter->GetPriority(&priority)) || priority <= bestPriority)
            continue;
        if (supported == VARIANT_TRUE) {
            best = filter;
            bestPriority = priority;
        }
    }
    SysFreeString(bext);
    return best;
}
