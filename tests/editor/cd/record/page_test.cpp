// The recording page, the recording dialog and the timer dialog under a
// display, on the virtual input at a fast clock (or the scripted one).
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "appdoc/AudioDoc.h"
#include "appservices/product.h"
#include "capture_fakes.h"
#include "com/com.h"
#include "common/Registry.h"
#include "controls/buttons.h"
#include "engine/temp_storage.h"
#include "enginedevices/engine_devices.h"
#include "enginedevices/stand_in.h"
#include <wx/stattext.h>

#include "framework/msgbox.h"
#include "record/RecordDlg.h"
#include "record/TimerRecordDlg.h"
#include "record_test_env.h"
#include "resources/string_table.h"
#include "win32/profile.h"

namespace {

// Has to run before the page is made, which takes its device from these settings. Playback goes to
// the null output, so no test needs a sound card for it.
void UseRecordingDevice(const CLSID& driver, int index)
{
    const auto bytes = GuidToBytes(driver);
    WriteProfileBinary("Recording Device", "DriverCLSID", bytes.data(), UINT(bytes.size()));
    WriteProfileInt("Recording Device", "DeviceIndex", index);
    const auto out = GuidToBytes(CLSID_NullOutputDriver);
    WriteProfileBinary("Playback Device", "DriverCLSID", out.data(), UINT(out.size()));
}

// The length of the document's temporary storage in frames, or 0 when it has no source to give.
LONGLONG StoredFrames(CAudioDoc& doc)
{
    CComPtr<IAudioSource> source;
    if (doc.m_pTempStorage->GetSource(&source) != S_OK)
        return 0;
    LONGLONG length = 0;
    source->GetLength(&length);
    return length;
}

// Message boxes answered at once, their texts kept.
struct MessageBoxes {
    // The presenter holds a pointer to this object, so it must stay in place while installed.
    // Declare it before the page or dialog whose messages it should catch.
    std::vector<wxString> texts;
    MessageBoxPresenter previous;
    MessageBoxes()
    {
        previous = SetMessageBoxPresenter([this](const wxString& text, const wxString&, UINT) {
            texts.push_back(text);
            // Answering straight away keeps the calling code from waiting for a user.
            return IDOK;
        });
    }
    ~MessageBoxes() { SetMessageBoxPresenter(previous); }
};

// A wizard manager that counts what the page asks of it.
struct CFakeMgr : CWizardMgr {
    int updates = 0;
    std::vector<UINT> pages;
    void AddStep(UINT, const CString&) override {}
    BOOL GoToPage(UINT id) override
    {
        // Only the wish is noted and success reported; no page changes, so the page under test
        // stays where it is.
        pages.push_back(id);
        return TRUE;
    }
    void UpdateButtons() override { ++updates; }
    void CloseWizard() override {}
};

class RecordPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterCaptureFakes();
        // A steady 0.25 is well below clipping and is the same in every block.
        CurrentScript().value = [](long, int) { return 0.25f; };
        CurrentScript().failAtBlock = -1;
        CurrentScript().reads = 0;
        EngineDevicesSetClockRate(20.0);
        UseRecordingDevice(CLSID_VirtualInputDriver, 0);
        CAudioMixer::SetOpener({});
        doc = std::make_unique<CAudioDoc>();
        // At 44100 Hz a block is 1764 frames, the number the frame counts in these tests rest on.
        doc->m_pAudio->SetFormat(44100, 2, 16);
        frame = new wxFrame(nullptr, wxID_ANY, "host", wxDefaultPosition, wxSize(800, 600));
    }
    // Destroying a frame only marks it for deletion, and the pumped events carry that out. The
    // document goes last, after the windows that work on it.
    void TearDown() override
    {
        EngineDevicesSetClockRate(1.0);
        CAudioMixer::SetOpener({});
        CRecordPage::SetTimerDialogRunner({});
        frame->Destroy();
        PumpEvents();
        doc.reset();
    }
    std::unique_ptr<CAudioDoc> doc;
    wxFrame* frame = nullptr;
    CFakeMgr mgr;
};

TEST(RecordPageTables, LevelsTextsAndColours)
{
    struct Level {
        long value;
        float volume, gain;
    };
    // Up to 1000 the level is the volume in thousandths and the gain stays 1. Above that the
    // volume stays full and the gain grows tenfold every 500: 1500 gives 10 and 2000 gives 100.
    for (const Level c : {Level{0, 0.0f, 1.0f}, Level{500, 0.5f, 1.0f}, Level{1000, 1.0f, 1.0f},
                          Level{1500, 1.0f, 10.0f}, Level{2000, 1.0f, 100.0f}}) {
        // Values the function never returns, so an output left unset would fail the comparison.
        float volume = -1, gain = -1;
        CRecordPage::LevelToVolumeAndGain(c.value, volume, gain);
        EXPECT_FLOAT_EQ(volume, c.volume) << c.value;
        EXPECT_NEAR(gain, c.gain, c.gain * 1e-5) << c.value;
    }
    struct Peak {
        float peak;
        const char* text;
    };
    // The text is 20 * log10(peak) to one decimal: 0.5 gives -6.02, shown as -6.0. A peak of 1e-6
    // would be -120 dB but is shown as -100.0, and zero has its own text, as it has no logarithm.
    for (const Peak c : {Peak{1.0f, "Clipping"}, Peak{1.5f, "Clipping"}, Peak{0.0f, "-oo dB"},
                         Peak{1e-6f, "-100.0 dB"}, Peak{0.5f, "-6.0 dB"}, Peak{0.999f, "-0.0 dB"}}) {
        EXPECT_EQ(CRecordPage::PeakText(c.peak), c.text) << c.peak;
    }
    struct Status {
        bool recording;
        int startMode;
        bool blink;
        const char* text;
        COLORREF colour;
    };
    // While the page waits for a signal or a time, the colour alternates with the blink flag.
    // During recording it is the lit colour even with the flag off.
    const Status statuses[] = {
        {false, RECSTART_NONE, true, "Paused", 0xFFFFFF},
        {false, RECSTART_SIGNAL, true, "Waiting for input signal", 0x4080FF},
        {false, RECSTART_SIGNAL, false, "Waiting for input signal", 0x9D5D24},
        {false, RECSTART_TIME, true, "Timer Record", 0x4080FF},
        {false, RECSTART_TIME, false, "Timer Record", 0x9D5D24},
        {true, RECSTART_NONE, false, "Recording", 0x4080FF},
    };
    for (const auto& s : statuses) {
        EXPECT_EQ(LoadResString(CRecordPage::StatusTextId(s.recording, s.startMode)), s.text);
        EXPECT_EQ(CRecordPage::TimeColour(s.recording, s.startMode, s.blink), s.colour) << s.text;
    }
    // A failed write and a full medium give the user the same message; E_FAIL gets the general
    // one.
    EXPECT_NE(CRecordPage::ErrorText(STG_E_MEDIUMFULL).Find("disk is full"), wxNOT_FOUND);
    EXPECT_NE(CRecordPage::ErrorText(STG_E_WRITEFAULT).Find("disk is full"), wxNOT_FOUND);
    EXPECT_EQ(CRecordPage::ErrorText(E_FAIL), "An error occured while recording");
}

TEST_F(RecordPageTest, TheDialogKeepsATakeAndItsMarks)
{
    CRecordDlg dlg(doc.get(), frame);
    bool keepBeforeRecord = true, keepAfterRecord = false;
    int step = 0;
    LONGLONG firstMark = 0;
    // DoModal does not return until the dialog closes, so the test acts from timer ticks inside
    // the dialog's own event loop. Each tick runs the current step, and a step moves on once its
    // condition holds.
    wxTimer driver;
    driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        CRecordPage& page = dlg.GetPage();
        switch (step) {
        case 0:
            // A take can be kept only after recording has begun, so the button is looked at on
            // both sides of OnRecord.
            keepBeforeRecord = dlg.GetDlgItem(IDOK)->IsEnabled();
            page.OnRecord();
            keepAfterRecord = dlg.GetDlgItem(IDOK)->IsEnabled();
            step = 1;
            break;
        case 1:
            if (page.m_data.nPosition.load() >= 22050) {
                page.OnAddMark();
                // The mark lies wherever the take was when it was set, later than 22050 by the
                // delay of the tick. The next step therefore measures its half second from the
                // mark itself.
                firstMark = page.m_marks.back();
                step = 2;
            }
            break;
        case 2:
            if (page.m_data.nPosition.load() >= firstMark + 22050) {
                page.OnAddMark();
                page.OnPause();
                step = 3;
            }
            break;
        case 3:
            // Stopped first, so no further tick can call OnOK again while the dialog closes.
            driver.Stop();
            dlg.OnOK();
            break;
        }
    });
    driver.Start(10);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_FALSE(keepBeforeRecord);
    EXPECT_TRUE(keepAfterRecord);
    // The thread ended before DoModal returned; the take is all there.
    const LONGLONG recorded = dlg.GetPage().m_data.nPosition.load();
    EXPECT_TRUE(dlg.GetPage().m_data.bFinished.load());
    EXPECT_EQ(StoredFrames(*doc), recorded);
    ASSERT_EQ(dlg.GetMarks().size(), 2u);
    // Ticks and blocks do not run in step, so the marks have lower bounds and an order but no
    // exact positions.
    EXPECT_GE(dlg.GetMarks().front(), 22050);
    EXPECT_GE(dlg.GetMarks().back(), dlg.GetMarks().front() + 22050);
    EXPECT_LE(dlg.GetMarks().back(), recorded);
}

TEST_F(RecordPageTest, KeysActOutsideTheLineComboOnlyAndSettingsAreSaved)
{
    CRecordPage page(doc.get(), &mgr);
    ASSERT_TRUE(page.CreatePage(frame));
    page.OnShow();
    MSG msg;
    msg.message = WM_KEYDOWN;
    // Sent to the line combo, the letter must be left to the combo, which uses typed letters
    // itself. The same message sent to the page starts recording.
    msg.hwnd = page.GetDlgItem(1063);
    msg.wParam = 'R';
    EXPECT_FALSE(page.PreTranslateMessage(&msg));
    EXPECT_FALSE(page.m_data.bRecording.load());
    msg.hwnd = page.m_hWnd;
    EXPECT_TRUE(page.PreTranslateMessage(&msg));
    EXPECT_TRUE(page.m_data.bRecording.load());
    EXPECT_TRUE(page.m_bNextEnabled);
    // F4 pauses, F3 records again and S ends recording; each is checked by the flag the capture
    // thread follows.
    msg.wParam = WXK_F4;
    EXPECT_TRUE(page.PreTranslateMessage(&msg));
    EXPECT_FALSE(page.m_data.bRecording.load());
    msg.wParam = WXK_F3;
    EXPECT_TRUE(page.PreTranslateMessage(&msg));
    EXPECT_TRUE(page.m_data.bRecording.load());
    msg.wParam = 'S';
    EXPECT_TRUE(page.PreTranslateMessage(&msg));
    EXPECT_FALSE(page.m_data.bRecording.load());

    // Each option is switched once from its default, monitor and RIAA off and DC correction on, so
    // the saved values must be 1, 0 and 1.
    page.OnToggleMonitor();
    page.OnToggleCorrectDC();
    page.OnToggleRIAA();
    // Hiding the page is what writes the settings, so they are read only after this.
    page.OnHide();
    CRegistry settings;
    ASSERT_EQ(settings.Open(HKEY_CURRENT_USER, std::string(kProductKey) + "\\Recording", FALSE), ERROR_SUCCESS);
    // The fallback 7 is neither 0 nor 1, so a value that was never written cannot pass for a saved
    // one.
    EXPECT_EQ(settings.ReadDWORD("Monitor", 7), 1u);
    EXPECT_EQ(settings.ReadDWORD("CorrectDC", 7), 0u);
    EXPECT_EQ(settings.ReadDWORD("RIAA", 7), 1u);

    // Inside the cleaning wizard the wizard decides RIAA: it is not saved.
    auto* wizardDoc = doc.get();
    // Serves only as a non-null mark that the document is in the wizard. It does not point to such
    // settings, so nothing on this path may read through it.
    wizardDoc->m_pWizardSettings = reinterpret_cast<CCleaningWizSettings*>(&mgr);
    CRecordPage wizardPage(wizardDoc, &mgr);
    ASSERT_TRUE(wizardPage.CreatePage(frame));
    EXPECT_TRUE(wizardPage.m_data.bRIAA.load());
    wizardPage.OnShow();
    wizardPage.OnToggleRIAA();
    wizardPage.OnToggleMonitor();
    wizardPage.OnHide();
    // Taken away before the document is used further or destroyed, since the pointer does not lead
    // to a real settings object.
    wizardDoc->m_pWizardSettings = nullptr;
    // Both options were switched on the wizard page, yet only the monitor's change was saved: RIAA
    // is still the 1 from the first page.
    EXPECT_EQ(settings.ReadDWORD("RIAA", 7), 1u);
    EXPECT_EQ(settings.ReadDWORD("Monitor", 7), 0u);
    // The settings outlast this test, so the defaults are put back for the pages that later tests
    // make.
    settings.WriteDWORD("RIAA", 0);
    settings.WriteDWORD("Monitor", 0);
    settings.WriteDWORD("CorrectDC", 1);
    // Previous goes to the wizard's first page.
    wizardPage.OnPrevious();
    EXPECT_EQ(mgr.pages, std::vector<UINT>{109});
}

TEST_F(RecordPageTest, AFailingTakeStopsTheTimerWithItsReasonAndKeepsWhatCameBefore)
{
    struct Case {
        bool failTarget;
        const char* text;
    };
    for (const Case c : {Case{true, "disk is full"}, Case{false, "An error occured while recording"}}) {
        MessageBoxes boxes;
        CurrentScript().reads = 0;
        // Reads count from 0, so four blocks arrive before the input fails. When the target is to
        // fail instead, the input never does.
        CurrentScript().failAtBlock = c.failTarget ? -1 : 4;
        auto fresh = std::make_unique<CAudioDoc>();
        fresh->m_pAudio->SetFormat(44100, 2, 16);
        CRecordPage page(fresh.get(), &mgr);
        // Replaces the driver chosen in SetUp. It must happen before OnShow, which starts the
        // capture with whatever the record then holds.
        page.m_data.driver = CLSID_ScriptedInputDriver;
        CComPtr<CFailingSink> failing;
        if (c.failTarget) {
            // Wraps the document's own storage, so the three blocks accepted before the failure
            // can be counted there.
            failing = CFailingSink::Create(page.m_data.pTarget, 3, STG_E_MEDIUMFULL);
            page.m_data.pTarget = CComPtr<IAudioSink>(failing.Get());
        }
        ASSERT_TRUE(page.CreatePage(frame));
        // The take is armed before the input is opened, so the failing read
        // is the take's fifth block.
        ScriptedInputHold hold;
        // Showing the page starts the capture, which then waits at the held input. OnRecord arms
        // the take meanwhile, and Release lets block 0 come in as its first block.
        page.OnShow();
        page.OnRecord();
        hold.Release();
        ASSERT_TRUE(WaitFor([&] { return page.m_data.bFinished.load(); })) << c.text;
        // Called by hand, so the check does not depend on when the real timer ticks. The page
        // learns of the failure here, on its own thread, not from the capture thread.
        page.OnTimer(CRecordPage::kTimerId);
        ASSERT_EQ(boxes.texts.size(), 1u) << c.text;
        EXPECT_NE(boxes.texts[0].Find(c.text), wxNOT_FOUND) << boxes.texts[0];
        EXPECT_FALSE(page.IsTimerRunning(CRecordPage::kTimerId));
        page.OnTimer(CRecordPage::kTimerId); // told once
        EXPECT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(page.GetDlgItemText(1187), "Paused");
        page.OnHide();
        // What was written before the failure is the take.
        const LONGLONG block = 44100 / 25;
        // Three blocks make 3 * 1764 = 5292 frames with the failing target and four make 7056 with
        // the failing input. The block that failed counts in neither the storage nor the position.
        EXPECT_EQ(StoredFrames(*fresh), (c.failTarget ? 3 : 4) * block) << c.text;
        EXPECT_EQ(page.m_data.nPosition.load(), (c.failTarget ? 3 : 4) * block);
        page.DestroyWindow();
    }
}

TEST_F(RecordPageTest, TheMixerDrivesLinesAndTheFaderRIAASetsItsRange)
{
    // Looks into a mixer owned by the page through the returned unique_ptr, so it is valid only
    // while the page keeps that mixer open.
    sv::mixer::CScriptedMixer* mixer = nullptr;
    CAudioMixer::SetOpener([&mixer](UINT) {
        auto m = std::make_unique<sv::mixer::CScriptedMixer>();
        // The second line runs from 0 to 100 and stands at full, and the multiplexer has it
        // selected. The page must take its first selection from there, not from the start of the
        // list.
        m->lines = {{"Mic", true, 0, 65535, 0}, {"Line", true, 0, 100, 100}};
        m->muxItems = {"Mic", "Line"};
        m->muxValues = {false, true};
        mixer = m.get();
        return std::unique_ptr<sv::mixer::IMixerBackend>(std::move(m));
    });
    UseRecordingDevice(CLSID_DefaultInputDriver, 0);
    CRecordPage page(doc.get(), &mgr);
    ASSERT_TRUE(page.CreatePage(frame));
    ASSERT_NE(mixer, nullptr);
    auto* combo = dynamic_cast<wxComboBox*>(page.GetDlgItem(1063));
    ASSERT_EQ(combo->GetCount(), 2u);
    EXPECT_EQ(combo->GetStringSelection(), "Line");
    auto fader = CComPtr<IUnknown>(page.GetControlUnknown(1025)).As<IFaderCtrl>();
    auto faderStyle = CComPtr<IUnknown>(page.GetControlUnknown(1025)).As<IFaderStyle>();
    LONG value = 0, maximum = 0;
    fader->GetValue(&value);
    EXPECT_EQ(value, 1000); // the line's volume, full
    // The fader's 500 is half volume, and half of the line's range 0 to 100 is 50. The gain stays
    // 1 because the level is not above 1000.
    page.OnLevelChanged(500);
    EXPECT_EQ(mixer->lines[1].value, 50);
    EXPECT_FLOAT_EQ(page.m_data.fGain.load(), 1.0f);

    // RIAA doubles the range of the fader, whose upper half then adds gain on top of the full
    // volume.
    page.OnToggleRIAA();
    faderStyle->GetMaximum(&maximum);
    EXPECT_EQ(maximum, 2000);
    // The fader needs the value too, not only the handler: when RIAA goes off, the page has to
    // bring this position back into the shorter range.
    fader->SetValue(1500);
    page.OnLevelChanged(1500);
    EXPECT_EQ(mixer->lines[1].value, 100);
    EXPECT_NEAR(page.m_data.fGain.load(), 10.0f, 1e-4);
    // 1500 no longer fits the range, so the fader drops to 1000 and the gain goes from 10 back to
    // 1. Otherwise the take would stay amplified with nothing on the fader to show it.
    page.OnToggleRIAA();
    faderStyle->GetMaximum(&maximum);
    fader->GetValue(&value);
    EXPECT_EQ(maximum, 1000);
    EXPECT_EQ(value, 1000);
    EXPECT_FLOAT_EQ(page.m_data.fGain.load(), 1.0f);

    // Choosing the other line selects it in the multiplexer and shows its volume.
    combo->SetSelection(0);
    // Selecting an item from code sends no event in wxWidgets, so the handler is called directly.
    page.OnLineChanged();
    EXPECT_EQ(mixer->muxValues, (std::vector<bool>{true, false}));
    fader->GetValue(&value);
    EXPECT_EQ(value, 0);
    page.DestroyWindow();
}

TEST_F(RecordPageTest, WithoutAMixerTheLineComboSaysSoAndTheFaderChangesNothing)
{
    // An empty pointer is how an opener says that the device has no mixer.
    CAudioMixer::SetOpener([](UINT) { return std::unique_ptr<sv::mixer::IMixerBackend>(); });
    UseRecordingDevice(CLSID_DefaultInputDriver, 0);
    CRecordPage page(doc.get(), &mgr);
    ASSERT_TRUE(page.CreatePage(frame));
    auto* combo = dynamic_cast<wxComboBox*>(page.GetDlgItem(1063));
    ASSERT_EQ(combo->GetCount(), 1u);
    EXPECT_EQ(combo->GetString(0), "This recording device has no input lines");
    EXPECT_FALSE(combo->IsEnabled());
    EXPECT_FALSE(page.GetDlgItem(1025)->IsEnabled());
    // With a mixer and RIAA, 2000 would mean a gain of 100. Here the handler must leave the gain
    // at 1, even when called although the fader is disabled.
    page.OnLevelChanged(2000);
    EXPECT_FLOAT_EQ(page.m_data.fGain.load(), 1.0f);
    page.DestroyWindow();
}

TEST_F(RecordPageTest, WithoutSoundHardwareThePageSaysTheTestToneIsTheInput)
{
    if (EngineDevicesStandInInput(0) == EngineStandInInput::None)
        GTEST_SKIP() << "this machine has sound hardware";
    struct Case {
        const char* name;
        CLSID driver;
        int index;
        bool told;
    };
    const Case cases[] = {
        {"the default input, whose first device is the tone", CLSID_DefaultInputDriver, 0, true},
        {"the default input's file stand-in", CLSID_DefaultInputDriver, 1, false},
        {"the tone chosen on purpose", CLSID_VirtualInputDriver, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseRecordingDevice(c.driver, c.index);
        CRecordPage page(doc.get(), &mgr);
        ASSERT_TRUE(page.CreatePage(frame));
        auto* note = dynamic_cast<wxStaticText*>(page.GetDlgItem(1192));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->IsShown(), c.told);
        EXPECT_EQ(page.GetDlgItem(1063)->IsShown(), !c.told) << "the line combo gives way to the note";
        if (c.told) {
            wxString text = note->GetLabel();
            // Wrapping may break a phrase in two, so line breaks become spaces again before the
            // phrases are looked for.
            text.Replace("\n", " "); // wrapped to the note's width
            EXPECT_TRUE(text.Contains("No sound hardware was found")) << text;
            EXPECT_TRUE(text.Contains("virtual test tone")) << text;
            EXPECT_TRUE(text.Contains("Virtual input: audio file")) << text;
            EXPECT_TRUE(text.Contains("Device Settings")) << text;
            // It fits its place: wrapped to the control's width.
            EXPECT_LE(note->GetBestSize().x, note->GetSize().x);
        }
        page.DestroyWindow();
    }
}

TEST(AudioMixer, VolumesNamesAndTheMultiplexer)
{
    sv::mixer::CScriptedMixer* mixer = nullptr;
    // The opener reads this by reference on each call, so changing it later affects the next Open
    // and not the mixer already open.
    bool hasMux = true;
    CAudioMixer::SetOpener([&](UINT) {
        auto m = std::make_unique<sv::mixer::CScriptedMixer>();
        // One line with a full range, one whose minimum equals its maximum, and one without a
        // volume control, so both reasons for having no usable volume are covered.
        m->lines = {{"Mic", true, 0, 65535, 100}, {"Fixed", true, 5, 5, 5}, {"CD", false, 0, 0, 0}};
        m->hasMux = hasMux;
        m->muxItems = {"Mic", "CD", "Mic"};
        m->muxValues = {false, false, false};
        mixer = m.get();
        return std::unique_ptr<sv::mixer::IMixerBackend>(std::move(m));
    });
    CAudioMixer m;
    ASSERT_TRUE(m.IsOpen());
    struct Set {
        float volume;
        long expected;
    };
    // The volume is scaled to the line's range and cut to a whole number: 0.5 * 65535 = 32767.5
    // becomes 32767.
    for (const Set c : {Set{0.0f, 0}, Set{0.5f, 32767}, Set{1.0f, 65535}}) {
        EXPECT_TRUE(m.SetSourceVolume(0, c.volume));
        EXPECT_EQ(mixer->lines[0].value, c.expected) << c.volume;
    }
    float volume = -1.0f;
    EXPECT_TRUE(m.GetSourceVolume(volume, 0));
    EXPECT_FLOAT_EQ(volume, 1.0f);
    // Set to -1 again to show that a failed query leaves the caller's variable alone.
    volume = -1.0f;
    EXPECT_FALSE(m.GetSourceVolume(volume, 1)); // minimum equals maximum
    EXPECT_FALSE(m.GetSourceVolume(volume, 2)); // no volume control
    EXPECT_EQ(volume, -1.0f);
    CStringList names;
    EXPECT_TRUE(m.GetSourceNames(names));
    EXPECT_EQ(names, (CStringList{"Mic", "Fixed", "CD"}));
    // The ID of a line here is its index. Past the last line, or with no mixer open, the answer is
    // DWORD(-1).
    EXPECT_EQ(m.GetSourceLineID(2), 2u);
    EXPECT_EQ(m.GetSourceLineID(3), DWORD(-1));
    EXPECT_EQ(m.GetSelectedMuxItem(), "");
    // Both items of a name are set.
    EXPECT_TRUE(m.SelectMuxItem("Mic"));
    EXPECT_EQ(mixer->muxValues, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(m.GetSelectedMuxItem(), "Mic");
    EXPECT_EQ(m.GetMuxItemName(1), "CD");

    hasMux = false;
    // Opening again calls the opener once more and replaces the mixer, so the pointer kept by the
    // test now refers to the new one.
    ASSERT_TRUE(m.Open(0));
    EXPECT_FALSE(m.SelectMuxItem("Mic"));
    EXPECT_EQ(m.GetSelectedMuxItem(), "");
    EXPECT_EQ(m.GetMuxItemName(0), "");

    CAudioMixer::SetOpener([](UINT) { return std::unique_ptr<sv::mixer::IMixerBackend>(); });
    // After a failed Open the previous mixer is gone as well: every call below must fail without
    // one.
    EXPECT_FALSE(m.Open(0));
    names.clear();
    EXPECT_FALSE(m.GetSourceNames(names));
    EXPECT_FALSE(m.SetSourceVolume(0, 0.5f));
    EXPECT_EQ(m.GetSourceLineID(0), DWORD(-1));
    EXPECT_FALSE(m.SelectMuxItem("Mic"));
    CAudioMixer::SetOpener({});
}

class TimerRecordTest : public ::testing::Test {
protected:
    // The dialog turns seconds into frames with this rate, so it has to be set before OnOK does
    // so.
    void SetUp() override { state.nSampleRate = 96000; }
    RECORDINGDATA state;
};

TEST_F(TimerRecordTest, DefaultsAndTheSettingsWrittenOnOK)
{
    // Checked before the second dialog is confirmed, because OnOK saves its values and later
    // dialogs would begin with those.
    CTimerRecordDlg fresh(&state);
    EXPECT_EQ(fresh.m_nStartMode, RECSTART_SIGNAL);
    EXPECT_EQ(fresh.m_nStopMode, RECSTOP_SILENCE);
    EXPECT_EQ(fresh.m_nSilenceSeconds, 10);
    EXPECT_EQ(fresh.m_nRecMinutes, 90);
    EXPECT_EQ(fresh.m_nRecSeconds, 0);
    EXPECT_EQ(fresh.m_nThresholdDb, -30);

    CTimerRecordDlg dlg(&state);
    ASSERT_TRUE(dlg.Create(CTimerRecordDlg::IDD, static_cast<wxWindow*>(nullptr)));
    dlg.m_nStartMode = RECSTART_NONE;
    dlg.m_nStopMode = RECSTOP_LENGTH;
    // 600 minutes 59 seconds are 36059 s, times 96000 gives 3461664000 frames. That is more than a
    // signed 32-bit number holds, so the product must be formed in 64 bits.
    dlg.m_nRecMinutes = 600;
    dlg.m_nRecSeconds = 59;
    // Puts the members into the controls. OnOK reads the controls back, so values set only in the
    // members would be lost.
    dlg.UpdateData(FALSE);
    dlg.OnOK();
    EXPECT_EQ(state.nStopLength.load(), 3'461'664'000LL);
    EXPECT_EQ(state.nStopMode.load(), RECSTOP_LENGTH);
    EXPECT_EQ(state.nStartMode.load(), RECSTART_NONE);
    EXPECT_EQ(state.nSilenceLength.load(), 96000LL * 10);
    // -30 dB is 10^(-30/20) = 0.0316228 as a sample value, the form in which the capture compares
    // peaks.
    EXPECT_NEAR(state.fThreshold.load(), 0.0316228f, 1e-6);
    EXPECT_EQ(GetProfileInt("TimerRec", "RecMinutes", 0), 600u);
    EXPECT_EQ(GetProfileInt("TimerRec", "StopMode", 0), UINT(RECSTOP_LENGTH));
    dlg.DestroyWindow();
}

TEST_F(TimerRecordTest, RefusesZeroLengthsARangeAndAPastStartTime)
{
    struct Case {
        const char* name;
        int startMode, stopMode, minutes, seconds, silence, threshold;
        int dayOffset;
        const char* message; // nullptr: the range message of the framework
    };
    const Case cases[] = {
        {"zero length", RECSTART_NONE, RECSTOP_LENGTH, 0, 0, 10, -30, 0, "at least one second"},
        {"zero silence", RECSTART_SIGNAL, RECSTOP_SILENCE, 1, 0, 0, -30, 0, "at least one second"},
        {"threshold out of range", RECSTART_SIGNAL, RECSTOP_NONE, 1, 0, 10, 5, 0, nullptr},
        {"start time in the past", RECSTART_TIME, RECSTOP_NONE, 1, 0, 10, -30, -1,
         "The start time is before the current date and time."},
    };
    for (const auto& c : cases) {
        MessageBoxes boxes;
        // No stop mode has this value, so finding it unchanged afterwards shows that a refused
        // OnOK stored no new mode.
        state.nStopMode = -7;
        CTimerRecordDlg dlg(&state);
        ASSERT_TRUE(dlg.Create(CTimerRecordDlg::IDD, static_cast<wxWindow*>(nullptr)));
        // The dialog must be visible beforehand, or the later check that it stayed open would
        // prove nothing.
        dlg.ShowWindow(true);
        dlg.m_nStartMode = c.startMode;
        dlg.m_nStopMode = c.stopMode;
        dlg.m_nRecMinutes = c.minutes;
        dlg.m_nRecSeconds = c.seconds;
        dlg.m_nSilenceSeconds = c.silence;
        dlg.m_nThresholdDb = c.threshold;
        // An offset of -1 puts the start a day back. The other cases use today, which does not
        // matter because they do not start by time.
        dlg.m_startDate = wxDateTime::Now() + wxDateSpan::Days(c.dayOffset);
        dlg.UpdateData(FALSE);
        dlg.OnOK();
        ASSERT_EQ(boxes.texts.size(), 1u) << c.name;
        if (c.message) {
            EXPECT_NE(boxes.texts[0].Find(c.message), wxNOT_FOUND) << c.name << ": " << boxes.texts[0];
        }
        EXPECT_TRUE(dlg.IsWindowVisible()) << c.name;
        EXPECT_EQ(state.nStopMode.load(), -7) << c.name; // nothing stored
        dlg.DestroyWindow();
    }
    // Tomorrow is fine.
    MessageBoxes boxes;
    CTimerRecordDlg dlg(&state);
    ASSERT_TRUE(dlg.Create(CTimerRecordDlg::IDD, static_cast<wxWindow*>(nullptr)));
    dlg.m_nStartMode = RECSTART_TIME;
    dlg.m_startDate = wxDateTime::Now() + wxDateSpan::Days(1);
    dlg.UpdateData(FALSE);
    dlg.OnOK();
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(state.nStartMode.load(), RECSTART_TIME);
    // Asks for only an hour's margin although the start is about a day ahead, so small rounding in
    // the time control does no harm.
    EXPECT_GT(state.nStartTimeMs.load(), RecordingNowMs() + 3600 * 1000);
    dlg.DestroyWindow();
}

TEST_F(RecordPageTest, TheTimerDialogArmsThePageOrStartsAtOnce)
{
    CRecordPage page(doc.get(), &mgr);
    ASSERT_TRUE(page.CreatePage(frame));
    page.OnShow();
    // Stands in for the user: it fills the record as the dialog would and returns at once. Without
    // a start condition, the page has to start recording by itself.
    CRecordPage::SetTimerDialogRunner([](RECORDINGDATA* state) -> INT_PTR {
        // Half a second is 22050 frames, or 12.5 blocks, so the last block must be cut for the
        // stored length to match.
        state->nStopLength = state->nSampleRate / 2;
        state->nStopMode = RECSTOP_LENGTH;
        state->nStartMode = RECSTART_NONE;
        return IDOK;
    });
    page.OnTimerRecord();
    EXPECT_TRUE(page.m_bNextEnabled);
    ASSERT_TRUE(WaitFor([&] { return !page.m_data.bRecording.load(); }));
    page.OnHide();
    EXPECT_EQ(StoredFrames(*doc), 22050);

    // Cancel leaves the page paused.
    CRecordPage::SetTimerDialogRunner([](RECORDINGDATA*) -> INT_PTR { return IDCANCEL; });
    // The page can be shown again after it was hidden. The cancelled dialog changes nothing in the
    // record, so neither a take nor a waiting start may follow.
    page.OnShow();
    page.OnTimerRecord();
    EXPECT_FALSE(page.m_data.bRecording.load());
    EXPECT_EQ(page.m_data.nStartMode.load(), RECSTART_NONE);
    page.OnHide();
    page.DestroyWindow();
}

} // namespace
