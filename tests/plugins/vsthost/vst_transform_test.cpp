// Loading plug-ins, the host callback, the run (format, reset, process,
// flush) and its channel routing, pages, name and page connections.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

#include "com/com.h"
#include "vst_test_support.h"
#include "common/PropertyPage.h"

namespace {

using namespace vsttest;

// Drives CVSTTransform through loading, audio runs, and its page, name and connection interfaces,
// with test plug-ins that record what the host asks of them. A run is SetFormat, Reset, a number
// of Process calls and a Flush: Process hands back whole blocks of 2048 frames, and Flush returns
// the frames still waiting. RunThrough performs the Process and Flush part on input made by
// Signal, so the tests can compare output with input float by float. Checks look at the returned
// codes and also at the plug-in's own counters.
TEST(VstLoad, BothEntryPointsLoadAndBadLibrariesAreRefusedAndUnloaded)
{
    struct Case {
        const char* variant;
        HRESULT expected;
    };
    const Case cases[] = {
        {"gain", S_OK},          // "VSTPluginMain"
        {"mono", S_OK},          // "main"
        {"badmagic", E_FAIL},    // a record of another kind
        {"noentry", E_FAIL},     // a library without an entry point
        {"does_not_exist", E_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        auto transform = CVSTTransform::Create();
        EXPECT_EQ(transform->LoadVST(CComBSTR(Fixture(c.variant))), c.expected);
        CAUUID pages;
        if (c.expected == S_OK) {
            EXPECT_EQ(transform->GetPages(&pages), S_OK);
            // The caller owns the array that GetPages allocates.
            CoTaskMemFree(pages.pElems);
            EXPECT_EQ(Record(transform)->uniqueId, fixture::kUniqueId);
        } else {
            EXPECT_EQ(transform->GetPages(&pages), E_FAIL);
            // Nothing here initialises pages, so the null has to come from GetPages; a caller may
            // then free the array without looking at the result.
            EXPECT_EQ(pages.pElems, nullptr);
            // The check asks dlopen with RTLD_NOLOAD, which finds a library only if it is already
            // in the process, so it does not load the library by looking.
            EXPECT_FALSE(IsLibraryLoaded(Fixture(c.variant))) << "the refused library stays loaded";
            EXPECT_FALSE(transform->GetLastError().empty());
            EXPECT_EQ(Record(transform), nullptr);
        }
    }
    // A name without a folder is not searched for on the library path.
    auto transform = CVSTTransform::Create();
    EXPECT_EQ(transform->LoadVST(CComBSTR("vstfx_gain.so")), E_FAIL);
}

TEST(VstLoad, EveryMethodFailsWithoutAPlugIn)
{
    auto t = CVSTTransform::Create();
    // An impossible address, so a null afterwards proves that the method cleared the output on
    // failure. It is set again before Flush, because Process has already overwritten it.
    SAFEARRAY* out = reinterpret_cast<SAFEARRAY*>(1);
    SAFEARRAY* in = Block({0.0f, 0.0f});
    EXPECT_EQ(t->SetFormat(44100, 2), E_FAIL);
    EXPECT_EQ(t->Reset(), E_FAIL);
    EXPECT_EQ(t->Process(in, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(t->Flush(&out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    SafeArrayDestroy(in);
    LONG value = 0;
    CComBSTR text;
    EXPECT_EQ(t->GetProgramCount(&value), E_FAIL);
    EXPECT_EQ(t->GetPlugID(&value), E_FAIL);
    EXPECT_EQ(t->GetProgramName(0, &text), E_FAIL);
    EXPECT_EQ(t->GetName(&text), E_FAIL);
    EXPECT_EQ(t->SetProgram(0), E_FAIL);
    EXPECT_EQ(t->RenameProgram(CComBSTR("x")), E_FAIL);
    EXPECT_EQ(t->SaveProgram(CComBSTR("/nonexistent/x.fxp")), E_FAIL);
    EXPECT_EQ(t->LoadBank(CComBSTR("/nonexistent/x.fxb")), E_FAIL);
    IUnknown* effect = nullptr;
    EXPECT_EQ(t->GetVSTEffect(&effect), E_FAIL);
    DWORD size = 0;
    // These two answer E_NOTIMPL and not E_FAIL, so a caller can tell an unsupported call from a
    // missing plug-in.
    EXPECT_EQ(t->GetSizeMax(&size), E_NOTIMPL);
    EXPECT_EQ(t->SetSection(0, 10), E_NOTIMPL);
}

TEST(VstHostCallback, AnswersFromTheOwningTransformAlsoWhileLoading)
{
    // Two instances of one library share its code, so the host callback has to find the right
    // transform for each call. Different rates and channel counts make a mixed-up answer visible.
    auto a = Loaded("gain");
    auto b = Loaded("gain");
    ASSERT_TRUE(a && b);
    // Asked inside the entry point, before the host knew the record.
    EXPECT_EQ(Plugin(a)->versionAtEntry, 2400);
    // No format has been set at this point, so the rate given is the default.
    EXPECT_EQ(Plugin(a)->rateAtEntry, 44100);

    ASSERT_EQ(a->SetFormat(48000, 1), S_OK);
    ASSERT_EQ(b->SetFormat(22050, 2), S_OK);
    // Both formats are set before either Reset. If the rate were kept in one shared place, a would
    // now resume with b's 22050.
    ASSERT_EQ(a->Reset(), S_OK);
    ASSERT_EQ(b->Reset(), S_OK);
    EXPECT_EQ(Plugin(a)->rateAtResume, 48000);
    EXPECT_EQ(Plugin(b)->rateAtResume, 22050);
    EXPECT_EQ(Plugin(a)->rateSet, 48000.0f);
    EXPECT_EQ(Plugin(a)->blockAtResume, 2048);
    EXPECT_EQ(Plugin(a)->blockSet, 2048);
    EXPECT_STREQ(Plugin(a)->vendor, "Veltrane");
    EXPECT_STREQ(Plugin(a)->product, "Sonavelle");
    // Inputs beyond the document's channels are not connected (answer 1).
    EXPECT_EQ(Plugin(a)->pinAnswers[0], 0);
    // The document of a has one channel, so its second pin is unconnected; b has two, so its first
    // free pin is the third.
    EXPECT_EQ(Plugin(a)->pinAnswers[1], 1);
    EXPECT_EQ(Plugin(b)->pinAnswers[1], 0);
    EXPECT_EQ(Plugin(b)->pinAnswers[2], 1);
}

TEST(VstRun, OpensOncePerLoadAndFailsCleanlyBeforeAFormat)
{
    auto t = Loaded("gain");
    ASSERT_TRUE(t);
    SAFEARRAY* in = Block(std::vector<float>(4096, 0.5f));
    SAFEARRAY* out = nullptr;
    // The plug-in is loaded and opened, but without a format the host knows neither rate nor
    // channel count, so Process and Flush fail and leave the output null.
    EXPECT_EQ(t->Process(in, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(t->Flush(&out), E_FAIL);
    EXPECT_EQ(Plugin(t)->Count(vst2::op::Open), 1) << "a loaded plug-in is opened at once";
    EXPECT_EQ(Plugin(t)->opcodes.front(), vst2::op::Open) << "before any other request";

    ASSERT_EQ(t->SetFormat(44100, 2), S_OK);
    ASSERT_EQ(t->Reset(), S_OK);
    ASSERT_EQ(t->SetFormat(48000, 2), S_OK);
    ASSERT_EQ(t->Reset(), S_OK);
    EXPECT_EQ(Plugin(t)->Count(vst2::op::Open), 1);
    LONG rate = 0;
    SHORT channels = 0;
    EXPECT_EQ(t->GetFormat(&rate, &channels), S_OK);
    // The later SetFormat replaces the earlier one.
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(channels, 2);
    SafeArrayDestroy(in);
}

// Runs the interleaved input through the transform in blocks of uneven sizes
// and returns everything it gave back, Flush included.
std::vector<float> RunThrough(CVSTTransform* t, const std::vector<float>& input, int channels)
{
    std::vector<float> output;
    // A frame is one float per channel. The input length has to be a multiple of channels, since a
    // partial frame at the end would be dropped.
    const std::size_t frames = input.size() / static_cast<std::size_t>(channels);
    // None of the sizes is 2048, so blocks are put together across calls. One round adds up to
    // 6048 frames: the first call completes no block, the second completes one and leaves 1952
    // waiting, the third raises that to 1953, and the fourth completes another and leaves 1952
    // again.
    const std::size_t sizes[] = {1000, 3000, 1, 2047};
    std::size_t done = 0;
    for (std::size_t i = 0; done < frames; ++i) {
        // The last part is cut to the frames that are left, so the loop ends exactly at the end of
        // the input.
        const std::size_t n = std::min(sizes[i % 4], frames - done);
        std::vector<float> part(input.begin() + static_cast<std::ptrdiff_t>(done * channels),
                                input.begin() + static_cast<std::ptrdiff_t>((done + n) * channels));
        SAFEARRAY* in = Block(part);
        SAFEARRAY* out = nullptr;
        EXPECT_EQ(t->Process(in, &out), S_OK);
        // The input block stays the caller's after Process, while Take destroys the output block
        // it reads.
        SafeArrayDestroy(in);
        const auto got = Take(out);
        output.insert(output.end(), got.begin(), got.end());
        done += n;
    }
    SAFEARRAY* rest = nullptr;
    EXPECT_EQ(t->Flush(&rest), S_OK);
    const auto tail = Take(rest);
    output.insert(output.end(), tail.begin(), tail.end());
    return output;
}

float Signal(std::size_t frame, std::size_t channel)
{
    // Odd channels are inverted and louder, and each channel has its own offset, so channels 0 and
    // 2 differ too. At frame 0 channels 0 to 3 give 0, 0.01, 0.02 and 0.03, which makes a swapped
    // channel visible from the first frame.
    return std::sin(0.01f * static_cast<float>(frame)) * (channel % 2 ? -0.5f : 0.25f) + 0.01f * static_cast<float>(channel);
}

TEST(VstRun, EveryFrameIncludingTheTailComesBackWithExactlyTheGain)
{
    auto t = Loaded("gain");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->SetFormat(44100, 2), S_OK);
    ASSERT_EQ(t->Reset(), S_OK);
    Record(t)->setParameter(Record(t), 0, 0.75f); // gain 1.5
    const std::size_t frames = 2048 * 3 + 777;    // three blocks and a tail
    std::vector<float> input(frames * 2);
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t c = 0; c < 2; ++c) input[f * 2 + c] = Signal(f, c);
    const auto output = RunThrough(t, input, 2);
    // The 6921 input frames come back as 6144 from full blocks and 777 from Flush, without the
    // padding.
    ASSERT_EQ(output.size(), input.size());
    for (std::size_t i = 0; i < input.size(); ++i) ASSERT_FLOAT_EQ(output[i], input[i] * 1.5f) << "float " << i;
    // Four blocks are 8192 frames; the last one holds 777 real frames and 1271 of padding.
    EXPECT_EQ(Plugin(t)->framesProcessed, 2048 * 4) << "the tail is one padded block";

    // A new run starts empty; an empty block gives an empty block.
    ASSERT_EQ(t->Reset(), S_OK);
    SAFEARRAY* empty = Block({});
    SAFEARRAY* out = nullptr;
    EXPECT_EQ(t->Process(empty, &out), S_OK);
    // An empty result is an array without elements. Null is what the failed calls give, so callers
    // can tell the two apart.
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(Take(out).empty());
    EXPECT_EQ(t->Flush(&out), S_OK);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(Take(out).empty());
    SafeArrayDestroy(empty);
}

TEST(VstRun, ChannelsAreRoutedBetweenDocumentAndPlugIn)
{
    // expected(output channel, input frame values) for each layout.
    using Expect = std::function<float(std::size_t channel, const float* frame)>;
    struct Case {
        const char* variant;
        int channels;
        // Does not scale anything: a value other than 1.0 only makes the loop select program 1.
        // The factor the output is compared with stands in expect.
        float gain;
        Expect expect;
    };
    const Case cases[] = {
        // One input and output (accumulating only): channel 0 in, both channels out.
        {"mono", 2, 1.0f, [](std::size_t, const float* f) { return f[0]; }},
        {"mono", 1, 1.0f, [](std::size_t, const float* f) { return f[0]; }},
        // Two pins, one document channel.
        {"gain", 1, 1.0f, [](std::size_t, const float* f) { return f[0]; }},
        // Two pins, four document channels: 2 and 3 come back silent.
        {"gain", 4, 1.0f, [](std::size_t c, const float* f) { return c < 2 ? f[c] : 0.0f; }},
        {"gain", 2, 1.2f, [](std::size_t c, const float* f) { return f[c] * 1.2f; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + " with " + std::to_string(c.channels) + " channels");
        auto t = Loaded(c.variant);
        ASSERT_TRUE(t);
        // Program 0 has gain 1.0; the last case selects program 1 (1.2).
        if (c.gain != 1.0f) {
            ASSERT_EQ(t->SetProgram(1), S_OK);
        }
        ASSERT_EQ(t->SetFormat(44100, static_cast<SHORT>(c.channels)), S_OK);
        ASSERT_EQ(t->Reset(), S_OK);
        const std::size_t ch = static_cast<std::size_t>(c.channels);
        // One full block and a tail of 100 frames, so the routing is checked in Process and in
        // Flush.
        const std::size_t frames = 2048 + 100;
        std::vector<float> input(frames * ch);
        for (std::size_t f = 0; f < frames; ++f)
            for (std::size_t k = 0; k < ch; ++k) input[f * ch + k] = Signal(f, k);
        const auto output = RunThrough(t, input, c.channels);
        // The output has the document's channel count, not the plug-in's, even when the plug-in
        // has fewer pins.
        ASSERT_EQ(output.size(), input.size());
        for (std::size_t f = 0; f < frames; ++f)
            for (std::size_t k = 0; k < ch; ++k)
                ASSERT_FLOAT_EQ(output[f * ch + k], c.expect(k, &input[f * ch])) << "frame " << f << " ch " << k;
    }
}

TEST(VstRun, ResetAndFlushFromAnotherThreadDoNotTearAProcessCall)
{
    auto t = Loaded("gain");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->SetFormat(44100, 2), S_OK);
    ASSERT_EQ(t->Reset(), S_OK);
    std::thread streaming([&t] {
        // A constant input at gain 1.0 gives the same 0.5 whichever frames a Reset or Flush takes
        // away in between, so any other value means that a block was changed while it was being
        // filled or read.
        const std::vector<float> input(2 * 3000, 0.5f);
        for (int i = 0; i < 200; ++i) {
            SAFEARRAY* in = Block(input);
            SAFEARRAY* out = nullptr;
            EXPECT_EQ(t->Process(in, &out), S_OK);
            SafeArrayDestroy(in);
            // Whole blocks only, each exactly the input times the gain.
            const auto got = Take(out);
            // A Process call returns only whole stereo blocks of 4096 floats, however the other
            // thread cuts the run; a partial block may come only from Flush.
            EXPECT_EQ(got.size() % (2 * 2048), 0u);
            for (float v : got) ASSERT_FLOAT_EQ(v, 0.5f);
        }
    });
    for (int i = 0; i < 200; ++i) {
        // Alternates between throwing the waiting frames away and collecting them, as both change
        // the buffer the other thread is filling.
        if (i % 2) {
            EXPECT_EQ(t->Reset(), S_OK);
        } else {
            SAFEARRAY* rest = nullptr;
            EXPECT_EQ(t->Flush(&rest), S_OK);
            for (float v : Take(rest)) ASSERT_FLOAT_EQ(v, 0.5f);
        }
    }
    // The thread uses t by reference, so it has to end before t goes out of scope.
    streaming.join();
}

TEST(VstPages, EditorFirstParametersAfterAndOnlyParametersWithoutAnEditor)
{
    struct Case {
        const char* variant;
        std::vector<CLSID> pages;
    };
    const Case cases[] = {
        {"gain", {CLSID_VSTEditorProp, CLSID_VSTParamProp}},
        {"many", {CLSID_VSTParamProp}},
        {"mono", {CLSID_VSTParamProp}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        auto t = Loaded(c.variant);
        ASSERT_TRUE(t);
        CAUUID pages;
        ASSERT_EQ(t->GetPages(&pages), S_OK);
        // Compares the order as well as the set, since the editor page has to come first.
        EXPECT_EQ(std::vector<CLSID>(pages.pElems, pages.pElems + pages.cElems), c.pages);
        CoTaskMemFree(pages.pElems);
    }
}

TEST(VstName, IsTheFileNameWithoutFolderAndExtension)
{
    auto t = Loaded("gain");
    ASSERT_TRUE(t);
    CComBSTR name;
    ASSERT_EQ(t->GetName(&name), S_OK);
    EXPECT_EQ(name.ToUtf8(), "vstfx_gain");
}

// A page that counts the refresh requests it is sent.
class CCountingPage final : public CComObject<CCountingPage, IPropertyPage> {
public:
    HRESULT SetObjects(ULONG, IUnknown**) override { return S_OK; }
    HRESULT GetPageInfo(PROPPAGEINFO*) override { return E_NOTIMPL; }
    HRESULT Activate(wxWindow*, const RECT*, BOOL) override { return E_NOTIMPL; }
    HRESULT Deactivate() override { return S_OK; }
    HRESULT Show(UINT command) override
    {
        // Adds 1 for SW_SHOW and 0 for other commands, so hiding the page is not counted as a
        // refresh.
        shows += command == SW_SHOW;
        return S_OK;
    }
    HRESULT Move(const RECT*) override { return S_OK; }
    HRESULT IsPageDirty() override { return S_FALSE; }
    HRESULT Apply() override { return S_OK; }
    int shows = 0;
};

TEST(VstConnect, APageIsListedOnceAndToldOfProgramChanges)
{
    auto t = Loaded("gain");
    ASSERT_TRUE(t);
    auto page = CCountingPage::Create();
    // The same pointer is used for connecting and disconnecting, as the page is recognised by it.
    IUnknown* asUnknown = static_cast<IPropertyPage*>(page.Get());
    CComPtr<IUnknown> first, second;
    ASSERT_EQ(t->Connect(asUnknown, &first), S_OK);
    ASSERT_EQ(t->Connect(asUnknown, &second), S_OK);
    // The connection handed out is the transform itself, and connecting again returns it without a
    // second entry.
    EXPECT_EQ(first.As<IAudioTransform>().Get(), static_cast<IAudioTransform*>(t.Get()));
    EXPECT_EQ(second.Get(), first.Get());
    // AddRef returns the new count: ours, the transform's and the one just added make 3. A page
    // listed twice with a reference each would give 4. The Release after it undoes the probe.
    EXPECT_EQ(page->AddRef(), 3u) << "one reference of ours, one of the transform";
    page->Release();

    EXPECT_EQ(t->SetProgram(2), S_OK);
    // One refresh for one program change, although the page was connected twice.
    EXPECT_EQ(page->shows, 1);
    EXPECT_EQ(Plugin(t)->current, 2);

    auto stranger = CCountingPage::Create();
    // Disconnecting a page that was never connected succeeds and leaves the listed one alone.
    EXPECT_EQ(t->Disconnect(static_cast<IPropertyPage*>(stranger.Get())), S_OK);
    EXPECT_EQ(t->Disconnect(asUnknown), S_OK);
    // The transform has given up its reference, so only ours and the probe remain.
    EXPECT_EQ(page->AddRef(), 2u);
    page->Release();
    EXPECT_EQ(t->SetProgram(1), S_OK);
    // The count stays at 1, because a disconnected page is no longer told of program changes.
    EXPECT_EQ(page->shows, 1);
}

} // namespace
