// What every built-in effect promises, over one table of all of them: block
// partition does not change the output, output lines up with input, states
// round-trip and bad ones are refused, silence stays silence where the
// effect is linear, bypass is bit-exact, and nothing non-finite comes out.
#include <cstring>
#include <functional>
#include <random>

#include "common/PropertyPage.h"
#include "effect_support.h"
#include "engineeffects/effect_info.h"
#include "engineeffects/restoration.h"

namespace {

using namespace fxtest;
namespace fx = sv::fx;

// Drives one set of checks over a table that pairs each effect's class with settings that make it
// work. The parameterized tests get their effect from Configured, which creates it, sets the
// format, applies the row's settings and then marks the section; they then run a fixed signal
// through it and look at the output or at the error codes. Tests of their own at the end compare
// the table with the registered effects, count the refreshes a connected page gets, and switch
// bypass between two blocks of one run.
struct EffectCase {
    const char* name;
    const CLSID* clsid;
    // False for the signal generator alone; the silence test skips that row.
    bool silenceStaysSilent;
    // Settings away from the defaults that exercise the effect's paths.
    std::function<void(IAudioTransform*)> configure;
};

// Fills `configure` where the defaults will do, since calling an empty std::function throws.
void NoSettings(IAudioTransform*) {}

// A new built-in effect needs a row here or in the time and space table, or the count in
// EveryEffectIsListedOnceAndCreatableByClass no longer matches.
const EffectCase kCases[] = {
    {"AdjustVolume", &CLSID_AdjustVolume, true, [](IAudioTransform* e) { SetParam(e, fx::volume::kGainDb, -4.5f); }},
    {"VolumeCurve", &CLSID_VolumeCurve, true,
     [](IAudioTransform* e) {
         SetParam(e, fx::curve::kPointCount, 3);
         SetParam(e, fx::curve::PositionIndex(1), 0.4f);
         SetParam(e, fx::curve::GainIndex(1), -12.0f);
         SetParam(e, fx::curve::PositionIndex(2), 1.0f);
     }},
    {"Fades", &CLSID_Fades, true,
     [](IAudioTransform* e) {
         // 200 ms is 8820 frames at 44100 Hz, so the fade-in ends well inside the 40000 frames of
         // the test signal.
         SetParam(e, fx::fades::kInMs, 200);
         SetParam(e, fx::fades::kFadeOut, 1);
         SetParam(e, fx::fades::kOutShape, 3);
     }},
    {"ChannelMixer", &CLSID_ChannelMixer, true,
     [](IAudioTransform* e) {
         SetParam(e, fx::mixer::MatrixIndex(0, 1), 0.3f);
         SetParam(e, fx::mixer::MatrixIndex(1, 0), -0.7f);
     }},
    {"DynamicProcessor", &CLSID_DynamicProcessor, true,
     [](IAudioTransform* e) {
         SetParam(e, fx::dynamics::kThresholdDb, -30);
         SetParam(e, fx::dynamics::kDetector, 1);
     }},
    {"Limiter", &CLSID_Limiter, true,
     [](IAudioTransform* e) {
         SetParam(e, fx::limiter::kInputGainDb, 12);
         SetParam(e, fx::limiter::kLookaheadMs, 3);
     }},
    {"MultibandCompressor", &CLSID_MultibandCompressor, true,
     [](IAudioTransform* e) { SetParam(e, fx::multiband::kBandsChoice, 2); }},
    {"Distortion", &CLSID_Distortion, true, [](IAudioTransform* e) { SetParam(e, fx::distortion::kMixPercent, 70); }},
    {"Equalizer", &CLSID_Equalizer, true,
     [](IAudioTransform* e) {
         SetParam(e, fx::eq::BandIndex(2, fx::eq::kGainDb), 6);
         SetParam(e, fx::eq::GraphicIndex(4), -3);
     }},
    {"StereoEnhancer", &CLSID_StereoEnhancer, true, NoSettings},
    {"PhonoFilter", &CLSID_PhonoFilter, true, [](IAudioTransform* e) { SetParam(e, fx::phono::kCurve, 1); }},
    {"SignalGenerator", &CLSID_SignalGenerator, false,
     [](IAudioTransform* e) {
         SetParam(e, fx::generator::kWaveform, 6);
         SetParam(e, fx::generator::kMix, 1);
     }},
    {"NoiseReduction", &CLSID_NoiseReduction, true, [](IAudioTransform* e) { SetParam(e, fx::denoise::kLevel, 0.8f); }},
    {"ClickFilter", &CLSID_ClickFilter, true, [](IAudioTransform* e) { SetParam(e, fx::declick::kDeclickerLevel, 0.9f); }},
    {"Declipper", &CLSID_Declipper, true, [](IAudioTransform* e) { SetParam(e, fx::declip::kLevel, 0.7f); }},
    {"HighFrequencyRebirth", &CLSID_HighFrequencyRebirth, true,
     [](IAudioTransform* e) { SetParam(e, fx::hfrebirth::kCutoffHz, 5000.0f); }},
};

class EffectContract : public ::testing::TestWithParam<EffectCase> {
protected:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

    // Uses EXPECT because gtest's ASSERT macros return without a value and so do not compile in a
    // function that returns one.
    CComPtr<IAudioTransform> Configured()
    {
        auto e = MakeEffect(*GetParam().clsid);
        EXPECT_EQ(S_OK, e->SetFormat(kRate, kChannels));
        GetParam().configure(e);
        // As long as the test signal but not starting at zero: frames 1000 to 41000.
        e->SetSection(1000, 1000 + kFrames);
        return e;
    }

    // Noise with a level that jumps and a tone under it.
    static std::vector<float> TestSignal()
    {
        // The fixed seed gives the same signal on each call, so a failure can be repeated.
        std::mt19937 rng(7);
        std::normal_distribution<float> noise(0.0f, 0.2f);
        std::vector<float> v(static_cast<std::size_t>(kFrames) * kChannels);
        for (int i = 0; i < kFrames; ++i) {
            // Frames 0 to 8999 are quiet, 9000 to 17999 loud, and so on. The loud stretches can
            // pass full scale: 1.5 * (0.5 + 0.2) is already 1.05 with noise at one standard
            // deviation.
            const float level = (i / 9000) % 2 ? 1.5f : 0.1f;
            // The channels differ in noise and in tone, 0.03 radians a frame in the first and 0.06
            // in the second, so swapped or merged channels change the output.
            for (int c = 0; c < kChannels; ++c)
                v[static_cast<std::size_t>(i * kChannels + c)] =
                    level * (noise(rng) + 0.5f * std::sin(0.03f * static_cast<float>(i) * static_cast<float>(c + 1)));
        }
        return v;
    }
    // Declared after its uses, which works because member function bodies see the complete class.
    static constexpr int kFrames = 40000;
};

TEST_P(EffectContract, AnyBlockPartitionGivesTheSameAlignedOutput)
{
    auto e = Configured();
    const auto in = TestSignal();
    // The whole signal in one block is the reference that the other partitions have to match.
    const auto whole = RunBlocks(e, in, kChannels, {kFrames});
    ASSERT_EQ(in.size(), whole.size()) << "output lines up with input";
    // Single frames, uneven mixes and sizes on and just past a power of two would show state that
    // moves on per block instead of per frame.
    ExpectSameOutputInAnyBlocks(e, in, kChannels, whole, {{1}, {7, 1, 300}, {512, 513, 2}, {4096}});
}

TEST_P(EffectContract, StateRoundTripsAndBadStatesAreRefused)
{
    auto e = Configured();
    const auto saved = SaveState(e);
    // Besides the refusals every effect makes: a newer state version, and a
    // NaN for the last parameter.
    auto newer = saved;
    // Only this byte differs from a state that is valid, so a refusal can come from nothing else.
    newer[8] = static_cast<unsigned char>(newer[8] + 1);
    auto nan = saved;
    const float qnan = std::numeric_limits<float>::quiet_NaN();
    // Relies on the state ending with the last parameter as a 4-byte float. Anything stored after
    // the parameters would make this overwrite the wrong field.
    std::memcpy(nan.data() + saved.size() - 4, &qnan, 4);
    ExpectStateContract(e, *GetParam().clsid, {newer, nan});
}

TEST_P(EffectContract, SilenceInGivesSilenceOutWhereLinear)
{
    if (!GetParam().silenceStaysSilent) GTEST_SKIP() << "makes its own signal";
    auto e = Configured();
    const std::vector<float> silence(static_cast<std::size_t>(kFrames) * kChannels, 0.0f);
    const auto out = RunAll(e, silence, kChannels);
    ASSERT_EQ(silence.size(), out.size());
    // The comparison also takes -0.0 as silence. ASSERT stops at the first bad sample instead of
    // reporting up to 80000 of them.
    for (float v : out) ASSERT_EQ(0.0f, v);
}

TEST_P(EffectContract, BypassPassesTheInputBitForBit)
{
    auto e = Configured();
    CComPtr<IBypass> bypass = e.As<IBypass>();
    ASSERT_TRUE(bypass);
    // Set before the first block, so the whole run is bypassed. A switch in the middle of a run
    // crossfades instead, as the EffectBypass test shows.
    ASSERT_EQ(S_OK, bypass->SetBypass(VARIANT_TRUE));
    const auto in = TestSignal();
    const auto out = RunBlocks(e, in, kChannels, {333, 1});
    ASSERT_EQ(in.size(), out.size());
    // Compares bytes, so even a zero that changed its sign would fail.
    EXPECT_EQ(0, std::memcmp(in.data(), out.data(), in.size() * sizeof(float)));
}

TEST_P(EffectContract, FiniteInputNeverGivesNonFiniteOutput)
{
    std::mt19937 rng(3);
    // Up to 60 dB above full scale, to push gains, detectors and feedback paths hard.
    std::uniform_real_distribution<float> loud(-1000.0f, 1000.0f);
    std::vector<float> in(6000 * kChannels);
    for (auto& v : in) v = loud(rng);
    // The step is odd, so the zeros fall on the two channels in turn: samples 0, 997, 1994.
    for (std::size_t i = 0; i < in.size(); i += 997) in[i] = 0.0f;
    // Pass -1 keeps the row's own settings, and later passes load presets 0, 1 and so on. The
    // count is known only once an effect exists, so the loop ends from inside: with 3 presets it
    // breaks at 3. Each pass takes a new effect, so no state carries over from the preset before.
    for (int preset = -1;; ++preset) {
        auto e = Configured();
        LONG presets = 0;
        e.As<IStaticFilterPreset>()->GetPresetCount(&presets);
        if (preset >= presets) break;
        if (preset >= 0) {
            ASSERT_EQ(S_OK, e.As<IStaticFilterPreset>()->SetPreset(preset));
        }
        // Both ends of the accepted range of rates, where filter coefficients are most extreme.
        for (int rate : {8000, 192000}) {
            ASSERT_EQ(S_OK, e->SetFormat(rate, kChannels));
            const auto out = RunAll(e, in, kChannels);
            for (float v : out) ASSERT_TRUE(std::isfinite(v)) << "preset " << preset << " at " << rate;
        }
    }
}

TEST_P(EffectContract, FormatsOutsideTheRangeAreRefusedAndEveryChannelCountRuns)
{
    auto e = Configured();
    // One step outside each limit: rates run from 8000 to 192000 Hz and channels from 1 to 8.
    EXPECT_EQ(E_INVALIDARG, e->SetFormat(7999, 2));
    EXPECT_EQ(E_INVALIDARG, e->SetFormat(192001, 2));
    EXPECT_EQ(E_INVALIDARG, e->SetFormat(44100, 0));
    EXPECT_EQ(E_INVALIDARG, e->SetFormat(44100, 9));
    // An empty block is legal and gives an empty block back.
    ASSERT_EQ(S_OK, e->Reset());
    SAFEARRAY* empty = SafeArrayCreateVector(VT_R4, 0, 0);
    SAFEARRAY* nothing = nullptr;
    EXPECT_EQ(S_OK, e->Process(empty, &nothing));
    // ASSERT, because the lines below need a real array.
    ASSERT_NE(nullptr, nothing);
    EXPECT_EQ(0u, SafeArrayGetTotalCount(nothing));
    // The output array belongs to the caller, even when it is empty.
    SafeArrayDestroy(nothing);
    SafeArrayDestroy(empty);
    for (short channels : {1, 3, 8}) {
        ASSERT_EQ(S_OK, e->SetFormat(48000, channels));
        std::vector<float> in(static_cast<std::size_t>(3000 * channels), 0.25f);
        EXPECT_EQ(in.size(), RunAll(e, in, channels).size());
        // A block that is not whole frames is refused.
        SAFEARRAY* odd = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(channels + 1));
        // A made-up non-null value, never dereferenced, which shows whether Process sets the
        // output to null when it refuses.
        SAFEARRAY* out = reinterpret_cast<SAFEARRAY*>(1);
        // In mono the 2 samples are two whole frames and therefore legal. With 3 channels the
        // block has 4 samples and with 8 it has 9, one too many each time.
        if (channels > 1) {
            EXPECT_EQ(E_INVALIDARG, e->Process(odd, &out));
            EXPECT_EQ(nullptr, out);
        }
        SafeArrayDestroy(odd);
    }
}

TEST_P(EffectContract, NameParametersPresetsAndPages)
{
    auto e = Configured();
    const fx::EffectInfo* info = fx::FindEffectInfo(*GetParam().clsid);
    ASSERT_NE(nullptr, info);
    BSTR name = nullptr;
    ASSERT_EQ(S_OK, e->GetName(&name));
    // The length comes from the BSTR itself, not from a search for the terminator.
    EXPECT_EQ(std::string(info->name), Utf16ToUtf8(std::u16string_view(name, SysStringLen(name))));
    SysFreeString(name);

    CAUUID pages;
    ASSERT_EQ(S_OK, e->GetPages(&pages));
    ASSERT_EQ(1u, pages.cElems);
    EXPECT_EQ(*info->page, pages.pElems[0]);
    // GetPages allocates the array and the caller frees it with the COM task allocator.
    CoTaskMemFree(pages.pElems);

    auto params = e.As<IEffectParameters>();
    float v = 0;
    // The number of parameters is the first index past the end.
    EXPECT_EQ(E_INVALIDARG, params->GetParameter(static_cast<LONG>(info->params.size()), &v));
    EXPECT_EQ(E_INVALIDARG, params->SetParameter(-1, 0.0f));
    // Values are clamped to their ranges.
    ASSERT_EQ(S_OK, params->SetParameter(0, 1e9f));
    ASSERT_EQ(S_OK, params->GetParameter(0, &v));
    // A value out of range is accepted and clamped, while an index out of range is an error.
    EXPECT_EQ(info->params[0].maxValue, v);

    auto presets = e.As<IStaticFilterPreset>();
    LONG count = 0;
    ASSERT_EQ(S_OK, presets->GetPresetCount(&count));
    EXPECT_GE(count, 3);
    WCHAR buffer[100];
    ASSERT_EQ(S_OK, presets->GetPresetName(0, buffer, 100));
    EXPECT_NE(0, buffer[0]);
    WCHAR tiny[3];
    ASSERT_EQ(S_OK, presets->GetPresetName(0, tiny, 3));
    // A short buffer still succeeds: two characters of the name fit, and the last place holds the
    // terminator.
    EXPECT_EQ(0, tiny[2]);
    EXPECT_EQ(E_INVALIDARG, presets->SetPreset(count));
}

// gtest builds the test names from these, so each has to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(AllEffects, EffectContract, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EffectTable, EveryEffectIsListedOnceAndCreatableByClass)
{
    // The effects that change length or ring on have their own table
    // (time_space_test.cpp).
    EXPECT_EQ(std::size(kCases) + TimeSpaceCaseCount(), sv::fx::AllEffectInfos().size());
    // EXPECT carries on after a failure, so one run names each class that cannot be created.
    for (const auto& c : kCases) EXPECT_TRUE(MakeEffect(*c.clsid)) << c.name;
    CComPtr<IAudioTransform> none;
    EXPECT_TRUE(FAILED(CoCreateInstance(MakeGuid("{00000000-0000-0000-0000-0000000000FF}"), none)));
}

// A page that counts how often the effect told it to refresh.
class CountingPage final : public CComObject<CountingPage, IPropertyPage> {
public:
    int shows = 0;
    HRESULT SetObjects(ULONG, IUnknown**) override { return S_OK; }
    HRESULT GetPageInfo(PROPPAGEINFO*) override { return E_NOTIMPL; }
    HRESULT Activate(wxWindow*, const RECT*, BOOL) override { return S_OK; }
    HRESULT Deactivate() override { return S_OK; }
    HRESULT Show(UINT command) override
    {
        // Only a show counts as a refresh; hiding the page must not add to it.
        if (command == SW_SHOW) ++shows;
        return S_OK;
    }
    HRESULT Move(const RECT*) override { return S_OK; }
    HRESULT IsPageDirty() override { return S_FALSE; }
    HRESULT Apply() override { return S_OK; }
};

TEST(EffectPages, ConnectedPagesHearOfLoadedStatesAndPresetsOnce)
{
    auto e = MakeEffect(CLSID_Equalizer);
    auto connect = e.As<ITransformGUIConnect>();
    auto page = CountingPage::Create();
    // Connects the same page twice. If the effect listed it twice, the single preset change below
    // would count 2 shows instead of 1.
    for (int i = 0; i < 2; ++i) {
        IUnknown* back = nullptr;
        ASSERT_EQ(S_OK, connect->Connect(static_cast<IPropertyPage*>(page.Get()), &back));
        EXPECT_EQ(static_cast<IUnknown*>(e.Get()), back);
        // Connect hands back a counted reference, so each call needs its own Release.
        back->Release();
    }
    ASSERT_EQ(S_OK, e.As<IStaticFilterPreset>()->SetPreset(1));
    EXPECT_EQ(1, page->shows);
    // Loading the effect's own state changes no value, yet the page must still be told.
    ASSERT_EQ(S_OK, LoadState(e, SaveState(e)));
    EXPECT_EQ(2, page->shows);
    EXPECT_EQ(S_OK, connect->Disconnect(static_cast<IPropertyPage*>(page.Get())));
    // Disconnecting a page that is no longer connected still succeeds, and the one call before
    // must have undone both connects.
    EXPECT_EQ(S_OK, connect->Disconnect(static_cast<IPropertyPage*>(page.Get())));
    ASSERT_EQ(S_OK, e.As<IStaticFilterPreset>()->SetPreset(0));
    EXPECT_EQ(2, page->shows);
}

TEST(EffectBypass, SwitchingDuringARunCrossfadesAndEndsExact)
{
    auto e = MakeEffect(CLSID_AdjustVolume);
    ASSERT_EQ(S_OK, e->SetFormat(8000, 1));
    SetParam(e, sv::fx::volume::kGainDb, -20.0f);
    ASSERT_EQ(S_OK, e->Reset());
    std::vector<float> ones(8000, 1.0f);
    // Feeds one block without a Reset, so the effect's state carries over from one call to the
    // next and the bypass switch falls inside a run.
    auto process = [&](const std::vector<float>& in) {
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(in.size()));
        void* d;
        SafeArrayAccessData(block, &d);
        std::copy(in.begin(), in.end(), static_cast<float*>(d));
        SafeArrayUnaccessData(block);
        SAFEARRAY* out = nullptr;
        e->Process(block, &out);
        SafeArrayDestroy(block);
        return Drain(out);
    };
    auto first = process(ones);
    // -20 dB is a factor of 10^(-20/20) = 0.1.
    EXPECT_NEAR(0.1f, first.back(), 1e-6f);
    e.As<IBypass>()->SetBypass(VARIANT_TRUE);
    auto second = process(ones);
    // 10 ms at 8 kHz: a ramp of 80 samples, then the input itself.
    EXPECT_GT(second[40], 0.3f);
    // Halfway through the ramp a linear blend of 0.1 and 1.0 gives about 0.55; the limits leave
    // room for other curves.
    EXPECT_LT(second[40], 0.7f);
    EXPECT_EQ(1.0f, second[100]);
    // From 0.1 up to 1.0 the level may never step back, so a click or a dip at the switch fails
    // here.
    for (std::size_t i = 1; i < 100; ++i) EXPECT_GE(second[i], second[i - 1]);
}

} // namespace
