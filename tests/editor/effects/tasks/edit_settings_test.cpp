// Values of the mix paste, insert silence and conversion dialogs, and the
// silence insertion itself.
#include <cmath>

#include "effecttasks/EditSettings.h"
#include "task_fixture.h"
#include "win32/profile.h"

using namespace taskstest;

namespace {

// Checks the numbers behind three dialogs: fader positions turned into gains, a silence length
// kept in the profile, and conversion choices kept there too. The profile tests write raw values
// next to Store and Load, so they see both the stored unit and how unusable entries are replaced.
// Silence is also inserted into a real document and undone. Profile values outlive a single call,
// so the order of the steps within a test matters.
class EditSettings : public TaskTest {};

TEST(MixPasteSettings, FaderPositionsBecomeLinearGains)
{
    struct Case {
        long tenths;
        float level;
    };
    // Positions are tenths of a decibel, the gain 10^(dB / 20): -60 is -6 dB, or 0.501187. Below
    // -480 the gain is exactly 0, and above 120 it stays at the 12 dB value.
    const Case cases[] = {{-481, 0.0f}, {-5000, 0.0f}, {-480, 0.003981f}, {-60, 0.501187f},
                          {0, 1.0f},    {120, 3.981072f}, {500, 3.981072f}};
    for (const auto& k : cases) EXPECT_NEAR(k.level, CMixPasteSettings::FaderLevel(k.tenths), 1e-5) << k.tenths;
    CMixPasteSettings s;
    EXPECT_FALSE(s.WholeClipboard());
    // Any other setting is left at its default, so this field alone switches the answer.
    s.nTargetDuration = 1;
    EXPECT_TRUE(s.WholeClipboard());
}

TEST_F(EditSettings, SilenceLengthIsKeptInHundredthsOfASecond)
{
    // Has to come before the first write to this entry, or the default would not show.
    EXPECT_FLOAT_EQ(10.0f, CInsertSilenceSettings::Load()) << "default";
    WriteProfileInt("InsertSilence", "Length", 250);
    EXPECT_FLOAT_EQ(2.5f, CInsertSilenceSettings::Load());
    CInsertSilenceSettings::Store(1.234f);
    // 1.234 s is 123.4 hundredths and is stored as 123.
    EXPECT_EQ(123u, GetProfileInt("InsertSilence", "Length", 0));
    CInsertSilenceSettings::Store(-1.0f);
    CInsertSilenceSettings::Store(NAN);
    EXPECT_EQ(123u, GetProfileInt("InsertSilence", "Length", 0)) << "unusable lengths are not stored";
    // Written past Store, which refuses negative lengths, so Load must check for itself.
    WriteProfileInt("InsertSilence", "Length", -5);
    EXPECT_FLOAT_EQ(10.0f, CInsertSilenceSettings::Load());

    struct Case {
        float seconds;
        long rate;
        std::int64_t frames;
    };
    // 2.5 x 44100 = 110250. 0.00001 s is 0.441 of a frame and gives 0, a valid empty length, while
    // -1 marks unusable input. 3e18 s at 512000 Hz would overflow 64 bits.
    const Case cases[] = {{2.5f, 44100, 110250}, {0.00001f, 44100, 0}, {1.0f, 0, -1},
                          {-1.0f, 44100, -1},    {INFINITY, 44100, -1}, {3e18f, 512000, -1}};
    for (const auto& k : cases)
        EXPECT_EQ(k.frames, CInsertSilenceSettings::Frames(k.seconds, k.rate)) << k.seconds << " s at " << k.rate;
}

TEST_F(EditSettings, SilenceIsInsertedAsOneUndoStep)
{
    const Samples original = Noise(3000, 2, 61);
    auto audio = MakeAudio(original, 2);
    auto undo = WatchUndo(audio);
    ASSERT_EQ(S_OK, InsertSilence(audio, 1000, 2500));
    // Position and length are in frames, the vectors in samples: frame 1000 of stereo is sample
    // 2000, and 2500 frames are 5000 zeros.
    Samples expected(original.begin(), original.begin() + 2000);
    expected.insert(expected.end(), 5000, 0.0f);
    expected.insert(expected.end(), original.begin() + 2000, original.end());
    EXPECT_EQ(expected, ReadAll(audio));
    EXPECT_EQ((std::vector<std::string>{"Insert Silence"}), undo->names);
    ASSERT_TRUE(undo->Undo(audio));
    EXPECT_EQ(original, ReadAll(audio));
    EXPECT_EQ(E_INVALIDARG, InsertSilence(audio, 0, -1));
    EXPECT_EQ(E_INVALIDARG, InsertSilence(nullptr, 0, 10));
}

TEST_F(EditSettings, ConversionChoicesFallBackToDefaultsWhenOutOfRange)
{
    // A null key name deletes the whole section, so the defaults below do not depend on stored
    // values.
    WriteProfileString("ConvertFormatDlg", nullptr, nullptr);  // what an earlier run stored
    CConvertFormatSettings s = CConvertFormatSettings::Load();
    EXPECT_EQ(44100, s.nRate);
    EXPECT_EQ(16, s.nBits);
    EXPECT_EQ(2, s.nChannels);
    EXPECT_EQ(2, s.nDitherMode);
    // The order is rate, bits, channels, dither: 24 bits and 6 channels.
    s = {96000, 24, 6, 1};
    ASSERT_TRUE(s.Store());
    const CConvertFormatSettings back = CConvertFormatSettings::Load();
    EXPECT_EQ(96000, back.nRate);
    EXPECT_EQ(24, back.nBits);
    EXPECT_EQ(6, back.nChannels);
    EXPECT_EQ(1, back.nDitherMode);
    WriteProfileInt("ConvertFormatDlg", "SampleRate", 0);
    WriteProfileInt("ConvertFormatDlg", "Channels", 3);
    // Fields are repaired one by one: the bad rate and channel count get defaults while the stored
    // 24 bits survive.
    const CConvertFormatSettings fixed = CConvertFormatSettings::Load();
    EXPECT_EQ(44100, fixed.nRate);
    EXPECT_EQ(2, fixed.nChannels);
    EXPECT_EQ(24, fixed.nBits);
    EXPECT_FALSE((CConvertFormatSettings{600000, 16, 2, 0}.Store()));
}

} // namespace
