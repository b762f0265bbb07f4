// Registration of the filter classes in this process and of the filter lists
// in the installation's settings.
#include <mutex>
#include <string>
#include <vector>

#include "com/class_factory.h"
#include "com/com.h"
#include "enginefilters/engine_filters.h"
#include "filter_families.h"
#include "import_filter.h"
#include "sndfile_export_filter.h"
#include "format_converter.h"
#include "wav_export_filter.h"
#include "win32/registry.h"

namespace sv::filters {
namespace {

// The family is a template argument because a creator takes only the three factory parameters;
// each instantiation is a function of its own whose address fits in kClasses. A non-null outer is
// refused before an object is created.
template <FilterFamily F>
HRESULT CreateImportFilter(IUnknown* outer, REFIID riid, void** ppv)
{
    if (outer) return CLASS_E_NOAGGREGATION;
    return CImportFilter::Create(F)->QueryInterface(riid, ppv);
}

HRESULT CreateWavExportFilter(IUnknown* outer, REFIID riid, void** ppv)
{
    if (outer) return CLASS_E_NOAGGREGATION;
    return CWavExportFilter::Create()->QueryInterface(riid, ppv);
}

template <SndfileExportFormat F>
HRESULT CreateSndfileExportFilter(IUnknown* outer, REFIID riid, void** ppv)
{
    if (outer) return CLASS_E_NOAGGREGATION;
    return CSndfileExportFilter::Create(F)->QueryInterface(riid, ppv);
}

struct ClassEntry {
    const CLSID* clsid;
    CComFunctionClassFactory::Creator creator;
};

HRESULT CreateFormatConverter(IUnknown* outer, REFIID riid, void** ppv)
{
    if (outer) return CLASS_E_NOAGGREGATION;
    return CFormatConverter::Create()->QueryInterface(riid, ppv);
}

// Pairs each class with the function that creates it. The format converter appears here but not in
// the export list, so it has a factory without being listed among the export filters.
const ClassEntry kClasses[] = {
    {&CLSID_WavImportFilter, &CreateImportFilter<FilterFamily::Wav>},
    {&CLSID_AiffImportFilter, &CreateImportFilter<FilterFamily::Aiff>},
    {&CLSID_FlacImportFilter, &CreateImportFilter<FilterFamily::Flac>},
    {&CLSID_VorbisImportFilter, &CreateImportFilter<FilterFamily::Vorbis>},
    {&CLSID_OpusImportFilter, &CreateImportFilter<FilterFamily::Opus>},
    {&CLSID_Mp3ImportFilter, &CreateImportFilter<FilterFamily::Mp3>},
    {&CLSID_OtherImportFilter, &CreateImportFilter<FilterFamily::Other>},
    {&CLSID_WavExportFilter, &CreateWavExportFilter},
    {&CLSID_FormatConverter, &CreateFormatConverter},
    {&CLSID_AiffExportFilter, &CreateSndfileExportFilter<SndfileExportFormat::Aiff>},
    {&CLSID_FlacExportFilter, &CreateSndfileExportFilter<SndfileExportFormat::Flac>},
    {&CLSID_VorbisExportFilter, &CreateSndfileExportFilter<SndfileExportFormat::Vorbis>},
};

struct ListValue {
    const char* name;
    CLSID clsid;
};

// The import list comes from the AllFamilies table, not from kClasses. A family added there is
// written to the settings at the next registration, but still needs its own row in kClasses to get
// a factory here.
std::vector<ListValue> ImportValues()
{
    std::size_t count = 0;
    const FamilyInfo* all = AllFamilies(&count);
    std::vector<ListValue> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back({all[i].registryName, *all[i].clsid});
    return out;
}

// Stops at the first value that cannot be written and returns that error; values written before it
// stay, since nothing is rolled back.
HRESULT WriteList(const char* key, const std::vector<ListValue>& values)
{
    HKEY h = nullptr;
    LONG rc = RegCreateKeyEx(HKEY_LOCAL_MACHINE, key, &h);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    for (const ListValue& v : values) {
        rc = RegSetStringUtf8(h, v.name, GuidToString(v.clsid));
        if (rc != ERROR_SUCCESS) break;
    }
    RegCloseKey(h);
    return HRESULT_FROM_WIN32(rc);
}

// A missing key counts as success, so removing twice does no harm. A value that is absent or not a
// valid GUID is skipped. The key itself stays, even when its last value goes.
HRESULT RemoveFromList(const char* key, const std::vector<ListValue>& values)
{
    HKEY h = nullptr;
    LONG rc = RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS, &h);
    if (rc == ERROR_FILE_NOT_FOUND) return S_OK;
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    for (const ListValue& v : values) {
        // Only a value that still names our class is ours to remove.
        std::string data;
        if (RegGetStringUtf8(h, v.name, data) != ERROR_SUCCESS) continue;
        auto guid = ParseGuid(data);
        if (!guid || !(*guid == v.clsid)) continue;
        rc = RegDeleteValue(h, v.name);
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) break;
        // Clears the ERROR_FILE_NOT_FOUND of a value that vanished between the read and the
        // delete; on the last value it would otherwise be returned as a failure.
        rc = ERROR_SUCCESS;
    }
    RegCloseKey(h);
    return HRESULT_FROM_WIN32(rc);
}

const std::vector<ListValue> kExportValues = {{"Wave", CLSID_WavExportFilter},
                                              {"AIFF", CLSID_AiffExportFilter},
                                              {"FLAC", CLSID_FlacExportFilter},
                                              {"OggVorbis", CLSID_VorbisExportFilter}};

} // namespace
} // namespace sv::filters

// Does its work once per process: concurrent callers wait inside call_once, and later calls return
// the stored result without trying again, even if it was a failure.
HRESULT EngineFiltersRegisterClasses()
{
    static std::once_flag once;
    static HRESULT result = S_OK;
    std::call_once(once, [] {
        result = EngineRegisterClasses();
        for (const auto& entry : sv::filters::kClasses) {
            auto factory = CComFunctionClassFactory::Create(entry.creator);
            HRESULT hr = CoRegisterClassFactory(*entry.clsid, factory.Get());
            // Keeps the first failure and goes on, so one class that cannot be registered does not
            // hold back the others: if the second and fifth fail, the second's code is returned.
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
        }
    });
    return result;
}

HRESULT RegisterEngineFilters()
{
    HRESULT hr = sv::filters::WriteList(kImportFiltersKey, sv::filters::ImportValues());
    if (FAILED(hr)) return hr;
    return sv::filters::WriteList(kExportFiltersKey, sv::filters::kExportValues);
}

// Tries both lists even if the first fails, so trouble with the import key does not leave the
// export values behind; the import error wins if both fail.
HRESULT UnregisterEngineFilters()
{
    HRESULT hr = sv::filters::RemoveFromList(kImportFiltersKey, sv::filters::ImportValues());
    HRESULT hr2 = sv::filters::RemoveFromList(kExportFiltersKey, sv::filters::kExportValues);
    return FAILED(hr) ? hr : hr2;
}

// Returns string literals, so the caller must not free the text and can keep the pointer. Codes
// without a sentence of their own get the general one at the end.
const char* EngineFilterErrorText(HRESULT hr)
{
    if (SUCCEEDED(hr)) return "";
    if (hr == ENGINE_E_BADFILE) return "The file is damaged or is not in the format its name suggests.";
    if (hr == ENGINE_E_UNSUPPORTED) return "This variant of the file format cannot be read.";
    if (hr == E_ABORT) return "The operation was cancelled.";
    if (hr == STG_E_FILENOTFOUND) return "The file or its folder does not exist.";
    if (hr == E_ACCESSDENIED || hr == STG_E_ACCESSDENIED) return "Access to the file was denied.";
    if (hr == STG_E_MEDIUMFULL) return "There is not enough space on the disk.";
    if (hr == STG_E_WRITEFAULT) return "The file could not be written.";
    if (hr == STG_E_READFAULT) return "The file could not be read.";
    if (hr == E_OUTOFMEMORY) return "There is not enough memory.";
    return "The operation failed.";
}
