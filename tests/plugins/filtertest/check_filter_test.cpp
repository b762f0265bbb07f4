// CDXFilterTest in-process: the graph server's filters and probe filters.
#include <gtest/gtest.h>

#include "com/com.h"
#include "directshow/filter_graph.h"
#include "filtertest/DXFilterTest.h"
#include "common/BrannocInterfaces.h"
#include "graphfilters/BrannocModule.h"
#include "probe_filter.h"

namespace {

// Gives each test a fresh filter-test object created through COM, with the helpers to call it and
// to look into its graph.
class CheckFilter : public ::testing::Test {
protected:
    // The classes must be registered before CoCreateInstance can find them. This runs before each
    // test, so in one process the registrations are repeated and must still answer S_OK.
    void SetUp() override
    {
        ASSERT_EQ(S_OK, FilterGraphRegisterClasses());
        ASSERT_EQ(S_OK, BrannocRegisterClasses());
        RegisterProbeFilters();
        ASSERT_EQ(S_OK, DXFilterTestRegisterClass());
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DXFilterTest, test));
        ASSERT_TRUE(test);
    }

    // The caller of CheckFilter keeps ownership of the string, so the result is held until the
    // string has been freed.
    HRESULT Check(const std::string& text)
    {
        BSTR b = SysAllocString(text);
        const HRESULT hr = test->CheckFilter(b);
        SysFreeString(b);
        return hr;
    }

    // Casts to the implementing class to reach its graph, which works because the object lives in
    // this process and is not a proxy. Next hands out one filter at a time until it stops
    // answering S_OK.
    int FiltersInGraph()
    {
        CComPtr<IEnumFilters> filters;
        EXPECT_EQ(S_OK, static_cast<CDXFilterTest*>(test.Get())->Graph()->EnumFilters(&filters));
        int n = 0;
        CComPtr<IBaseFilter> f;
        ULONG fetched = 0;
        while (filters && filters->Next(1, &f, &fetched) == S_OK && fetched == 1) ++n;
        return n;
    }

    CComPtr<IDXFilterTest> test;
};

TEST_F(CheckFilter, AnswersPerFilterAndLeavesTheGraphEmpty)
{
    // A class id in text form has 38 characters, two of them braces. substr(1, 36) cuts off just
    // the braces, while the last entry has the right length and braces but no hex digits in the
    // right places, so neither a length check nor a brace check alone would refuse it.
    const struct {
        const char* name;
        std::string clsid;
        HRESULT expected;
    } cases[] = {
        {"wrapper filter", GuidToString(CLSID_TransformWrapper), S_OK},
        {"render filter: no output pin", GuidToString(CLSID_KestruneRenderFilter), E_FAIL},
        {"16-bit PCM only", GuidToString(CLSID_ProbePcm16), S_OK},
        {"float only, subtype checked", GuidToString(CLSID_ProbeFloat), S_OK},
        {"accepts nothing", GuidToString(CLSID_ProbeNothing), E_FAIL},
        {"input only", GuidToString(CLSID_ProbeInputOnly), E_FAIL},
        {"refuses though its pins would connect", GuidToString(CLSID_ProbeRefusing), S_FALSE},
        {"unknown class", "{00000000-1111-2222-3333-444444444444}", REGDB_E_CLASSNOTREG},
        {"no braces", GuidToString(CLSID_ProbePcm16).substr(1, 36), CO_E_CLASSSTRING},
        {"empty", "", CO_E_CLASSSTRING},
        {"not a GUID", "{not-a-guid-at-all-but-38-characters!}", CO_E_CLASSSTRING},
    };
    for (const auto& c : cases) {
        // Twice on one object: the same answer, and nothing left behind.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(c.expected, Check(c.clsid)) << c.name << " round " << round;
            EXPECT_EQ(0, FiltersInGraph()) << c.name << " round " << round;
        }
    }
}

TEST_F(CheckFilter, TestTypesMatchTheirDescription)
{
    // The numbers follow from two channels at 44100 Hz: 16 bits give 2 x 2 = 4 bytes a frame and 4
    // x 44100 = 176400 bytes a second; 32 bits give 8 and 352800.
    const struct {
        AM_MEDIA_TYPE mt;
        WORD tag, bits, align;
        DWORD bytesPerSecond;
        GUID subtype;
    } types[] = {{FilterTestTypeA(), WAVE_FORMAT_PCM, 16, 4, 176400, MEDIASUBTYPE_PCM},
                 {FilterTestTypeB(), WAVE_FORMAT_IEEE_FLOAT, 32, 8, 352800, MEDIASUBTYPE_IEEE_FLOAT}};
    for (const auto& t : types) {
        EXPECT_EQ(MEDIATYPE_Audio, t.mt.majortype);
        EXPECT_EQ(t.subtype, t.mt.subtype);
        EXPECT_EQ(FORMAT_WaveFormatEx, t.mt.formattype);
        EXPECT_TRUE(t.mt.bFixedSizeSamples);
        EXPECT_FALSE(t.mt.bTemporalCompression);
        EXPECT_EQ(65535u, t.mt.lSampleSize);
        // 18 bytes is a bare WAVEFORMATEX, matching the cbSize of 0 checked below.
        ASSERT_EQ(18u, t.mt.cbFormat());
        const auto wf = GetWaveFormat(t.mt);
        ASSERT_TRUE(wf);
        EXPECT_EQ(t.tag, wf->wFormatTag);
        EXPECT_EQ(2, wf->nChannels);
        EXPECT_EQ(44100u, wf->nSamplesPerSec);
        EXPECT_EQ(t.bits, wf->wBitsPerSample);
        EXPECT_EQ(t.align, wf->nBlockAlign);
        EXPECT_EQ(t.bytesPerSecond, wf->nAvgBytesPerSec);
        EXPECT_EQ(0, wf->cbSize);
    }
}

TEST_F(CheckFilter, InvokeReachesCheckFilterByDispatchId)
{
    // The odd capitals show that names are matched without regard to case.
    const WCHAR* names[] = {u"checkFILTER"};
    DISPID id = 0;
    ASSERT_EQ(S_OK, test->GetIDsOfNames(GUID_NULL, names, 1, 0, &id));
    EXPECT_EQ(DISPID_CheckFilter, id);
    const WCHAR* unknown[] = {u"Other"};
    EXPECT_EQ(DISP_E_UNKNOWNNAME, test->GetIDsOfNames(GUID_NULL, unknown, 1, 0, &id));

    // The refusing probe is chosen for its S_FALSE, which shows that Invoke passes on the method's
    // own result and not a general S_OK.
    CComVariant arg(GuidToString(CLSID_ProbeRefusing));
    DISPPARAMS params;
    params.rgvarg = &arg;
    params.cArgs = 1;
    EXPECT_EQ(S_FALSE, test->Invoke(DISPID_CheckFilter, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
                                    nullptr));
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND,
              test->Invoke(2, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
    CComVariant number(LONG{5});
    params.rgvarg = &number;
    // Starts at a value no valid index here could have, so the 0 found later proves that the call
    // wrote the position of the bad argument.
    UINT argErr = 99;
    EXPECT_EQ(DISP_E_TYPEMISMATCH,
              test->Invoke(DISPID_CheckFilter, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, &argErr));
    EXPECT_EQ(0u, argErr);
    // The argument array is still set; the count alone decides.
    params.cArgs = 0;
    EXPECT_EQ(DISP_E_BADPARAMCOUNT,
              test->Invoke(DISPID_CheckFilter, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
}

} // namespace
