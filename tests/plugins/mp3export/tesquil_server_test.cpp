// The server module as the editor meets it: loaded from its shared object,
// registered in the settings store, created by CLSID, exporting real MP3
// files that a decoder reads back.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "testsupport/registry_dump.h"
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "com/com.h"
#include "com/server.h"
#include "common/ExportFilter.h"
// The other shared interface headers compile on their own as well.
#include "common/IAudioTransform.h"
#include "common/IStaticFilterPreset.h"
#include "common/ITransformGUIConnect.h"
#include "common/IVSTTransform.h"
#include "engine/core_task.h"
#include "mp3_frames.h"
#include "mp3export/LameExport.h"
#include "mp3export/TesquilRegistration.h"
#include "test_files.h"
#include "test_source.h"
#include "win32/registry.h"

namespace {

// Drives the module through its exported entry points and COM interfaces. SetUp looks up the four
// exports, CreateFilter obtains an export filter from the class factory, and RunJob starts and
// polls it through its task interface. The module stays loaded for the whole process, so objects a
// test leaves alive would still count in a later one.
class TesquilServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loaded once and kept, as the class loader keeps servers: the platform
        // layer inside the module keeps process-lifetime objects that an
        // unload would strand.
        static void* const loaded = ::dlopen(SV_TESQUIL_PATH, RTLD_NOW | RTLD_LOCAL);
        // The framework builds a new fixture for every test, so the handle is copied from the
        // static into this one.
        module = loaded;
        ASSERT_NE(module, nullptr) << ::dlerror();
        // dlsym returns untyped addresses; nothing checks that the pointer types match the
        // exported functions, so the two have to be kept in step by hand.
        getClassObject = reinterpret_cast<PFN_DllGetClassObject>(::dlsym(module, "DllGetClassObject"));
        canUnloadNow = reinterpret_cast<PFN_DllCanUnloadNow>(::dlsym(module, "DllCanUnloadNow"));
        registerServer = reinterpret_cast<PFN_DllRegisterServer>(::dlsym(module, "DllRegisterServer"));
        unregisterServer = reinterpret_cast<PFN_DllUnregisterServer>(::dlsym(module, "DllUnregisterServer"));
        ASSERT_TRUE(getClassObject && canUnloadNow && registerServer && unregisterServer);
    }
    // Returns null on failure, because a function with a return value can use the non-fatal checks
    // but not the ASSERT ones; callers assert on the result. The factory is released on return,
    // leaving the filter as the one reference handed out.
    CComPtr<IExportFilter> CreateFilter()
    {
        CComPtr<IClassFactory> factory;
        EXPECT_EQ(getClassObject(CLSID_LameExport, IClassFactory::iid, factory.AsVoidOut()), S_OK);
        CComPtr<IExportFilter> filter;
        if (factory) {
            EXPECT_EQ(factory->CreateInstance(nullptr, IExportFilter::iid, filter.AsVoidOut()), S_OK);
        }
        return filter;
    }

    // Runs the filter's job to its end, polling as the progress dialog does.
    static HRESULT RunJob(IExportFilter* filter)
    {
        // The task is another interface of the same object, so starting it runs the export
        // prepared by the filter's Open.
        CComPtr<ICoreTask> task;
        if (FAILED(filter->QueryInterface(ICoreTask::iid, task.AsVoidOut()))) return E_NOINTERFACE;
        if (HRESULT hr = task->Start(); hr != S_OK) return hr;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        VARIANT_BOOL running = VARIANT_TRUE;
        // The loop also ends when IsRunning itself fails; GetResult then decides what is returned.
        while (task->IsRunning(&running) == S_OK && running == VARIANT_TRUE) {
            if (std::chrono::steady_clock::now() > deadline) {
                // Past the deadline the job is aborted so that it does not keep running behind the
                // next test.
                task->Abort();
                return E_ABORT;
            }
            std::this_thread::yield();
        }
        HRESULT result = E_UNEXPECTED;
        task->GetResult(&result);
        return result;
    }

    void* module = nullptr;
    PFN_DllGetClassObject getClassObject = nullptr;
    PFN_DllCanUnloadNow canUnloadNow = nullptr;
    PFN_DllRegisterServer registerServer = nullptr;
    PFN_DllUnregisterServer unregisterServer = nullptr;
};

// Samples are interleaved, so their count is frames times channels. A file that cannot be opened
// leaves them empty.
struct Decoded {
    SF_INFO info{};
    std::vector<float> samples;
};

Decoded Decode(const std::string& path)
{
    Decoded d;
    // When reading, libsndfile expects the format field to be zero on entry, which the braces in
    // the struct take care of.
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &d.info);
    if (!file) return d;
    d.samples.resize(static_cast<std::size_t>(d.info.frames * d.info.channels));
    // The buffer first gets the announced length, as the decoder needs room to write, and is then
    // cut to the frames really read, so a short read leaves no trailing zeros to lower the level.
    d.samples.resize(static_cast<std::size_t>(sf_readf_float(file, d.samples.data(), d.info.frames) * d.info.channels));
    sf_close(file);
    return d;
}

// Level over the half-open range from..to, which must not be empty because its length is the
// divisor. Summing in double keeps rounding small over many samples.
double Rms(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double{samples[i]} * samples[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

TEST_F(TesquilServer, ExportsAFileADecoderReadsBackAtTheSameLengthAndLevel)
{
    // None of the lengths is a multiple of 1152, so every export ends in a partial block: 110250
    // frames are 95 full blocks and 810 frames.
    const struct {
        SHORT channels;
        LONG rate;
        LONGLONG frames;
    } cases[] = {{2, 44100, 110250}, {1, 44100, 50000}, {2, 32000, 40000}};
    const std::string folder = FreshOutputFolder();
    for (const auto& c : cases) {
        CComPtr<IExportFilter> filter = CreateFilter();
        ASSERT_TRUE(filter);
        CComPtr<IMetaDataWriter> tags;
        ASSERT_EQ(filter->QueryInterface(IMetaDataWriter::iid, tags.AsVoidOut()), S_OK);
        tags->SetMetaData(CComBSTR("Sine"), CComBSTR("Generator"), CComBSTR(""), CComBSTR("2026"),
                          CComBSTR("Electronic"));

        const double amplitude = 0.5;
        // A 1 kHz sine, equal in all channels. The lambda refers to the amplitude and the case,
        // which both outlive the job because RunJob waits for its end.
        auto source = CTestSource::Create(c.rate, c.channels, c.frames, [&](LONGLONG frame, int) {
            return static_cast<float>(amplitude * std::sin(2 * M_PI * 1000.0 * static_cast<double>(frame) / c.rate));
        });
        const std::string path =
            folder + "/sine " + std::to_string(c.channels) + "ch " + std::to_string(c.rate) + ".mp3";
        ASSERT_EQ(filter->Open(CComBSTR(path), source.Get()), S_OK);
        ASSERT_EQ(RunJob(filter), S_OK);

        const auto bytes = ReadAllBytes(path);
        ASSERT_GT(bytes.size(), 128u);
        const std::size_t tag = bytes.size() - 128;
        EXPECT_EQ(std::string(bytes.begin() + tag, bytes.begin() + tag + 7), "TAGSine");
        // Genre number 52 stands for Electronic in the ID3v1 list.
        EXPECT_EQ(bytes[tag + 127], 52);

        // The frames fill the file up to the tag; the first one carries the header.
        const auto frames = ParseMp3Frames(bytes);
        ASSERT_GT(frames.size(), 2u);
        // The last frame ends exactly where the tag begins, so there are no stray bytes between
        // them and no frame was cut off.
        EXPECT_EQ(frames.back().offset + frames.back().length, tag);
        EXPECT_EQ(frames.front().channels, c.channels);
        EXPECT_EQ(frames.front().sampleRate, c.rate);
        const auto header = ReadXingHeader(bytes, frames.front());
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->kind, "Info");
        // The first frame holds the header instead of sound, so the count it states is one less
        // than the frames found in the file.
        EXPECT_EQ(header->frames.value_or(0), frames.size() - 1);

        const Decoded decoded = Decode(path);
        ASSERT_EQ(decoded.info.channels, c.channels);
        EXPECT_EQ(decoded.info.samplerate, c.rate);
        // All rates used here are MPEG-1 with 1152 samples a frame, so the length may differ by up
        // to 2257 frames in either direction.
        const LONGLONG allowed = frames.front().samplesPerFrame + 576 + 529; // a frame plus the encoder delay
        EXPECT_LE(std::llabs(decoded.info.frames - c.frames), allowed) << decoded.info.frames;
        const std::size_t n = decoded.samples.size();
        ASSERT_GT(n, 4000u);
        // Just the middle half is measured, away from the delay and padding at the ends. A sine of
        // amplitude 0.5 has a level of 0.5 / sqrt(2), about 0.354.
        EXPECT_NEAR(Rms(decoded.samples, n / 4, 3 * n / 4), amplitude / std::sqrt(2.0), 0.02);
    }
}

TEST_F(TesquilServer, ModuleCanUnloadOnlyWhenNothingOfItLives)
{
    // Holds only if the tests run before this one in the same process have released all their
    // objects.
    EXPECT_EQ(canUnloadNow(), S_OK);
    {
        CComPtr<IExportFilter> filter = CreateFilter();
        ASSERT_TRUE(filter);
        EXPECT_EQ(canUnloadNow(), S_FALSE);
        SHORT priority = 0;
        EXPECT_EQ(filter->GetPriority(&priority), S_OK); // bound the encoder beside the module
        EXPECT_EQ(priority, 200);
    }
    // The inner scope has released the filter, so the module's count of living objects is back at
    // zero.
    EXPECT_EQ(canUnloadNow(), S_OK);

    CComPtr<IClassFactory> factory;
    EXPECT_EQ(getClassObject(MakeGuid("{00000000-1111-2222-3333-444444444444}"), IClassFactory::iid,
                             factory.AsVoidOut()),
              CLASS_E_CLASSNOTAVAILABLE);
}

// Reads a string value, with an empty name meaning the key's default value. A missing key and a
// missing value give different marker texts, so one comparison can tell what is absent.
std::string ReadString(HKEY root, const std::string& key, const char* name)
{
    HKEY handle = nullptr;
    if (RegOpenKeyEx(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return "<no key>";
    std::string value;
    if (RegGetStringUtf8(handle, name, value) != ERROR_SUCCESS) value = "<no value>";
    RegCloseKey(handle);
    return value;
}

TEST_F(TesquilServer, RegistersItsClassAndExportFilterEntryAndRemovesThem)
{
    const std::string clsid = GuidToString(CLSID_LameExport);
    const std::string appId = GuidToString(kTesquilAppId);
    // Taken before registering, as the reference for the comparison at the end.
    const auto before = svtest::DumpRegistry(HKEY_CLASSES_ROOT);
    ASSERT_EQ(registerServer(), S_OK);

    const std::string server = ReadString(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\InprocServer32", "");
    // The folder depends on where the module was built, so just the file name is compared. Without
    // a slash, rfind gives npos, and adding 1 wraps to 0, which keeps the whole string.
    EXPECT_EQ(server.substr(server.rfind('/') + 1), "libtesquil.so");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "CLSID\\" + clsid, ""), "CLameExport Object");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "CLSID\\" + clsid, "AppID"), appId);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\ProgID", ""), "Tesquil.LameExport.5");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "Tesquil.LameExport\\CurVer", ""), "Tesquil.LameExport.5");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "Tesquil.LameExport.5\\CLSID", ""), clsid);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "AppID\\" + appId, ""), "Tesquil");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "AppID\\Tesquil.DLL", "AppID"), appId);
    // The application entry is filed under Tesquil.DLL and not under the name of the shared
    // object.
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "AppID\\libtesquil.so", "AppID"), "<no key>");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "Tesquil.LameExport", ""), "CLameExport Object");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "Tesquil.LameExport\\CLSID", ""), clsid);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\VersionIndependentProgID", ""),
              "Tesquil.LameExport");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\InprocServer32", "ThreadingModel"), "apartment");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\TypeLib", ""), GuidToString(kTesquilLibId));
    // This key matters by its presence: the marker says it exists but has no default value.
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\Programmable", ""), "<no value>");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "TypeLib\\" + GuidToString(kTesquilLibId) + "\\1.0", ""), "Tesquil");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kExportFiltersKey, kLameExportFilterValue), clsid);

    // The editor's way in: by CLSID through the store.
    {
        CComPtr<IExportFilter> filter;
        // Works while the class is registered, since the module is found through the store. The
        // scope ends before unregistering, so the filter is gone by then.
        ASSERT_EQ(CoCreateInstance(CLSID_LameExport, filter), S_OK);
        VARIANT_BOOL supported = VARIANT_FALSE;
        EXPECT_EQ(filter->SupportsExtension(CComBSTR("MP3"), &supported), S_OK);
        EXPECT_EQ(supported, VARIANT_TRUE);
    }

    ASSERT_EQ(unregisterServer(), S_OK);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "CLSID\\" + clsid, ""), "<no key>");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "Tesquil.LameExport", ""), "<no key>");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "AppID\\" + appId, ""), "<no key>");
    // The list of export filters is a shared key, so it stays and loses just this filter's value.
    // The dumps cover HKEY_CLASSES_ROOT alone, which is why this entry is checked by itself.
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kExportFiltersKey, kLameExportFilterValue), "<no value>");
    HKEY appIds = nullptr;
    // The AppID key is shared with other servers; unregistering must remove its own entries and
    // leave the parent.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "AppID", 0, KEY_READ, &appIds), ERROR_SUCCESS);
    RegCloseKey(appIds);
    // Everything else is as it was.
    auto after = svtest::DumpRegistry(HKEY_CLASSES_ROOT);
    // Registering may have created these shared parent keys, and they stay afterwards, so ones
    // that are new since the first dump must not count as a difference.
    svtest::ForgetNewContainers(before, after, {"AppID", "CLSID", "TypeLib"});
    EXPECT_EQ(before, after);
}

} // namespace
