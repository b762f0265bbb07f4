// Recording from the virtual inputs: test tone, audio file, silence, and the
// reader rules of a live input.
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>
#include <utility>
#include <vector>

#include "device_fixture.h"
#include "testsupport/test_home.h"
#include "testsupport/wav_file.h"
#include "win32/registry.h"

namespace devicetest {
namespace {

// The settings writers and Open must use the same root, or the device would look for its settings
// elsewhere.
const char* const kRoot = "Software\\Veltrane\\Sonavelle Tavrin 5";

void SetVirtualInput(const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY key = nullptr;
    // A failed assertion leaves only this helper; the calling test goes on with the old setting.
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyEx(HKEY_CURRENT_USER, (std::string(kRoot) + "\\Devices\\Virtual Input").c_str(), &key));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(key, name, type, static_cast<const BYTE*>(data), size));
    RegCloseKey(key);
}

void SetToneFrequency(DWORD hz) { SetVirtualInput("ToneFrequency", REG_DWORD, &hz, sizeof(hz)); }

void SetInputFile(const std::string& path)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyEx(HKEY_CURRENT_USER, (std::string(kRoot) + "\\Devices\\Virtual Input").c_str(), &key));
    ASSERT_EQ(ERROR_SUCCESS, RegSetStringUtf8(key, "File", path));
    RegCloseKey(key);
}

// A 16-bit PCM WAV file with a sine of `hz` in every channel.
std::string WriteSineWav(const std::string& name, int rate, int channels, double hz, int frames)
{
    const std::string path = SvTestHome() + "/" + name;
    std::vector<std::int16_t> samples;
    for (int i = 0; i < frames; ++i) {
        // The peak of 16000 is about 0.488 of full scale, which the loop test expects to find in
        // the recording.
        const auto v = static_cast<std::int16_t>(std::lround(16000 * std::sin(2 * std::numbers::pi * hz * i / rate)));
        samples.insert(samples.end(), std::size_t(channels), v);
    }
    EXPECT_TRUE(svtest::WriteWavFile(path, samples, channels, rate));
    return path;
}

class InputDeviceTest : public DeviceTest {
protected:
    // Gives a configured device with no reader open yet. The root is set before the device is
    // selected, and the tests write their settings before they call this. Null if the device
    // cannot be created.
    CComPtr<IAudioInputDevice> Open(LONG index, LONG rate, SHORT channels)
    {
        CComPtr<IAudioInputDevice> device;
        EXPECT_EQ(S_OK, CoCreateInstance(CLSID_VirtualInputDriver, device));
        if (!device) return nullptr;
        CComBSTR root(kRoot);
        EXPECT_EQ(S_OK, device->SetRegistryRoot(root));
        EXPECT_EQ(S_OK, device->SetFormat(rate, channels, 16));
        EXPECT_EQ(S_OK, device->SelectDevice(index));
        return device;
    }

    // Reads `blocks` blocks of rate/25 frames, as the capture thread does.
    static std::vector<float> Capture(IAudioSource* input, LONG rate, SHORT channels, int blocks)
    {
        AUDIOREADER reader = 0;
        EXPECT_EQ(S_OK, input->OpenReader(&reader));
        std::vector<float> all;
        // One block is 40 ms: at 44100 Hz stereo, 1764 frames or 3528 samples. The division drops
        // a remainder, so rates that are multiples of 25 give exact seconds.
        const ULONG count = static_cast<ULONG>(rate / 25 * channels);
        // One array serves all reads, so its samples are copied out before the next Read
        // overwrites them.
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, count);
        for (int i = 0; i < blocks; ++i) {
            EXPECT_EQ(S_OK, input->Read(reader, block));
            void* data = nullptr;
            SafeArrayAccessData(block, &data);
            all.insert(all.end(), static_cast<float*>(data), static_cast<float*>(data) + count);
            SafeArrayUnaccessData(block);
        }
        SafeArrayDestroy(block);
        EXPECT_EQ(S_OK, input->CloseReader(reader));
        return all;
    }
};

TEST_F(InputDeviceTest, TestToneHasTheChosenFrequencyInEveryChannel)
{
    struct Case {
        DWORD hz;
        LONG rate;
        SHORT channels;
    };
    const Case cases[] = {{1000, 44100, 2}, {440, 8000, 1}, {50, 22050, 2}};
    for (const Case& c : cases) {
        SetToneFrequency(c.hz);
        auto device = Open(0, c.rate, c.channels);
        ASSERT_TRUE(device);
        auto input = device.As<IAudioSource>();
        const std::vector<float> samples = Capture(input, c.rate, c.channels, 25); // one second
        ASSERT_EQ(static_cast<size_t>(c.rate / 25 * 25 * c.channels), samples.size());
        for (SHORT ch = 0; ch < c.channels; ++ch) {
            const int crossings = ZeroCrossings(samples, c.channels, ch);
            // A sine changes sign twice per period, so one second of 440 Hz has about 880
            // crossings. The tolerance of 2 covers where the recording starts and stops within a
            // period.
            EXPECT_NEAR(2.0 * c.hz, crossings, 2) << c.hz << " Hz at " << c.rate << ", channel " << ch;
        }
        float peak = 0;
        for (float x : samples) peak = std::max(peak, std::fabs(x));
        // Samples may miss the crest of the wave. At 440 Hz and 8000 Hz the nearest one is at most
        // half a sample away and loses less than 0.008, within the tolerance.
        EXPECT_NEAR(0.5f, peak, 0.01f);
        LONGLONG length = 0;
        EXPECT_EQ(S_OK, input->GetLength(&length));
        // A live input has no fixed length; GetLength reports the frames delivered so far, and
        // still does after the reader is closed.
        EXPECT_EQ(c.rate / 25 * 25, length);
    }
}

TEST_F(InputDeviceTest, AudioFileIsPlayedInALoopAtTheDevicesRate)
{
    // A 250 Hz sine at 16 kHz, 0.3 s long: one second recorded at 8 kHz
    // crosses the file's end three times and must still sound at 250 Hz.
    SetInputFile(WriteSineWav("sine250.wav", 16000, 1, 250.0, 4800));
    auto device = Open(1, 8000, 2);
    ASSERT_TRUE(device);
    const std::vector<float> samples = Capture(device.As<IAudioSource>(), 8000, 2, 25);
    // 250 Hz for one second gives 500 crossings. If file frames were passed on one for one, the
    // tone would fall to 125 Hz and the count to about 250.
    EXPECT_NEAR(500, ZeroCrossings(samples, 2, 0), 3);
    EXPECT_NEAR(500, ZeroCrossings(samples, 2, 1), 3) << "a mono file feeds both channels";
    float peak = 0;
    for (float x : samples) peak = std::max(peak, std::fabs(x));
    EXPECT_NEAR(16000.0f / 32768.0f, peak, 0.02f);
}

TEST_F(InputDeviceTest, MissingFileIsAClearErrorAtOpen)
{
    const std::string missing = SvTestHome() + "/no such recording.wav";
    SetInputFile(missing);
    // Selecting the file input succeeds although the file is missing; the error comes only when a
    // reader is opened.
    auto device = Open(1, 8000, 1);
    auto input = device.As<IAudioSource>();
    // Starts at a value other than 0, so the check below proves that a failed OpenReader clears
    // the handle.
    AUDIOREADER reader = 7;
    EXPECT_EQ(STG_E_FILENOTFOUND, input->OpenReader(&reader));
    EXPECT_EQ(0, reader);
    CComBSTR status;
    ASSERT_EQ(S_OK, device->GetStatusText(&status));
    EXPECT_NE(std::string::npos, BstrToUtf8(status).find("no such recording.wav")) << BstrToUtf8(status);
}

TEST_F(InputDeviceTest, InputFilesTheDecoderCannotBearAreRefusedAtOpen)
{
    // A WAV whose adtl list holds a sub-chunk claiming almost 4 GiB (the
    // decoding library's open loops for ever on it), and one whose header
    // claims a rate of over a gigahertz (each recorded frame would cost
    // thousands of file frames).
    const std::vector<std::uint8_t> endless = {
        'R', 'I', 'F', 'F', 0x4c, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 0x10, 0, 0, 0, 1, 0, 1, 0,
        0x40, 0x1f, 0, 0, 0x80, 0x3e, 0, 0, 2, 0, 0x10, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0,
        'L', 'I', 'S', 'T', 0x0c, 0, 0, 0, 'a', 'd', 't', 'l', 'f', 'i', 'l', 'e', 0xf8, 0xff, 0xff, 0xff,
        0x28, 0x17, 0x07, 0x02, 0xf5, 0xa3, 'f', 'i', 'l', 'e', 0, 0, 0, 0, 0xcc, 0x51, 0x4d, 0x0f, 0x07, 0xc6};
    std::vector<std::uint8_t> fastRate = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                          0x10, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0x1f, 0x40, 0, 0, 0, 0, 2, 0, 0x10, 0,
                                          'd', 'a', 't', 'a', 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    // 256 channels and no frames at all (it would be read again for every
    // recorded frame).
    const std::vector<std::uint8_t> empty = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                             0x10, 0, 0, 0, 1, 0, 0, 1, 0x40, 0x1f, 0, 0, 0, 0x80, 0x3e, 0, 0, 2,
                                             0x10, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    // A FIFO under an audio name: an open would wait for a writer.
    const std::string fifo = SvTestHome() + "/fifo input.wav";
    // mkfifo fails if the name exists, so one left by an earlier run is removed first.
    std::filesystem::remove(fifo);
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    {
        SCOPED_TRACE("fifo");
        SetInputFile(fifo);
        auto device = Open(1, 8000, 1);
        AUDIOREADER reader = 7;
        // Any failure code will do, but the call has to return: no process ever writes to this
        // FIFO.
        EXPECT_TRUE(FAILED(device.As<IAudioSource>()->OpenReader(&reader)));
        EXPECT_EQ(0, reader);
    }
    // std::pair deduces const char* for the names, so literals of different lengths still give one
    // element type for the list.
    for (const auto& [name, bytes] : {std::pair{"endless list.wav", endless}, std::pair{"gigahertz.wav", fastRate},
                                      std::pair{"empty 256 channels.wav", empty}}) {
        SCOPED_TRACE(name);
        const std::string path = SvTestHome() + "/" + name;
        // The stream is a temporary and closes at the end of this statement, so the whole file is
        // written before the device opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        SetInputFile(path);
        auto device = Open(1, 8000, 1);
        AUDIOREADER reader = 7;
        EXPECT_TRUE(FAILED(device.As<IAudioSource>()->OpenReader(&reader)));
        EXPECT_EQ(0, reader);
        CComBSTR status;
        ASSERT_EQ(S_OK, device->GetStatusText(&status));
        // The status text must name the refused file, so a user can tell which setting to change.
        EXPECT_NE(std::string::npos, BstrToUtf8(status).find(name)) << BstrToUtf8(status);
    }
}

TEST_F(InputDeviceTest, SilenceIsSilent)
{
    auto device = Open(2, 8000, 1);
    // Compared exactly: 5 blocks of 320 samples, each of them 0 with no noise or rounding left
    // over.
    for (float x : Capture(device.As<IAudioSource>(), 8000, 1, 5)) ASSERT_EQ(0.0f, x);
}

TEST_F(InputDeviceTest, ReaderRulesOfALiveInput)
{
    auto device = Open(0, 8000, 2);
    auto input = device.As<IAudioSource>();
    // Three inputs exist, so 3 is the first index too high.
    EXPECT_EQ(E_INVALIDARG, device->SelectDevice(3));
    EXPECT_EQ(E_INVALIDARG, device->SelectDevice(-1));
    // The refused format must leave the stereo one in force, since the partial frame check further
    // down counts on two channels.
    EXPECT_EQ(E_INVALIDARG, device->SetFormat(8000, 0, 16));

    AUDIOREADER reader = 0;
    ASSERT_EQ(S_OK, input->OpenReader(&reader));
    AUDIOREADER second = 0;
    EXPECT_EQ(E_ACCESSDENIED, input->OpenReader(&second)) << "one reader at a time";
    EXPECT_EQ(E_NOTIMPL, input->Seek(reader, 0));

    // A block with a partial frame: the whole frames are filled, the rest is zero.
    SAFEARRAY* odd = SafeArrayCreateVector(VT_R4, 0, 7);
    EXPECT_EQ(S_OK, input->Read(reader, odd));
    float* data = nullptr;
    SafeArrayAccessData(odd, reinterpret_cast<void**>(&data));
    // Seven samples in stereo are three whole frames, in elements 0 to 5. Element 6 would be half
    // a frame and is set to zero.
    EXPECT_EQ(0.0f, data[6]);
    SafeArrayUnaccessData(odd);
    SafeArrayDestroy(odd);
    LONGLONG length = 0;
    EXPECT_EQ(S_OK, input->GetLength(&length));
    // Only whole frames count towards the length. The block of seven samples added 3.
    EXPECT_EQ(3, length);

    // These integers are as wide as floats, so only the element type can tell the two arrays
    // apart.
    SAFEARRAY* ints = SafeArrayCreateVector(VT_I4, 0, 4);
    EXPECT_EQ(DISP_E_BADVARTYPE, input->Read(reader, ints));
    SafeArrayDestroy(ints);
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, 4);
    // Only the handle that OpenReader gave out is accepted, even while a reader is open.
    EXPECT_EQ(E_INVALIDARG, input->Read(reader + 1, block));
    EXPECT_EQ(S_OK, input->CloseReader(reader));
    EXPECT_EQ(E_INVALIDARG, input->Read(reader, block)) << "closed";
    EXPECT_EQ(E_INVALIDARG, input->CloseReader(reader));
    SafeArrayDestroy(block);
    ASSERT_EQ(S_OK, input->OpenReader(&reader)) << "open again after close";
    EXPECT_EQ(S_OK, input->CloseReader(reader));
}

} // namespace
} // namespace devicetest

namespace devicetest {
namespace {

// The dialog hook is a plain function pointer without a context argument, so its arguments are
// kept in globals for the test to inspect.
std::string g_dialogKey;
void* g_dialogOwner = nullptr;

HRESULT RecordingDialog(const char* settingsKey, void* ownerWindow)
{
    // Copies the text, so the key can be checked after the call whatever happens to the caller's
    // buffer.
    g_dialogKey = settingsKey;
    g_dialogOwner = ownerWindow;
    return S_OK;
}

TEST_F(InputDeviceTest, VirtualInputsOfferTheInstalledSettingsDialog)
{
    auto device = Open(0, 8000, 1);
    // The same device object is asked again and again in this test. Whether it offers the settings
    // interface depends on the dialog installed and the input selected at that moment.
    EXPECT_FALSE(device.As<IDeviceSettings>()) << "no dialog installed";

    EngineDevicesSetVirtualInputDialog(&RecordingDialog);
    struct Case {
        LONG index;
        bool hasSettings;
    };
    // The tone has a frequency and the file input a path to set; silence has nothing, so it offers
    // no settings even with a dialog installed.
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}}) {
        ASSERT_EQ(S_OK, device->SelectDevice(c.index));
        EXPECT_EQ(c.hasSettings, static_cast<bool>(device.As<IDeviceSettings>())) << c.index;
    }
    // The loop ended on silence, so an input with settings has to be selected again.
    ASSERT_EQ(S_OK, device->SelectDevice(1));
    auto settings = device.As<IDeviceSettings>();
    ASSERT_TRUE(settings);
    // Only the address matters: it stands for an owner window and must reach the dialog unchanged.
    int owner = 0;
    // Differs from the root given to the device in Open, so the key below shows that the argument
    // of ShowSettings decides.
    CComBSTR root("Software\\Other Root");
    EXPECT_EQ(S_OK, settings->ShowSettings(root, &owner));
    EXPECT_EQ("Software\\Other Root\\Devices\\Virtual Input", g_dialogKey);
    EXPECT_EQ(&owner, g_dialogOwner);
    // The settings interface is the same object as the device.
    EXPECT_EQ(device.As<IUnknown>().Get(), settings.As<IUnknown>().Get());
    // The dialog applies to the whole process. Left installed, it would break the first check of
    // this test on a repeated run.
    EngineDevicesSetVirtualInputDialog(nullptr);
    EXPECT_FALSE(device.As<IDeviceSettings>());
}

} // namespace
} // namespace devicetest
