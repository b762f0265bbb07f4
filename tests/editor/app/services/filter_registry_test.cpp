// The filter registry against fixture filters: classes of this process listed
// in the store the way an installation lists the real ones.
#include <gtest/gtest.h>

#include <unordered_map>
#include <string>
#include <vector>

#include <algorithm>

#include "appservices/filter_registry.h"
#include "enginefilters/engine_filters.h"
#include "appservices/product.h"
#include "com/com.h"
#include "common/Registry.h"
#include "win32/bstr.h"
#include "win32/guid.h"

namespace {

struct FilterConfig {
    std::string description;
    // Patterns are parted by ';'. The description carries its own '|' parts and normally ends with
    // one.
    std::string patterns;
    SHORT priority = 0;
    bool accepts = false;        // CanOpen / SupportsExtension answer yes
    bool failSupports = false;   // SupportsExtension fails
};

// Keyed by class id, because the registry creates the filter objects and a test has no hold on
// them beforehand. Filters read the map at each call, so a new entry changes what an already
// registered class answers.
std::unordered_map<GUID, FilterConfig>& Configs()
{
    static std::unordered_map<GUID, FilterConfig> configs;
    return configs;
}

BSTR Copy(const std::string& s) { return SysAllocString(s); }

class CFakeFilter final : public CComObject<CFakeFilter, IImportFilter, IExportFilter> {
public:
    explicit CFakeFilter(GUID clsid) : m_clsid(clsid) {}
    const FilterConfig& Cfg() const { return Configs()[m_clsid]; }

    // S_FALSE is a success code too, so a caller has to compare with S_OK; SUCCEEDED alone would
    // take a refusal for a yes.
    HRESULT CanOpen(BSTR) override { return Cfg().accepts ? S_OK : S_FALSE; }
    HRESULT Open(BSTR, IUnknown*) override { return E_NOTIMPL; }
    // Both strings are fresh allocations that pass to the caller, who frees them with
    // SysFreeString.
    HRESULT GetFilterInfo(BSTR* d, BSTR* p) override
    {
        *d = Copy(Cfg().description);
        *p = Copy(Cfg().patterns);
        return S_OK;
    }
    HRESULT GetPriority(SHORT* p) override
    {
        *p = Cfg().priority;
        return S_OK;
    }
    HRESULT GetLength(LONGLONG*) override { return E_NOTIMPL; }
    HRESULT SupportsExtension(BSTR, VARIANT_BOOL* s) override
    {
        // Fails before *s is written, so the caller's variable holds no answer in this case.
        if (Cfg().failSupports)
            return E_FAIL;
        *s = Cfg().accepts ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT SetBitsPerSample(SHORT) override { return E_NOTIMPL; }
    HRESULT GetFilterString(BSTR* d, BSTR* p) override
    {
        *d = Copy(Cfg().description);
        *p = Copy(Cfg().patterns);
        return S_OK;
    }
    HRESULT HasSettings(BSTR, VARIANT_BOOL* h) override
    {
        *h = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT ShowSettings(BSTR, void*) override { return E_NOTIMPL; }
    HRESULT IsLossy(VARIANT_BOOL* l) override
    {
        *l = VARIANT_FALSE;
        return S_OK;
    }
    GUID m_clsid;
};

class CFakeFactory final : public CComObject<CFakeFactory, IClassFactory> {
public:
    explicit CFakeFactory(GUID clsid) : m_clsid(clsid) {}
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) override
    {
        return CFakeFilter::Create(m_clsid)->QueryInterface(riid, ppv);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
    GUID m_clsid;
};

// The number goes into Data2, the second group: FakeClsid(11) is
// {5E1C0000-000B-4000-8000-00000000F000}. Different numbers within 16 bits give different class
// ids.
GUID FakeClsid(int i)
{
    GUID g = MakeGuid("{5E1C0000-0000-4000-8000-00000000F000}");
    g.Data2 = static_cast<unsigned short>(i);
    return g;
}

// Lists the fake filters 1..n (each registered once per process) under the
// key, in the order given.
void List(const char* listName, const std::vector<std::pair<int, FilterConfig>>& filters,
          const std::vector<std::string>& extraValues = {})
{
    CRegistry root;
    // A failed ASSERT_EQ returns only from this helper; the calling test goes on with whatever
    // list the store then holds.
    ASSERT_EQ(root.Open(HKEY_LOCAL_MACHINE, kProductKey), ERROR_SUCCESS);
    // Without this a shorter list would keep values of a longer one before it: after F1 to F4, a
    // list of one filter rewrites F1 only.
    root.DeleteKey(listName);
    CRegistry key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, std::string(kProductKey) + "\\" + listName), ERROR_SUCCESS);
    int n = 0;
    for (const auto& [index, cfg] : filters) {
        GUID clsid = FakeClsid(index);
        static std::unordered_map<GUID, bool> registered;
        if (!registered[clsid]) {
            ASSERT_EQ(CoRegisterClassFactory(clsid, CFakeFactory::Create(clsid)), S_OK);
            registered[clsid] = true;
        }
        // Done even for a class registered earlier, so that a repeated number answers with the new
        // configuration.
        Configs()[clsid] = cfg;
        key.WriteString("F" + std::to_string(++n), GuidToString(clsid));
    }
    // The numbering runs on: after three filters the extra values become F4 and F5.
    for (const std::string& text : extraValues)
        key.WriteString("F" + std::to_string(++n), text);
}

FilterConfig Import(const char* description, const char* patterns, SHORT priority = 0, bool accepts = false)
{
    return {description, patterns, priority, accepts, false};
}

} // namespace

TEST(FilterRegistry, ImportFilterStringListsAllKnownTypesFirstThenEachFilterThenAllFiles)
{
    List("Import Filters", {{1, Import("Wave (*.wav;*.wave)|*.wav;*.wave|", "*.wav;*.wave")},
                            {2, Import("FLAC (*.flac)|*.flac|", "*.flac")},
                            {3, Import("FLAC (*.flac)|*.flac|", "*.flac")}},
         // A CLSID nobody can create and a value that is no CLSID are passed over.
         {"{00000000-1111-2222-3333-444444444444}", "not a clsid"});
    // Descriptions already end in '|' and are joined as they are, while the patterns are joined
    // with ';'. Filters 2 and 3 are equal and both stay, in the first entry as well.
    EXPECT_EQ(BuildImportFilterString(),
              "All Known Audio File Types (*.wav;*.wave;*.flac;*.flac)|*.wav;*.wave;*.flac;*.flac|"
              "Wave (*.wav;*.wave)|*.wav;*.wave|FLAC (*.flac)|*.flac|FLAC (*.flac)|*.flac|All Files (*.*)|*.*|");
}

TEST(FilterRegistry, WithoutFiltersOnlyTheGeneralEntriesRemain)
{
    List("Import Filters", {});
    EXPECT_EQ(BuildImportFilterString(), "All Known Audio File Types ()||All Files (*.*)|*.*|");
    std::vector<std::string> ext;
    GetImportFileExtensions(ext);
    EXPECT_TRUE(ext.empty());
    EXPECT_FALSE(FindImportFilter("/tmp/x.wav"));
}

TEST(FilterRegistry, ExtensionsComeLastFirstPerFilter)
{
    List("Import Filters", {{1, Import("W|*.wav;*.wave|", "*.wav;*.wave")}, {2, Import("A|*.aif|", "*.aif")}});
    // The entry put in beforehand shows that extensions are appended and the vector is not
    // cleared. "*.wav;*.wave" then yields wave before wav, without the "*.", while the filters
    // themselves keep the list order.
    std::vector<std::string> ext{"kept"};
    GetImportFileExtensions(ext);
    EXPECT_EQ(ext, (std::vector<std::string>{"kept", "wave", "wav", "aif"}));
}

TEST(FilterRegistry, ImportChoiceFollowsPriorityAndAcceptance)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, FilterConfig>> filters;
        int expected; // fake index, 0 for none
    };
    const Case cases[] = {
        {"greater priority wins", {{1, Import("a", "*.a", 100, true)}, {2, Import("b", "*.b", 200, true)}}, 2},
        {"tie keeps the first", {{1, Import("a", "*.a", 100, true)}, {2, Import("b", "*.b", 100, true)}}, 1},
        {"priority -1 never wins", {{1, Import("a", "*.a", -1, true)}}, 0},
        {"refusing filter skipped", {{1, Import("a", "*.a", 900, false)}, {2, Import("b", "*.b", 5, true)}}, 2},
    };
    for (const Case& c : cases) {
        List("Import Filters", c.filters);
        // The fakes ignore the path, so only acceptance and priority decide: in the last case 900
        // refuses and 5 wins.
        CComPtr<IImportFilter> found = FindImportFilter("/some/file.a");
        if (c.expected == 0) {
            EXPECT_FALSE(found) << c.what;
            continue;
        }
        ASSERT_TRUE(found) << c.what;
        BSTR d = nullptr, p = nullptr;
        found->GetFilterInfo(&d, &p);
        // The numbers in a case run from 1 in list order, so expected - 1 is the index.
        // Descriptions differ within a case and so tell which filter was chosen.
        EXPECT_EQ(BstrToUtf8(d), c.filters[size_t(c.expected - 1)].second.description) << c.what;
        SysFreeString(d);
        SysFreeString(p);
    }
}

TEST(FilterRegistry, ExportChoiceTakesTheHighestPriorityThatSupportsTheExtension)
{
    FilterConfig loudNo{"X|*.x|", "*.x", 500, false, false};
    FilterConfig low{"Y|*.y|", "*.y", 10, true, false};
    FilterConfig high{"Z|*.z|", "*.z", 20, true, false};
    // Accepts is true here so that only the failing call can rule this filter out; its 900 would
    // win otherwise.
    FilterConfig broken{"B|*.b|", "*.b", 900, true, true};
    // A filter that says no does not raise the bar for those after it.
    List("Export Filters", {{11, loudNo}, {12, low}, {13, broken}, {14, high}});
    CComPtr<IExportFilter> found = FindExportFilter("wav");
    ASSERT_TRUE(found);
    SHORT priority = 0;
    found->GetPriority(&priority);
    // Of 500 (refuses), 10, 900 (fails) and 20, the last is the highest that says yes.
    EXPECT_EQ(priority, 20);

    List("Export Filters", {{12, low}});
    EXPECT_TRUE(FindExportFilter("wav"));
    List("Export Filters", {{11, loudNo}});
    EXPECT_FALSE(FindExportFilter("wav"));
}

TEST(FilterRegistry, ExportFilterStringListsEachDescriptionOnce)
{
    FilterConfig wav{"Wave (*.wav)|*.wav|", "*.wav", 1, true, false};
    FilterConfig mp3{"MP3 (*.mp3)|*.mp3|", "*.mp3", 1, true, false};
    List("Export Filters", {{11, wav}, {12, mp3}, {13, wav}});
    // Filters 11 and 13 share a description, which appears once, at its first place; the import
    // string keeps such repeats. One more '|' follows the one that ends the last description.
    EXPECT_EQ(BuildExportFilterString(), "Wave (*.wav)|*.wav|MP3 (*.mp3)|*.mp3||");
}

TEST(FilterRegistry, TheEngineFiltersOfAnInstallationAreOffered)
{
    // Clears what earlier tests listed: an accepting fake says yes to any extension and would
    // break the "xyz" check below. Registration comes afterwards because List deletes the keys.
    List("Import Filters", {});
    List("Export Filters", {});
    ASSERT_EQ(EngineFiltersRegisterClasses(), S_OK);
    ASSERT_EQ(RegisterEngineFilters(), S_OK);
    std::string filter = BuildImportFilterString();
    EXPECT_EQ(filter.rfind("All Known Audio File Types (", 0), 0u) << filter;
    EXPECT_NE(filter.find("*.wav"), std::string::npos) << filter;
    std::vector<std::string> ext;
    GetImportFileExtensions(ext);
    EXPECT_NE(std::find(ext.begin(), ext.end(), "wav"), ext.end());
    EXPECT_TRUE(FindExportFilter("wav"));
    EXPECT_FALSE(FindExportFilter("xyz"));
}
