// The device settings over the engine's drivers and fake drivers of the test.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/stattext.h>

#include "appservices/product.h"
#include "com/class_factory.h"
#include "com/com.h"
#include "common/Registry.h"
#include "enginedevices/engine_devices.h"
#include "enginedevices/stand_in.h"
#include "options/DeviceDlg.h"
#include "options_test_env.h"
#include "win32/profile.h"

namespace {

// Runs the device dialog against a registry that holds the engine's own drivers, two creatable
// fakes and one class id that nothing can create. SetUp rebuilds the driver lists and empties the
// stored choices before each test, so a test first writes the choice it needs to the profile. It
// then opens the dialog through Run, whose callback inspects and ends the dialog from inside the
// modal loop. What the dialog stored is checked afterwards through GetAudioDeviceSettings or the
// profile.
constexpr CLSID CLSID_FakeDriverA = MakeGuid("{0A7C1E21-5B0D-4C0E-9F3A-1D2B3C4D5E01}");
constexpr CLSID CLSID_FakeDriverB = MakeGuid("{0A7C1E21-5B0D-4C0E-9F3A-1D2B3C4D5E02}");
constexpr CLSID CLSID_NotInstalled = MakeGuid("{0A7C1E21-5B0D-4C0E-9F3A-1D2B3C4D5E03}");

// A driver with two devices of the same names as the other fake's.
class CFakeDriver final : public CComObject<CFakeDriver, IAudioDriver> {
public:
    HRESULT GetDeviceCount(LONG* count) override
    {
        *count = 2;
        return S_OK;
    }
    HRESULT GetDeviceName(LONG index, BSTR* name) override
    {
        *name = SysAllocString(index == 0 ? "Speakers" : "Headphones");
        return S_OK;
    }
};

class Devices : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One class serves both ids, so only the CLSID tells the fakes' devices apart.
        // CLSID_NotInstalled gets no factory, which is what makes its creation fail.
        CoRegisterClassFactory(CLSID_FakeDriverA, CComClassFactory<CFakeDriver>::Create());
        CoRegisterClassFactory(CLSID_FakeDriverB, CComClassFactory<CFakeDriver>::Create());
    }
    void SetUp() override
    {
        CRegistry root;
        ASSERT_EQ(root.Open(HKEY_LOCAL_MACHINE, kProductKey), ERROR_SUCCESS);
        // The lists must go before the engine registers its drivers, or entries from an earlier
        // test would remain among the expected ones.
        root.DeleteKey("Audio Output Drivers");
        root.DeleteKey("Audio Input Drivers");
        ASSERT_EQ(S_OK, RegisterEngineDevices(kProductKey));
        CRegistry out;
        ASSERT_EQ(out.Open(HKEY_LOCAL_MACHINE, std::string(kProductKey) + "\\Audio Output Drivers"), ERROR_SUCCESS);
        out.WriteString("Fake A", GuidToString(CLSID_FakeDriverA));
        out.WriteString("Missing", GuidToString(CLSID_NotInstalled));
        out.WriteString("Fake B", GuidToString(CLSID_FakeDriverB));
        // A null key name removes the whole section, so no stored driver or index carries over
        // from another test.
        WriteProfileString("Playback Device", nullptr, nullptr);
        WriteProfileString("Recording Device", nullptr, nullptr);
    }

    // The expected playback list: every creatable driver's devices in
    // registry order.
    static std::vector<std::pair<CLSID, int>> ExpectedPlayback()
    {
        CRegistry out;
        out.Open(HKEY_LOCAL_MACHINE, std::string(kProductKey) + "\\Audio Output Drivers", TRUE);
        std::vector<std::string> names, data;
        out.EnumValues(names, data);
        std::vector<std::pair<CLSID, int>> list;
        for (const std::string& d : data) {
            CComPtr<IAudioDriver> driver;
            const GUID clsid = *ParseGuid(d);
            // A driver that can't be created contributes nothing, so "Missing" leaves no gap
            // between the devices of its neighbours.
            if (FAILED(CoCreateInstance(clsid, driver, CLSCTX_ALL)))
                continue;
            LONG n = 0;
            driver->GetDeviceCount(&n);
            // Device indexes restart at 0 for each driver: Fake A gives (A, 0) and (A, 1), then
            // Fake B gives (B, 0) and (B, 1).
            for (int i = 0; i < n; ++i)
                list.emplace_back(clsid, i);
        }
        return list;
    }

    // Runs the dialog, lets act look at it and end it.
    static INT_PTR Run(CDeviceDlg& dlg, std::function<void(CDeviceDlg&)> act)
    {
        // Queued before DoModal blocks, the call runs once the modal loop handles events. The
        // callback has to end the dialog, otherwise DoModal doesn't return.
        wxTheApp->CallAfter([&dlg, act] { act(dlg); });
        return dlg.DoModal();
    }
};

wxComboBox* Combo(CDeviceDlg& d, int id) { return dynamic_cast<wxComboBox*>(d.GetDlgItem(id)); }

} // namespace

TEST_F(Devices, EveryDriversDevicesAreListedInRegistryOrderAndAMissingChoiceFallsToTheFirst)
{
    // A freshly made GUID matches no registered driver, so the stored choice can't be found in the
    // list.
    const std::array<uint8_t, 16> gone = GuidToBytes(NewGuid());
    WriteProfileBinary("Playback Device", "DriverCLSID", gone.data(), 16);
    const auto expected = ExpectedPlayback();
    ASSERT_GE(expected.size(), 5u); // default, null and two fakes with two each
    CDeviceDlg dlg;
    std::vector<std::pair<CLSID, int>> listed;
    std::vector<wxString> names;
    // Neither a valid position nor the -1 of an empty selection, so a callback that never ran
    // can't pass for either.
    int selected = -2;
    const INT_PTR result = Run(dlg, [&](CDeviceDlg& d) {
        wxComboBox* play = Combo(d, CDeviceDlg::IDC_PLAYBACK);
        for (unsigned i = 0; i < play->GetCount(); ++i) {
            const AUDIODEVICEDATA* e = d.GetEntry(false, int(i));
            listed.emplace_back(e->clsidDriver, e->nDeviceIndex);
            names.push_back(play->GetString(i));
        }
        selected = play->GetSelection();
        d.OnOK();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(listed, expected);
    // One "Speakers" comes from each fake: equal names from different drivers must stay separate
    // entries.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Speakers"), 2);
    EXPECT_EQ(selected, 0);
    CLSID driver{};
    int index = -1;
    // OnOK has stored the fallback, so the settings now name the first entry instead of the
    // unknown GUID.
    GetAudioDeviceSettings(driver, FALSE, index);
    EXPECT_EQ(driver, expected[0].first);
    EXPECT_EQ(index, expected[0].second);
}

TEST_F(Devices, WithoutSoundHardwareTheDialogSaysWhatRecordsAndHowToRecordAFile)
{
    // The expected result depends on the machine: the note is required only where the engine
    // stands in for missing input hardware.
    const bool standIns = EngineDevicesStandInInput(0) != EngineStandInInput::None;
    CDeviceDlg dlg;
    wxString note;
    Run(dlg, [&](CDeviceDlg& d) {
        if (auto* text = dynamic_cast<wxStaticText*>(d.GetDlgItem(1226)))
            note = text->GetLabel();
        // A line break inside a phrase would make the Contains checks below fail.
        note.Replace("\n", " "); // wrapped to the dialog's width
        d.EndDialog(IDCANCEL);
    });
    if (!standIns) {
        EXPECT_TRUE(note.empty()) << "a machine with sound hardware needs no note";
        return;
    }
    EXPECT_TRUE(note.Contains("No sound hardware was found")) << note;
    EXPECT_TRUE(note.Contains("virtual test tone")) << note;
    EXPECT_TRUE(note.Contains("Virtual input: audio file")) << note;
}

TEST_F(Devices, TheStoredChoiceIsSelectedAndCancelStoresNothing)
{
    const auto bytes = GuidToBytes(CLSID_FakeDriverB);
    WriteProfileBinary("Playback Device", "DriverCLSID", bytes.data(), 16);
    WriteProfileInt("Playback Device", "DeviceIndex", 1);
    CDeviceDlg dlg;
    const INT_PTR result = Run(dlg, [&](CDeviceDlg& d) {
        wxComboBox* play = Combo(d, CDeviceDlg::IDC_PLAYBACK);
        const AUDIODEVICEDATA* e = d.GetEntry(false, play->GetSelection());
        ASSERT_TRUE(e);
        EXPECT_EQ(e->clsidDriver, CLSID_FakeDriverB);
        EXPECT_EQ(e->nDeviceIndex, 1);
        play->SetSelection(0);
        // Setting the selection from code sends no change event in wxWidgets, so the notification
        // is delivered by hand, with the control id in the low word and the code in the high word.
        d.OnCommand(MAKELONG(CDeviceDlg::IDC_PLAYBACK, CBN_SELCHANGE), 0);
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    CLSID driver{};
    int index = -1;
    GetAudioDeviceSettings(driver, FALSE, index);
    EXPECT_EQ(driver, CLSID_FakeDriverB);
    EXPECT_EQ(index, 1);
    std::vector<BYTE> none;
    // SetUp emptied this section, so finding no value shows that cancelling wrote no recording
    // choice either.
    EXPECT_FALSE(GetProfileBinary("Recording Device", "DriverCLSID", none));
}

TEST_F(Devices, SettingsAreOfferedOnlyForADeviceWithItsOwnDialog)
{
    // Static, so the lambda can count calls without capturing anything.
    static int shown = 0;
    EngineDevicesSetVirtualInputDialog([](const char*, void*) -> HRESULT {
        ++shown;
        return S_OK;
    });
    const auto bytes = GuidToBytes(CLSID_VirtualInputDriver);
    WriteProfileBinary("Recording Device", "DriverCLSID", bytes.data(), 16);
    WriteProfileInt("Recording Device", "DeviceIndex", 0);
    const auto nullBytes = GuidToBytes(CLSID_NullOutputDriver);
    WriteProfileBinary("Playback Device", "DriverCLSID", nullBytes.data(), 16);
    CDeviceDlg dlg;
    // Both start opposite to the expected values, so the checks fail if the callback never reads
    // the buttons.
    bool recording = false, playback = true;
    Run(dlg, [&](CDeviceDlg& d) {
        recording = d.GetDlgItem(CDeviceDlg::IDC_RECORDING_SETTINGS)->IsEnabled();
        playback = d.GetDlgItem(CDeviceDlg::IDC_PLAYBACK_SETTINGS)->IsEnabled();
        d.OnRecordingSettings();
        d.OnOK();
    });
    EXPECT_TRUE(recording);
    EXPECT_FALSE(playback);
    EXPECT_EQ(shown, 1);
    // The installed dialog outlives a CDeviceDlg, so it is removed here, before the next dialog is
    // opened and before other tests run.
    EngineDevicesSetVirtualInputDialog(nullptr);
    // Without the dialog installed the virtual input offers none.
    CDeviceDlg plain;
    Run(plain, [&](CDeviceDlg& d) {
        // The flag is still true from the first run, so only a fresh reading of a disabled button
        // can turn it false.
        recording = d.GetDlgItem(CDeviceDlg::IDC_RECORDING_SETTINGS)->IsEnabled();
        d.EndDialog(IDCANCEL);
    });
    EXPECT_FALSE(recording);
}
