#pragma once
// The import and export filters an installation lists in the settings store
// (HKEY_LOCAL_MACHINE\<product key>\Import Filters and \Export Filters: every
// REG_SZ value holds one filter's CLSID; names carry no meaning).
//
// Nothing is cached: every call creates each listed filter again and
// releases it. A CLSID that does not parse, a class that cannot be created
// and a filter whose call fails are skipped. Texts are UTF-8.
#include <string>
#include <vector>

#include "com/unknown.h"
#include "common/ExportFilter.h"
#include "enginefilters/filter_interfaces.h"

// The open-dialog filter: "All Known Audio File Types (<all patterns>)|<all
// patterns>|", then each filter's own entry in list order, then "All Files".
std::string BuildImportFilterString();
// The save-dialog filter: each distinct export filter entry once, then "|".
std::string BuildExportFilterString();
// Appends every importable extension without "*." (a filter's patterns
// arrive last first: "*.wav;*.wave" gives wave, then wav).
void GetImportFileExtensions(std::vector<std::string>& extensions);
// The filter that can open the file with the greatest priority (the first of
// equal ones); a priority of -1 or lower never wins. Null when none can.
CComPtr<IImportFilter> FindImportFilter(const std::string& path);
// The filter that supports the extension (as given, without dot) with the
// greatest priority; null when none does.
CComPtr<IExportFilter> FindExportFilter(const std::string& extension);
