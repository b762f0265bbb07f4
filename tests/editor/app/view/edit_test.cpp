// The wave view's edit commands over the editor's audio document: the
// direct-edit rule, every edit against a plain model of the samples with
// whole and partial channel masks, undo back to the original bit for bit,
// the refusals, the enable rules and multi-step undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include <sndfile.h>

#include "appdoc/AudioDoc.h"
#include "appdoc/SaveServices.h"
#include "appview/EditPrompts.h"
#include "enginefilters/engine_filters.h"
#include "framework/command_ids.h"
#include "testsupport/audio_samples.h"
#include "testsupport/test_home.h"
#include "appview/EditRule.h"
#include "appview/ViewCommands.h"
#include "com/com.h"
#include "framework/msgbox.h"
#include "view_fixture.h"
#include "view_test_env.h"

namespace {

// Interleaved samples with their channel count: the model of a recording.
struct Audio {
    // Frames divides by this, so it must not be 0 when that is called. An empty model still
    // carries its channel count.
    int channels = 2;
    std::vector<float> s;

    // Counts whole frames: 40000 samples in 2 channels are 20000 frames.
    std::int64_t Frames() const { return std::int64_t(s.size()) / channels; }
    // Frame 5, channel 1 of a stereo recording is s[5 * 2 + 1], that is s[11]. The index is not
    // checked.
    float& At(std::int64_t f, int c) { return s[size_t(f * channels + c)]; }
    float At(std::int64_t f, int c) const { return s[size_t(f * channels + c)]; }
    // The range is half-open, here and in Erase: Range(1000, 1500) holds 500 frames, the last of
    // them 1499.
    Audio Range(std::int64_t a, std::int64_t b) const
    {
        return Audio{channels, std::vector<float>(s.begin() + a * channels, s.begin() + b * channels)};
    }
    void Erase(std::int64_t a, std::int64_t b) { s.erase(s.begin() + a * channels, s.begin() + b * channels); }
    // The samples go in as they stand, so other needs the same channel count; otherwise the
    // channels behind the insertion would change places. An at equal to Frames() appends.
    void Insert(std::int64_t at, const Audio& other) { s.insert(s.begin() + at * channels, other.s.begin(), other.s.end()); }
};

// Distinct values in every frame and channel, none of them 0.
Audio Pattern(std::int64_t frames, int channels, float offset)
{
    // A ramp that climbs 1/8000 a frame and starts over every 4000 frames, with the second channel
    // 0.03125 above the first. At offset -0.4 it stays below 0.17, while a clip at offset 0.2
    // begins at about 0.23, so pasted frames cannot pass for recorded ones.
    Audio a{channels, {}};
    for (std::int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            a.s.push_back(offset + float(f % 4000) / 8000.0f + 0.03125f * float(c + 1));
    return a;
}

CComPtr<IAudioData> AudioObject(const Audio& a, LONG rate)
{
    // Storage and data object get the same rate and channel count, and the count must be the one
    // by which the samples are interleaved.
    return AudioDataWith(StorageWith(a.s, rate, SHORT(a.channels)), rate, SHORT(a.channels), 32);
}

// Takes the channel count from the object's own format and not from the test, so that Same can
// report a result of the wrong shape as well as wrong values.
Audio Read(IAudioData* data)
{
    Audio out;
    auto source = CComPtr<IAudioData>(data).As<IAudioSource>();
    LONG rate = 0;
    SHORT channels = 0;
    source->GetFormat(&rate, &channels);
    out.channels = channels;
    out.s = ReadAllSamples(data);
    return out;
}

::testing::AssertionResult Same(const Audio& got, const Audio& want, float tolerance = 0.0f)
{
    // Checked first because the loop below uses one index for both vectors, which is valid only
    // when their sizes agree.
    if (got.channels != want.channels || got.s.size() != want.s.size())
        return ::testing::AssertionFailure() << "shape " << got.channels << "x" << got.Frames() << " instead of "
                                             << want.channels << "x" << want.Frames();
    // The comparison is a negated <= so that a NaN counts as a difference; a plain > would be
    // false for it and let it pass. With the default tolerance of 0 the samples have to be equal.
    for (size_t i = 0; i < got.s.size(); ++i)
        if (!(std::fabs(got.s[i] - want.s[i]) <= tolerance))
            return ::testing::AssertionFailure() << "frame " << i / size_t(got.channels) << " channel "
                                                 << i % size_t(got.channels) << ": " << got.s[i] << " instead of "
                                                 << want.s[i];
    return ::testing::AssertionSuccess();
}

// The table keeps the document at 2 channels and 44100 Hz and varies the command, the view's mask
// and the clipboard. In its rows a paste is direct only if the view shows both channels and the
// clipboard offers both at the document's rate.
TEST(EditRuleTest, WhichCommandsEditDirectly)
{
    // The rate comes first, then the channel count, and the channel mask last. Bit 0 of a mask is
    // the first channel and bit 1 the second, so 0x3 covers a stereo clipboard.
    const CClipboardInfo stereo{44100, 2, 16, 1000, 0x3};
    const CClipboardInfo oneOfTwo{44100, 2, 16, 1000, 0x1};
    // Mask bits beyond the clipboard's channels do not count: 0xFFFF with two channels routes like
    // 0x3.
    const CClipboardInfo maskBeyond{44100, 2, 16, 1000, 0xFFFF};
    const CClipboardInfo otherRate{48000, 2, 16, 1000, 0x3};
    const CClipboardInfo mono{44100, 1, 16, 1000, 0x1};
    // Describes no clipboard at all. It serves the commands that do not paste, and one Paste row
    // that expects a task.
    const CClipboardInfo none{};
    using C = EditCommand;
    using R = EditRoute;
    struct Case {
        C command;
        DWORD viewMask;
        CClipboardInfo clip;
        R route;
    };
    // A partial mask acts differently by command. Copy, Cut, Crop and InsertSilence treat all
    // channels alike and stay direct, Mute on one channel becomes a task, and Delete on one
    // channel is refused.
    const Case cases[] = {
        {C::Copy, 0x1, none, R::Direct},
        {C::Cut, 0x2, none, R::Direct},
        {C::Crop, 0x1, none, R::Direct},
        {C::InsertSilence, 0x2, none, R::Direct},
        {C::Paste, 0x3, stereo, R::Direct},
        {C::Paste, 0x3, maskBeyond, R::Direct},
        {C::Paste, 0x1, stereo, R::Task},
        {C::Paste, 0x3, oneOfTwo, R::Task},
        {C::Paste, 0x3, otherRate, R::Task},
        {C::Paste, 0x3, mono, R::Task},
        {C::Paste, 0x3, none, R::Task},
        {C::OverwritePaste, 0x3, stereo, R::Direct},
        {C::OverwritePaste, 0x2, stereo, R::Task},
        {C::OverwritePaste, 0x3, otherRate, R::Task},
        {C::Mute, 0x3, none, R::Direct},
        {C::Mute, 0x1, none, R::Task},
        {C::Delete, 0x3, none, R::Direct},
        {C::Delete, 0x2, none, R::Refused},
        {C::MixPaste, 0x3, stereo, R::Task},
        {C::Reverse, 0x3, none, R::Task},
        {C::RemoveDCOffset, 0x3, none, R::Task},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "command " << int(c.command) << " mask " << c.viewMask << " clip "
                                          << c.clip.nChannels << "ch/" << c.clip.nRate << "/" << c.clip.dwMask);
        EXPECT_EQ(RouteOf(c.command, c.viewMask, 2, 44100, c.clip), c.route);
    }
    // A mono document: its one channel is all channels.
    EXPECT_EQ(RouteOf(C::Paste, 0x1, 1, 44100, mono), R::Direct);
    EXPECT_EQ(RouteOf(C::Delete, 0x1, 1, 44100, none), R::Direct);
    // A document without channels pastes nothing directly.
    EXPECT_EQ(RouteOf(C::Paste, 0x0, 0, 0, stereo), R::Task);
}

// Gives each test a document with a known stereo recording and collects message boxes, so that a
// refusal can be checked and does not wait for a user. Tests set the state with Select and
// SetClipboard, issue commands with Run and compare what Read returns with a model.
struct EditTest : ViewTest {
    static constexpr std::int64_t kFrames = 20000;
    CDocTemplate* audioTemplate = nullptr;
    CAudioDoc* doc = nullptr;
    CWaveView* view = nullptr;
    // What SetUp loads into the document. Tests build their expected results from copies and leave
    // this one as it is, since it is also the measure for undo.
    Audio original;
    std::vector<wxString> boxes;
    // TearDown puts this back, because the presenter installed by SetUp captures the fixture and
    // must not be called after it is gone.
    MessageBoxPresenter previousBoxes;

    void SetUp() override
    {
        ViewTest::SetUp();
        audioTemplate = AddAudioDocTemplate();
        // Answers each box with OK and keeps its text; the caption and the flags are dropped.
        previousBoxes = SetMessageBoxPresenter([this](const wxString& text, const wxString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        original = Pattern(kFrames, 2, -0.4f);
        doc = OpenAudioDoc();
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(doc->LoadFromSource(AudioObject(original, kRate).As<IAudioSource>()));
        view = dynamic_cast<CWaveView*>(doc->GetViews().front());
        // The display notices the new format on its next tick.
        ASSERT_TRUE(WaitFor([this] {
            // The value 3 has one bit for each of the two channels. Waiting for it makes sure the
            // display has taken up the stereo format before a test sets a mask of its own.
            LONG mask = 0;
            view->GetWaveDisplay()->GetChannelMask(&mask);
            return mask == 3;
        }));
        ASSERT_EQ(view->GetLength(), kFrames);
    }
    void TearDown() override
    {
        SetMessageBoxPresenter(previousBoxes);
        ViewTest::TearDown();
    }

    // The empty path opens a new, empty document, next to those already open. The cast gives null
    // for any other document type, which the callers assert against.
    CAudioDoc* OpenAudioDoc() { return dynamic_cast<CAudioDoc*>(audioTemplate->OpenDocumentFile(wxString())); }

    // Sets mask, selection and cursor together, with the cursor on the start of the selection; a
    // test that wants it elsewhere moves it afterwards. Equal start and end make an empty
    // selection, which is the insertion point of a paste.
    void Select(std::int64_t start, std::int64_t end, DWORD mask)
    {
        view->GetWaveDisplay()->SetChannelMask(LONG(mask));
        view->SetSelection(CSection(start, end));
        view->SetCursor(start);
        // Reads the mask back through the view, which the commands work on. A failed ASSERT leaves
        // only this helper, not the test that called it.
        ASSERT_EQ(view->GetChannelMask(), mask);
    }
    // The content may have more channels than the mask names. The mask tells which of them a paste
    // uses: a stereo clip with mask 2 offers only its second channel.
    void SetClipboard(const Audio& content, DWORD mask, LONG rate = kRate)
    {
        app->m_pClipboard = AudioObject(content, rate);
        app->m_dwClipboardChannels = mask;
    }
    // Runs a command and waits for a task it started to be completed.
    void Run(UINT id)
    {
        // A null second argument executes the command, while IsEnabled passes a CCmdUI to ask for
        // its state. After a direct edit the document is not busy and the wait ends at once.
        view->OnCmdMsg(id, nullptr);
        ASSERT_TRUE(WaitFor([this] { return !doc->IsBusy(); }));
    }
    bool IsEnabled(UINT id)
    {
        CCmdUI ui(id);
        view->OnCmdMsg(id, &ui);
        return ui.m_bEnabled;
    }
};

// Each case prepares the selection and clipboard, checks the route, runs the command and compares
// the samples with a model edited on plain vectors, so the expected values do not depend on the
// engine's own editing. The undo at the end of a case gives the next one the same recording to
// start from.
TEST_F(EditTest, EveryEditMatchesTheModelAndUndoesBitForBit)
{
    const Audio clip = Pattern(3000, 2, 0.2f);
    const Audio shortClip = Pattern(500, 2, 0.3f);
    struct Case {
        const char* name;
        // A function, because selection, clipboard and prompts have to be set just before the
        // command runs; done while the table is built, the last case would overwrite all the
        // others.
        std::function<void()> prepare;
        UINT command;
        EditRoute route;
        std::function<Audio()> expected;
        // Only the mix paste sets this, as it computes new sample values; the other edits move,
        // copy or clear samples and have to match exactly.
        float tolerance = 0.0f;
    };
    const Case cases[] = {
        {"cut, all channels", [&] { Select(1000, 3000, 3); }, ViewCmd::Cut, EditRoute::Direct,
         [&] {
             Audio a = original;
             a.Erase(1000, 3000);
             return a;
         }},
        {"cut, one channel removes from both", [&] { Select(1000, 3000, 1); }, ViewCmd::Cut, EditRoute::Direct,
         [&] {
             // Mask 1 selects the first channel, yet frames 1000 to 2999 leave both. Removing them
             // from one alone would put the channels out of step.
             Audio a = original;
             a.Erase(1000, 3000);
             return a;
         }},
        {"paste, direct", [&] { SetClipboard(clip, 3); Select(5000, 5000, 3); }, ViewCmd::Paste, EditRoute::Direct,
         [&] {
             Audio a = original;
             a.Insert(5000, clip);
             return a;
         }},
        {"paste, one-channel clipboard lands in both", [&] { SetClipboard(clip, 1); Select(5000, 5000, 3); },
         ViewCmd::Paste, EditRoute::Task,
         [&] {
             // The clipboard is stereo, but its mask offers only the first channel, so the model
             // copies that one over the second before inserting.
             Audio a = original, c = clip;
             for (std::int64_t f = 0; f < c.Frames(); ++f)
                 c.At(f, 1) = c.At(f, 0);
             a.Insert(5000, c);
             return a;
         }},
        {"paste into the second channel inserts silence in the first", [&] { SetClipboard(clip, 3); Select(5000, 5000, 2); },
         ViewCmd::Paste, EditRoute::Task,
         [&] {
             Audio a = original, c = clip;
             for (std::int64_t f = 0; f < c.Frames(); ++f) {
                 // The clipboard offers two channels for one target, and its first is the one
                 // used. It has to be copied before the next line clears it. The silence in the
                 // first channel is as long as the clip, which keeps both channels equally long.
                 c.At(f, 1) = c.At(f, 0);
                 c.At(f, 0) = 0.0f;
             }
             a.Insert(5000, c);
             return a;
         }},
        {"overwrite, shorter clipboard shortens the recording", [&] { SetClipboard(shortClip, 3); Select(2000, 4000, 3); },
         ViewCmd::OverwritePaste, EditRoute::Direct,
         [&] {
             // 2000 frames go and 500 come in, so 20000 frames become 18500.
             Audio a = original;
             a.Erase(2000, 4000);
             a.Insert(2000, shortClip);
             return a;
         }},
        {"overwrite one channel", [&] { SetClipboard(clip, 3); Select(2000, 4000, 1); }, ViewCmd::OverwritePaste,
         EditRoute::Task,
         [&] {
             // The clip has 3000 frames, but only the 2000 selected ones are replaced. The
             // recording keeps its length, since the second channel keeps all its frames.
             Audio a = original;
             for (std::int64_t f = 0; f < 2000; ++f)
                 a.At(2000 + f, 0) = clip.At(f, 0);
             return a;
         }},
        {"mix paste at -6 dB over the selection", [&] {
             SetClipboard(clip, 3);
             Select(2000, 6000, 3);
             // Takes the place of the dialog for this command; returning true confirms the
             // settings.
             SetMixPastePrompt([](CMixPasteSettings& s) {
                 s.nTargetDuration = 0;
                 // The fader counts tenths of a decibel, so -60 is -6 dB, a factor of about 0.501.
                 s.fClipboardLevel = CMixPasteSettings::FaderLevel(-60);
                 s.fSelectionLevel = 1.0f;
                 return true;
             });
         },
         ViewCmd::MixPaste, EditRoute::Task,
         [&] {
             Audio a = original;
             const float level = CMixPasteSettings::FaderLevel(-60);
             // The clip ends before the selection does: 3000 frames from 2000 reach 5000. The
             // remaining 1000 selected frames keep their values because the selection's level is
             // 1.
             for (std::int64_t f = 0; f < clip.Frames(); ++f)
                 for (int c = 0; c < 2; ++c)
                     a.At(2000 + f, c) = clip.At(f, c) * level + a.At(2000 + f, c);
             return a;
         },
         1e-6f},
        {"delete", [&] { Select(100, 900, 3); }, ViewCmd::Delete, EditRoute::Direct,
         [&] {
             Audio a = original;
             a.Erase(100, 900);
             return a;
         }},
        {"crop", [&] { Select(4000, 9000, 1); }, ViewCmd::Crop, EditRoute::Direct, [&] { return original.Range(4000, 9000); }},
        {"crop of an empty selection removes everything", [&] { Select(4000, 4000, 3); }, ViewCmd::Crop,
         EditRoute::Direct, [&] { return Audio{2, {}}; }},
        {"mute, all channels", [&] { Select(3000, 3500, 3); }, ViewCmd::Mute, EditRoute::Direct,
         [&] {
             Audio a = original;
             // Positions in the vector are frames times 2 channels: 500 muted frames are 1000
             // samples. Muting changes no length.
             std::fill(a.s.begin() + 3000 * 2, a.s.begin() + 3500 * 2, 0.0f);
             return a;
         }},
        {"mute, second channel", [&] { Select(3000, 3500, 2); }, ViewCmd::Mute, EditRoute::Task,
         [&] {
             Audio a = original;
             for (std::int64_t f = 3000; f < 3500; ++f)
                 a.At(f, 1) = 0.0f;
             return a;
         }},
        {"insert silence", [&] {
             // The silence goes in at the start of the selection, frame 7000, and the selected
             // frames are kept and move behind it. Mask 1 does not narrow the command: both
             // channels get the silence.
             Select(7000, 8000, 1);
             SetInsertSilencePrompt([](float& s) {
                 s = 0.01f;
                 return true;
             });
         },
         ViewCmd::InsertSilence, EditRoute::Direct,
         [&] {
             Audio a = original;
             // One hundredth of a second at 44100 Hz is about 441 frames. The count comes from the
             // settings' own function, so the model follows its rounding. The factor 2 turns
             // frames into samples.
             a.Insert(7000, Audio{2, std::vector<float>(size_t(CInsertSilenceSettings::Frames(0.01f, kRate)) * 2, 0.0f)});
             return a;
         }},
        {"reverse, first channel", [&] { Select(10, 110, 1); }, ViewCmd::Reverse, EditRoute::Task,
         [&] {
             Audio a = original;
             // Frame 10 gets the value of frame 109 and frame 109 that of frame 10. The values are
             // read from the original, because from frame 60 on the copy would return samples
             // already replaced.
             for (std::int64_t f = 0; f < 100; ++f)
                 a.At(10 + f, 0) = original.At(109 - f, 0);
             return a;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // The last branch takes whatever matched nothing before it. A case for a further command
        // needs a comparison of its own here, or its route is looked up as InsertSilence.
        const EditCommand command = c.command == ViewCmd::Cut              ? EditCommand::Cut
                                    : c.command == ViewCmd::Paste          ? EditCommand::Paste
                                    : c.command == ViewCmd::OverwritePaste ? EditCommand::OverwritePaste
                                    : c.command == ViewCmd::MixPaste       ? EditCommand::MixPaste
                                    : c.command == ViewCmd::Delete         ? EditCommand::Delete
                                    : c.command == ViewCmd::Crop           ? EditCommand::Crop
                                    : c.command == ViewCmd::Mute           ? EditCommand::Mute
                                    : c.command == ViewCmd::Reverse        ? EditCommand::Reverse
                                                                           : EditCommand::InsertSilence;
        // Asked before the command runs, while the selection and clipboard are still as the case
        // prepared them.
        EXPECT_EQ(view->GetEditRoute(command), c.route);
        const size_t undoBefore = doc->GetUndoCount();
        Run(c.command);
        EXPECT_TRUE(Same(Read(doc->m_pAudio), c.expected(), c.tolerance));
        EXPECT_EQ(doc->GetUndoCount(), undoBefore + 1);
        EXPECT_TRUE(boxes.empty());
        Run(ViewCmd::Undo);
        // No tolerance here, not even after the mix: undo has to bring back the very samples that
        // were there.
        EXPECT_TRUE(Same(Read(doc->m_pAudio), original));
    }
}

TEST_F(EditTest, CopyAndCutFillTheClipboardWithAllChannelsAndRememberTheMask)
{
    Select(1000, 1500, 2);
    const void* before = app->m_pClipboard.Get();
    Run(ViewCmd::Copy);
    EXPECT_EQ(doc->GetUndoCount(), 0u);
    // A new object: a paste task elsewhere may still read the old one.
    EXPECT_NE(app->m_pClipboard.Get(), before);
    // The copy was made with only the second channel selected, but the content holds both. The
    // mask kept beside it records the choice for a later paste.
    EXPECT_EQ(app->m_dwClipboardChannels, 2u);
    EXPECT_TRUE(Same(Read(app->m_pClipboard), original.Range(1000, 1500)));
    Select(0, 200, 3);
    Run(ViewCmd::Cut);
    EXPECT_EQ(app->m_dwClipboardChannels, 3u);
    EXPECT_TRUE(Same(Read(app->m_pClipboard), original.Range(0, 200)));
    // The copy before it left no undo step, so the cut is the only name.
    std::vector<std::string> names = view->GetViewDocument()->GetViewUndoNames();
    EXPECT_EQ(names, std::vector<std::string>{"Cut"});
}

TEST_F(EditTest, CutAndDeleteLeaveAnEmptySelectionAndTheCursorAtTheCutPoint)
{
    for (UINT id : {ViewCmd::Cut, ViewCmd::Delete}) {
        SCOPED_TRACE(id);
        Select(1000, 1500, 3);
        // Away from the start of the selection, so that a cursor at 1000 afterwards shows that the
        // command moved it.
        view->SetCursor(1300);
        Run(id);
        ASSERT_EQ(view->GetLength(), kFrames - 500);
        CSection sel;
        view->GetSelection(sel);
        EXPECT_EQ(sel.m_nStart, 1000);
        EXPECT_EQ(sel.m_nEnd, 1000);
        EXPECT_EQ(view->GetCursor(), 1000);
        // Restores the 500 frames, so that the second command starts from the full length too.
        Run(ViewCmd::Undo);
    }
}

TEST_F(EditTest, CropLeavesTheWholeRemainingRecordingSelected)
{
    Select(4000, 9000, 3);
    view->SetCursor(6000);
    Run(ViewCmd::Crop);
    // 9000 - 4000 leaves 5000 frames. They now lie at 0 to 5000, so the selection has to be
    // renumbered; its old end would be past the end of the recording.
    ASSERT_EQ(view->GetLength(), 5000);
    CSection sel;
    view->GetSelection(sel);
    EXPECT_EQ(sel.m_nStart, 0);
    EXPECT_EQ(sel.m_nEnd, 5000);
    EXPECT_EQ(view->GetCursor(), 0);
}

TEST_F(EditTest, ASampleRateConversionKeepsSelectionCursorAndViewAtTheirTimes)
{
    AddLabel(doc->m_pAudio, "Label 1", 6000);
    // Looks the marker up through the document on each call, so it follows if a step gives the
    // document another audio object. It takes the head of the collection, which is the one marker
    // this test adds.
    auto labelAt = [this] {
        auto markers = doc->m_pAudio.As<IAnchorCollection>();
        ANCHORPOS pos = 0;
        markers->GetHeadPosition(&pos);
        CComPtr<IBaseAnchor> label;
        markers->GetAt(pos, &label);
        // Matches none of the expected positions, so a position that was never filled in fails the
        // check.
        LONGLONG at = -1;
        label->GetPosition(&at);
        return at;
    };
    Select(4000, 9000, 3);
    view->SetCursor(6000);
    view->SetViewRange(CSection(2000, 12000));
    struct Step {
        const char* what;
        std::function<void()> run;
        LONG rate;
        // Frames at the rate the step ends with. Half the rate halves each number and keeps its
        // time: frame 4000 at 44100 Hz and frame 2000 at 22050 Hz are the same moment.
        std::int64_t selStart, selEnd, cursor, viewStart, viewEnd;
    };
    // The steps build on one another and must stay in this order: the undo needs the conversion,
    // and the redo needs the undo.
    const Step steps[] = {
        {"down to 22050 Hz", [&] { ASSERT_TRUE(doc->StartConvertFormat(22050, 2, 16, DITHER_NONE)); }, 22050, 2000,
         4500, 3000, 1000, 6000},
        {"undone", [&] { Run(ViewCmd::Undo); }, kRate, 4000, 9000, 6000, 2000, 12000},
        {"redone", [&] { Run(ViewCmd::Redo); }, 22050, 2000, 4500, 3000, 1000, 6000},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        // Needed for the first step, which only starts its task. The other two go through Run,
        // which has already waited.
        ASSERT_TRUE(WaitFor([this] { return !doc->IsBusy(); }));
        ASSERT_EQ(doc->GetSampleRate(), step.rate);
        view->GetWaveDisplay()->Refresh(); // the display looks at its content now, not on its next tick
        CSection sel, shown;
        view->GetSelection(sel);
        view->GetViewRange(shown);
        EXPECT_EQ(sel.m_nStart, step.selStart);
        EXPECT_EQ(sel.m_nEnd, step.selEnd);
        EXPECT_EQ(view->GetCursor(), step.cursor);
        EXPECT_EQ(shown.m_nStart, step.viewStart);
        EXPECT_EQ(shown.m_nEnd, step.viewEnd);
        // The marker the cursor stood on moved to the same time.
        EXPECT_EQ(labelAt(), step.cursor);
    }
}

TEST_F(EditTest, DeleteWithOneChannelIsRefused)
{
    Select(100, 900, 1);
    EXPECT_EQ(view->GetEditRoute(EditCommand::Delete), EditRoute::Refused);
    // A refused command starts no task, so Run returns at once. What remains is one message, with
    // samples and undo list untouched.
    Run(ViewCmd::Delete);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].EndsWith("can only delete when all channels are selected. Use mute for muting of a single "
                                  "channel."));
    EXPECT_TRUE(Same(Read(doc->m_pAudio), original));
    EXPECT_EQ(doc->GetUndoCount(), 0u);
}

TEST_F(EditTest, ClipboardOfAnotherRateIsConvertedByATask)
{
    SetClipboard(Pattern(4800, 2, 0.1f), 3, 48000);
    Select(0, 0, 3);
    // Both masks cover both channels, so the differing rate alone makes this a task.
    EXPECT_EQ(view->GetEditRoute(EditCommand::Paste), EditRoute::Task);
    Run(ViewCmd::Paste);
    // 4800 frames at 48 kHz are 4410 at 44.1 kHz; the resampler may keep
    // back at most its 75-frame tail.
    const std::int64_t added = Read(doc->m_pAudio).Frames() - kFrames;
    EXPECT_LE(added, 4410);
    EXPECT_GE(added, 4410 - 70);
}

TEST_F(EditTest, PasteIntoAnEmptyDocumentTakesTheClipboardFormat)
{
    CAudioDoc* empty = OpenAudioDoc();
    ASSERT_NE(empty, nullptr);
    auto* emptyView = dynamic_cast<CWaveView*>(empty->GetViews().front());
    // A new document has no channels and so no format of its own to which the clipboard could be
    // converted.
    ASSERT_EQ(empty->GetChannelCount(), 0);
    // A stereo copy made with the second channel selected.
    const Audio clip = Pattern(1000, 2, 0.1f);
    SetClipboard(clip, 2, 22050);
    // 24 bits, so that the check below can tell that the document took its depth from the
    // clipboard.
    app->m_pClipboard->SetFormat(22050, 2, 24);
    // Sent directly, because Run would wait for the fixture's document and not for this one.
    emptyView->OnCmdMsg(ViewCmd::Paste, nullptr);
    EXPECT_TRUE(empty->IsBusy());
    ASSERT_TRUE(WaitFor([&] { return !empty->IsBusy(); }));
    // The clipboard's mask has one bit set, so the stereo content arrives as a mono recording made
    // of its second channel.
    EXPECT_EQ(empty->GetChannelCount(), 1);
    EXPECT_EQ(empty->GetSampleRate(), 22050);
    SHORT bits = 0;
    empty->m_pAudio->GetBitsPerSample(&bits);
    EXPECT_EQ(bits, 24);
    Audio want{1, {}};
    for (std::int64_t f = 0; f < clip.Frames(); ++f)
        want.s.push_back(clip.At(f, 1));
    // Kept at the document's 24-bit resolution.
    EXPECT_TRUE(Same(Read(empty->m_pAudio), want, 1.0f / 8388607.0f));
}

TEST_F(EditTest, EditingCommandsWaitWhileATaskRuns)
{
    SetClipboard(Pattern(100, 2, 0.1f), 3);
    Select(100, 200, 3);
    const UINT mutating[] = {ViewCmd::Cut,  ViewCmd::Paste,         ViewCmd::OverwritePaste, ViewCmd::MixPaste,
                             ViewCmd::Delete, ViewCmd::Crop,        ViewCmd::Mute,           ViewCmd::InsertSilence,
                             ViewCmd::Reverse, ViewCmd::RemoveDCOffset, ViewCmd::Undo,        ViewCmd::Redo};
    // Leaves one undo step, so that Undo is enabled before the task starts and its being disabled
    // later is due to the task.
    Run(ViewCmd::Delete);
    // Delete leaves an empty selection; the commands below need one.
    Select(100, 200, 3);
    for (UINT id : {ViewCmd::Cut, ViewCmd::Paste, ViewCmd::Mute, ViewCmd::Crop, ViewCmd::Undo})
        EXPECT_TRUE(IsEnabled(id)) << id;
    auto* task = new CFakeTask;
    ASSERT_TRUE(doc->StartTask(task));
    for (UINT id : mutating) {
        EXPECT_FALSE(IsEnabled(id)) << id;
        // Sent even though it is disabled: the command itself has to do nothing during a task,
        // whether or not the caller asked for its state.
        view->OnCmdMsg(id, nullptr);
    }
    // Copying changes nothing in the document, so it stays available.
    EXPECT_TRUE(IsEnabled(ViewCmd::Copy));
    // One undo step and 19900 frames are what the first Delete left; none of the commands sent
    // during the task got through.
    EXPECT_EQ(doc->GetUndoCount(), 1u);
    EXPECT_EQ(Read(doc->m_pAudio).Frames(), kFrames - 100);
    // The document stays busy until this is cleared and a poll notices it. The wait lets the task
    // complete before TearDown.
    task->running = false;
    ASSERT_TRUE(WaitFor([&] { return !doc->IsBusy(); }));
}

TEST_F(EditTest, EnableRulesFollowSelectionAndClipboard)
{
    // Without a clipboard Paste is disabled, although an empty selection would be enough for it.
    app->m_pClipboard = nullptr;
    Select(500, 500, 3);
    EXPECT_FALSE(IsEnabled(ViewCmd::Copy));
    EXPECT_FALSE(IsEnabled(ViewCmd::Cut));
    EXPECT_FALSE(IsEnabled(ViewCmd::Delete));
    EXPECT_FALSE(IsEnabled(ViewCmd::Paste));
    EXPECT_FALSE(IsEnabled(ViewCmd::Mute));
    // An empty selection does for these two: Crop then removes the whole recording, and
    // InsertSilence needs only a position.
    EXPECT_TRUE(IsEnabled(ViewCmd::Crop));
    EXPECT_TRUE(IsEnabled(ViewCmd::InsertSilence));
    SetClipboard(Pattern(10, 2, 0.1f), 3);
    EXPECT_TRUE(IsEnabled(ViewCmd::Paste));
    EXPECT_TRUE(IsEnabled(ViewCmd::MixPaste));
    // The selection is still empty. Overwriting needs frames to replace, while the two pastes
    // above need only a place to start.
    EXPECT_FALSE(IsEnabled(ViewCmd::OverwritePaste));
    Select(0, kFrames, 3);
    EXPECT_TRUE(IsEnabled(ViewCmd::OverwritePaste));
    // With everything selected there is nothing left to crop away.
    EXPECT_FALSE(IsEnabled(ViewCmd::Crop));
    EXPECT_TRUE(IsEnabled(ViewCmd::Reverse));
    EXPECT_FALSE(IsEnabled(ViewCmd::Undo));
}

TEST_F(EditTest, UndoAndRedoTakeTheChosenStepCountOnce)
{
    for (std::int64_t start : {100, 200, 300, 400}) {
        // Each pass removes 10 frames, which makes four undo steps.
        Select(start, start + 10, 3);
        Run(ViewCmd::Delete);
    }
    CCmdUI undo(ViewCmd::Undo);
    view->OnCmdMsg(ViewCmd::Undo, &undo);
    // The menu text names the newest step; the shortcut follows after a tab.
    EXPECT_EQ(undo.m_strText, "Undo Delete\tCtrl+Z");
    // The count belongs to the class and not to one view, and the next Undo or Redo uses it up.
    // Three of the four steps are taken back here, which leaves 1 to undo and 3 to redo, and the
    // count returns to 1.
    CWaveView::SetUndoStepCount(3);
    Run(ViewCmd::Undo);
    EXPECT_EQ(doc->GetUndoCount(), 1u);
    EXPECT_EQ(doc->GetRedoCount(), 3u);
    EXPECT_EQ(CWaveView::GetUndoStepCount(), 1);
    Run(ViewCmd::Undo);
    EXPECT_TRUE(Same(Read(doc->m_pAudio), original));
    CWaveView::SetUndoStepCount(2);
    // All four steps were undone by now. Redoing two of them removes 2 * 10 frames again.
    Run(ViewCmd::Redo);
    EXPECT_EQ(doc->GetUndoCount(), 2u);
    EXPECT_EQ(Read(doc->m_pAudio).Frames(), kFrames - 20);
}

TEST_F(EditTest, EditsUndoneThenSavedAsWaveReopenAsTheModel)
{
    ASSERT_EQ(S_OK, EngineFiltersRegisterClasses());
    ASSERT_EQ(S_OK, RegisterEngineFilters());
    // At 32 bits the samples pass through the file unchanged, which the exact comparison at the
    // end relies on.
    doc->m_pAudio->SetFormat(kRate, 2, 32);
    Select(1000, 3000, 3);
    Run(ViewCmd::Cut);
    Select(5000, 5000, 3);
    // Inserts the 2000 frames that the cut has just put on the clipboard.
    Run(ViewCmd::Paste);
    SetMixPastePrompt([](CMixPasteSettings& s) {
        s.fClipboardLevel = CMixPasteSettings::FaderLevel(-60);
        s.fSelectionLevel = 1.0f;
        return true;
    });
    Select(0, 8000, 3);
    Run(ViewCmd::MixPaste);
    EXPECT_EQ(view->GetViewDocument()->GetViewUndoNames(), (std::vector<std::string>{"Cut", "Paste", "Mix Paste"}));
    CWaveView::SetUndoStepCount(2);
    // Takes back the mix and the paste in one go. Only the cut remains, which the model repeats
    // with a single Erase.
    Run(ViewCmd::Undo);
    Audio expected = original;
    expected.Erase(1000, 3000);
    ASSERT_TRUE(Same(Read(doc->m_pAudio), expected));

    const std::string path = SvTestHome() + "/edited.wav";
    SetSaveDialogRunner([&](CSaveDialogRequest& request) {
        request.strPath = wxString::FromUTF8(path);
        return true;
    });
    view->OnCmdMsg(ID_FILE_SAVE_AS, nullptr);
    // The runner refers to a local variable of this test and is removed as soon as the command is
    // done.
    SetSaveDialogRunner({});
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetTitle(), "edited.wav");
    // A second document, without template or view, reads the file from disk, so nothing the first
    // one holds in memory can make the comparison pass.
    CAudioDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(wxString::FromUTF8(path)));
    EXPECT_TRUE(Same(Read(reopened.m_pAudio), expected));
    EXPECT_TRUE(boxes.empty());
}

// The file as libsndfile reads it: interleaved float samples.
Audio ReadWaveFile(const std::string& path)
{
    SF_INFO info{};
    // Opening fails with null for a missing or unreadable file. The empty result then fails the
    // comparison and does not end the test run.
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return Audio{2, {}};
    Audio out{info.channels, std::vector<float>(size_t(info.frames) * size_t(info.channels))};
    // Cuts the buffer to what was really read. The library counts frames here, so the count is
    // multiplied by the channels.
    out.s.resize(size_t(sf_readf_float(file, out.s.data(), info.frames)) * size_t(info.channels));
    sf_close(file);
    return out;
}

TEST_F(EditTest, SaveSelectionAsWritesEveryChannelOfTheRangeAndLeavesTheDocumentAlone)
{
    ASSERT_EQ(S_OK, EngineFiltersRegisterClasses());
    ASSERT_EQ(S_OK, RegisterEngineFilters());
    // Float samples come back from the file bit for bit.
    doc->m_pAudio->SetFormat(kRate, 2, 32);
    const wxString docPath = wxString::FromUTF8(SvTestHome() + "/whole.wav");
    // Path and modified flag are set by hand, without saving, so that the checks can show that
    // saving a part changes neither.
    doc->SetPathName(docPath, FALSE);
    doc->SetModifiedFlag(TRUE);
    const wxString title = doc->GetTitle();
    std::vector<CSaveDialogRequest> asked;
    // The runner reads this by reference each time it is called, so a case must set it before
    // sending the command.
    std::string target;
    SetSaveDialogRunner([&](CSaveDialogRequest& request) {
        // Copied before the path is filled in, so the list keeps what the command proposed.
        asked.push_back(request);
        request.strPath = wxString::FromUTF8(target);
        return true;
    });
    struct Case {
        const char* name;
        std::int64_t start, end;
        DWORD mask; // the channel mask does not narrow the copy
    };
    for (const Case& c : {Case{"middle, one channel shown", 2000, 7001, 1}, Case{"one frame at the start", 0, 1, 3},
                          Case{"up to the end", kFrames - 300, kFrames, 2}, Case{"everything", 0, kFrames, 3}}) {
        SCOPED_TRACE(c.name);
        // Each range has a file of its own, so no case can pass on what another one wrote.
        target = SvTestHome() + "/part" + std::to_string(c.start) + "_" + std::to_string(c.end) + ".wav";
        Select(c.start, c.end, c.mask);
        ASSERT_TRUE(IsEnabled(ViewCmd::SaveSelectionAs));
        view->OnCmdMsg(ViewCmd::SaveSelectionAs, nullptr);
        EXPECT_TRUE(Same(ReadWaveFile(target), original.Range(c.start, c.end)));
        EXPECT_EQ(doc->GetPathName(), docPath);
        EXPECT_EQ(doc->GetTitle(), title);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_TRUE(Same(Read(doc->m_pAudio), original));
        CSection sel;
        EXPECT_EQ(view->GetSelection(sel), CSection(c.start, c.end));
    }
    ASSERT_FALSE(asked.empty());
    // The dialog gets the folder and the name apart, the name with its type.
    EXPECT_EQ(asked.back().strProposedName, "whole.wav");
    EXPECT_EQ(asked.back().strFolder, wxString::FromUTF8(SvTestHome()));
    EXPECT_TRUE(boxes.empty());
    SetSaveDialogRunner({});
}

TEST_F(EditTest, SaveSelectionAsThatFailsReportsAndChangesNothing)
{
    ASSERT_EQ(S_OK, EngineFiltersRegisterClasses());
    ASSERT_EQ(S_OK, RegisterEngineFilters());
    doc->SetModifiedFlag(FALSE);
    const wxString title = doc->GetTitle();
    struct Case {
        const char* name;
        std::string path;
        const char* reported; // part of the message the user sees
    };
    const std::string home = SvTestHome();
    for (const Case& c : {Case{"folder missing", home + "/missing/part.wav", "cannot save the file"},
                          Case{"no filter for the extension", home + "/part.xyz", "The selected file format"}}) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that the one box counted below belongs to this failure.
        boxes.clear();
        SetSaveDialogRunner([&](CSaveDialogRequest& request) {
            request.strPath = wxString::FromUTF8(c.path);
            return true;
        });
        Select(100, 900, 3);
        view->OnCmdMsg(ViewCmd::SaveSelectionAs, nullptr);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].Find(wxString::FromUTF8(c.reported)), wxNOT_FOUND) << boxes[0];
        EXPECT_FALSE(std::filesystem::exists(c.path));
        EXPECT_FALSE(doc->IsModified());
        // The document was never saved, and a failed save of a part must not give it a path.
        EXPECT_TRUE(doc->GetPathName().empty());
        EXPECT_EQ(doc->GetTitle(), title);
        EXPECT_TRUE(Same(Read(doc->m_pAudio), original));
    }
    SetSaveDialogRunner({});
    // Cancelling the dialog writes nothing and asks nothing more.
    boxes.clear();
    SetSaveDialogRunner([](CSaveDialogRequest&) { return false; });
    view->OnCmdMsg(ViewCmd::SaveSelectionAs, nullptr);
    SetSaveDialogRunner({});
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(EditTest, SaveSelectionAsNeedsASelectionAndNoTask)
{
    // Counts how often the dialog is asked for, which shows that a disabled command stops before
    // the dialog and not after it.
    int dialogs = 0;
    SetSaveDialogRunner([&](CSaveDialogRequest&) {
        ++dialogs;
        return false;
    });
    Select(500, 500, 3);
    EXPECT_FALSE(IsEnabled(ViewCmd::SaveSelectionAs));
    view->OnCmdMsg(ViewCmd::SaveSelectionAs, nullptr);
    EXPECT_EQ(dialogs, 0);
    Select(500, 600, 3);
    EXPECT_TRUE(IsEnabled(ViewCmd::SaveSelectionAs));
    auto* task = new CFakeTask;
    ASSERT_TRUE(doc->StartTask(task));
    EXPECT_FALSE(IsEnabled(ViewCmd::SaveSelectionAs));
    view->OnCmdMsg(ViewCmd::SaveSelectionAs, nullptr);
    EXPECT_EQ(dialogs, 0);
    task->running = false;
    ASSERT_TRUE(WaitFor([&] { return !doc->IsBusy(); }));
    // With the task gone the same selection reaches the dialog again. The runner returns false,
    // which cancels, so no file is written.
    view->OnCmdMsg(ViewCmd::SaveSelectionAs, nullptr);
    EXPECT_EQ(dialogs, 1);
    SetSaveDialogRunner({});
}

TEST_F(EditTest, ExpandToZeroCrossingsMovesEachEdgeOutwardWithinATenthOfASecond)
{
    // First channel 0.5 with rising crossings at 3000, 9000 and 15000; the
    // second channel rises every other frame and is not looked at.
    Audio audio{2, std::vector<float>(size_t(2 * kFrames), 0.5f)};
    for (std::int64_t f = 0; f < kFrames; ++f)
        audio.At(f, 1) = (f % 2) ? 0.5f : -0.5f;
    // One negative frame is enough: the step from -0.5 at 2999 to 0.5 at 3000 is the rising
    // crossing. The drop into 2999 is a falling one and does not count.
    for (std::int64_t f : {2999, 8999, 14999})
        audio.At(f, 0) = -0.5f;
    CAudioDoc* other = OpenAudioDoc();
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->LoadFromSource(AudioObject(audio, kRate).As<IAudioSource>()));
    auto* otherView = dynamic_cast<CWaveView*>(other->GetViews().front());
    ASSERT_TRUE(WaitFor([&] { return otherView->GetLength() == kFrames; }));
    struct Case {
        const char* name;
        std::int64_t start, end, wantStart, wantEnd;
    };
    // The reach is 4410 frames at 44.1 kHz.
    for (const Case& c : {Case{"both edges move", 4000, 8000, 3000, 9000},
                          Case{"edges on crossings stay", 3000, 9000, 3000, 9000},
                          Case{"both out of reach", 8000, 10000, 8000, 10000},
                          Case{"none after the end", 19000, 19500, 15000, 19500}}) {
        SCOPED_TRACE(c.name);
        // The edges move independently. From 19000 the start goes back 4000 frames to 15000, while
        // an end at 19500 finds nothing and stays. From 8000 back to 3000, and from 10000 on to
        // 15000, it is 5000 frames, more than the reach, so neither edge moves.
        otherView->SetSelection(CSection(c.start, c.end));
        otherView->OnCmdMsg(ViewCmd::ExpandToZeroCrossings, nullptr);
        CSection sel;
        EXPECT_EQ(otherView->GetSelection(sel), CSection(c.wantStart, c.wantEnd));
        EXPECT_EQ(otherView->GetCursor(), c.wantStart);
    }
    CCmdUI ui(ViewCmd::ExpandToZeroCrossings);
    otherView->OnCmdMsg(ViewCmd::ExpandToZeroCrossings, &ui);
    EXPECT_TRUE(ui.m_bEnabled);
    // An empty recording has nothing to search.
    CAudioDoc* empty = OpenAudioDoc();
    ASSERT_NE(empty, nullptr);
    auto* emptyView = dynamic_cast<CWaveView*>(empty->GetViews().front());
    CCmdUI emptyUi(ViewCmd::ExpandToZeroCrossings);
    emptyView->OnCmdMsg(ViewCmd::ExpandToZeroCrossings, &emptyUi);
    EXPECT_FALSE(emptyUi.m_bEnabled);
}

} // namespace
