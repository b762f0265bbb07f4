// The mixer backends: the scripted one as tests use it, and ALSA's on this
// machine (no card in CI: no mixer; with a card: its capture lines).
#include <gtest/gtest.h>

#include "mixer/mixer_backend.h"

namespace sv::mixer {
namespace {

TEST(ScriptedMixer, AnswersFromItsTablesAndRecordsItsCalls)
{
    CScriptedMixer m;
    m.lines = {{"Mic", true, 0, 100, 40}, {"Line", false, 0, 0, 0}};
    m.muxItems = {"Mic", "Line"};
    m.muxValues = {false, true};
    std::string name;
    ASSERT_TRUE(m.GetLineName(1, name));
    EXPECT_EQ(name, "Line");
    EXPECT_FALSE(m.GetLineName(2, name));
    long lo = -1, hi = -1, v = -1;
    EXPECT_TRUE(m.GetVolumeRange(0, lo, hi));
    EXPECT_EQ(hi, 100);
    EXPECT_FALSE(m.GetVolume(1, v)); // no volume control
    EXPECT_EQ(v, -1);
    EXPECT_TRUE(m.SetVolume(0, 70));
    EXPECT_FALSE(m.SetMuxValues({true}));
    EXPECT_TRUE(m.SetMuxValues({true, false}));
    EXPECT_EQ(m.calls, (std::vector<std::string>{"SetVolume 0 70", "SetMux 1 0"}));
    m.hasMux = false;
    EXPECT_EQ(m.GetMuxItemCount(), -1);
}

TEST(AlsaMixer, CardOfADeviceName)
{
    struct Case {
        const char* name;
        int card;
    };
    for (const Case c : {Case{"HDA Intel PCH: ALC892 Analog (hw:0,0)", 0}, Case{"USB Audio: - (hw:2,0)", 2},
                         Case{"hw:1", 1}, Case{"default", -1}, Case{"pulse", -1}, Case{"", -1}}) {
        EXPECT_EQ(AlsaCardOfDevice(c.name), c.card) << c.name;
    }
}

TEST(AlsaMixer, OpensTheCardsCaptureLinesOrAnswersNoMixer)
{
    // A card that does not exist never has a mixer.
    EXPECT_EQ(OpenAlsaMixer("Nothing (hw:63,0)"), nullptr);
    auto mixer = OpenAlsaMixer("default");
    if (!mixer)
        GTEST_SKIP() << "this machine has no ALSA mixer with capture elements";
    // With one, every line has a name and a readable volume on its range.
    for (int i = 0; i < mixer->GetLineCount(); ++i) {
        std::string name;
        EXPECT_TRUE(mixer->GetLineName(i, name));
        EXPECT_FALSE(name.empty());
        long lo = 0, hi = 0, v = 0;
        if (mixer->GetVolumeRange(i, lo, hi) && mixer->GetVolume(i, v)) {
            EXPECT_LE(lo, v);
            EXPECT_LE(v, hi);
        }
    }
    std::vector<bool> values;
    if (mixer->GetMuxItemCount() > 0) {
        EXPECT_TRUE(mixer->GetMuxValues(values));
        EXPECT_EQ(values.size(), size_t(mixer->GetMuxItemCount()));
    }
}

} // namespace
} // namespace sv::mixer
