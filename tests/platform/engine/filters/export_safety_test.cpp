// The WAV writer never damages what is on disk: a cancelled or failed export
// leaves the old file byte for byte and no stray files; a finished one
// replaces the old file in one step and keeps its permissions.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "filters_fixture.h"
#include "testsupport/killed_child.h"

namespace filtertest {
namespace {

// A stream of silence whose reads can be made to fail or to cancel the job
// reading them, at a chosen block.
class ScriptedSource final : public CComObject<ScriptedSource, IAudioSource> {
public:
    // Each read sizes the array to the frames left and moves position on. The scripted failure
    // returns first, so a failing read leaves both the array and position as they were. The
    // cancelling read still delivers its block and reports success, so the job has to notice the
    // abort by itself.
    HRESULT Read(AUDIOREADER, SAFEARRAY* block) override
    {
        // The count goes up before the test, so failAt 4 fails the fourth call, and -1 never
        // matches because the count starts at 1.
        if (++reads == failAt) return E_FAIL;
        if (reads == cancelAt && onCancel) onCancel();
        // The array counts interleaved samples and this source is stereo, so an array of 8192
        // elements asks for 4096 frames.
        const LONGLONG want = static_cast<LONGLONG>(SafeArrayGetTotalCount(block)) / 2;
        const LONGLONG n = std::min(want, length - position);
        // The element count comes first in the bound, then the lower index 0. At the end n is 0,
        // so the array becomes empty and the call returns S_FALSE; a short last block still
        // returns S_OK.
        SAFEARRAYBOUND b{static_cast<ULONG>(n * 2), 0};
        SafeArrayRedim(block, &b);
        position += n;
        return n > 0 ? S_OK : S_FALSE;
    }
    HRESULT Seek(AUDIOREADER, LONGLONG frame) override { position = frame; return S_OK; }
    // The 2 channels reported here must match the factor 2 that Read uses to turn elements into
    // frames.
    HRESULT GetFormat(LONG* rate, SHORT* channels) override { *rate = 44100; *channels = 2; return S_OK; }
    HRESULT GetLength(LONGLONG* frames) override { *frames = length; return S_OK; }
    // Every reader gets the same number and the other methods ignore it, so all readers share one
    // position.
    HRESULT OpenReader(AUDIOREADER* r) override { *r = 1; return S_OK; }
    HRESULT CloseReader(AUDIOREADER) override { return S_OK; }

    // 655360 frames take 160 reads of 4096, so at that size a stop at the third or fourth read
    // falls well inside the stream.
    LONGLONG length = 10 * 65536;
    LONGLONG position = 0;
    int reads = 0;
    int failAt = -1;
    int cancelAt = -1;
    std::function<void()> onCancel;
};

CComPtr<IExportFilter> NewWavWriter()
{
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
    // void. A failed creation is recorded and f is returned all the same.
    CComPtr<IExportFilter> f;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_WavExportFilter, nullptr, CLSCTX_ALL, IID_IExportFilter, f.AsVoidOut()));
    return f;
}

TEST_F(FiltersTest, CancelledOrFailedExportLeavesTheOldFileUntouched)
{
    struct Case {
        const char* name;
        int failAt;
        int cancelAt;
        HRESULT expected;
    };
    // The first case aborts during the third read and must end in E_ABORT; the second fails the
    // fourth read, and the job must pass on the source's own E_FAIL.
    const Case cases[] = {
        {"cancelled", -1, 3, E_ABORT},
        {"source fails", 4, -1, E_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case keeps the directory check below from seeing the other case's
        // files.
        const std::string folder = FixtureFolder() + "/" + c.name;
        ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
        const std::string target = folder + "/song.wav";
        // The old file has 777 frames against the 655360 offered by the source, so even a partly
        // overwritten target would differ in its bytes.
        ASSERT_TRUE(WriteWithSndfile(target, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, StepSignal(777, 2, 16, 4), 16));
        const auto before = FileBytes(target);

        auto source = ScriptedSource::Create();
        // The script is set before Open because reads counts from the source's creation, so a read
        // made during Open would count too.
        source->failAt = c.failAt;
        source->cancelAt = c.cancelAt;
        auto filter = NewWavWriter();
        ICoreTask* job = filter.As<ICoreTask>().Get(); // the filter holds it alive
        // Abort is called from inside Read, on whichever thread is reading, so the job must accept
        // it in the middle of a block without deadlock. Capturing a raw pointer keeps the source
        // from owning the filter through its callback.
        source->onCancel = [job] { job->Abort(); };
        CComBSTR p(target);
        ASSERT_EQ(S_OK, filter->Open(p, static_cast<IAudioSource*>(source.Get())));
        EXPECT_EQ(c.expected, RunJob(filter));
        EXPECT_EQ(before, FileBytes(target));
        // Comparing the whole listing checks two things at once: song.wav is still there and no
        // other name was added.
        EXPECT_EQ(std::vector<std::string>{"song.wav"}, FolderEntries(folder)) << "no partial file is left";
        CComBSTR text;
        filter.As<ICoreTask>()->GetDescription(&text);
        EXPECT_NE(std::string::npos, text.ToUtf8().find("song.wav")) << text.ToUtf8();
    }
}

TEST_F(FiltersTest, FinishedExportReplacesTheFileAndKeepsItsPermissions)
{
    const std::string target = FixturePath("keep.wav");
    ASSERT_TRUE(WriteWithSndfile(target, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, StepSignal(10, 2, 16, 4), 16));
    // With the common umask 022 a newly created file would get 0644, so 0640 shows that the mode
    // was carried over from the old file.
    ASSERT_EQ(0, ::chmod(target.c_str(), 0640));
    // Length, rate and resolution all differ from the old file, so reading the old content back
    // cannot pass for the export.
    const auto signal = StepSignal(5000, 2, 24, 8);
    auto audio = AudioWith(signal, 96000, 2, 24);
    ASSERT_EQ(S_OK, ExportWav(audio, target, 24));
    struct stat st {};
    ASSERT_EQ(0, ::stat(target.c_str(), &st));
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(0640u, st.st_mode & 07777);
    int rate = 0;
    // Exact float equality is possible because StepSignal and ReadWithSndfile turn the same 24-bit
    // integers into floats through StepValue.
    EXPECT_EQ(signal, ReadWithSndfile(target, &rate));
    EXPECT_EQ(96000, rate);
    EXPECT_EQ(std::vector<std::string>{"keep.wav"}, FolderEntries(FixtureFolder()));
}

TEST_F(FiltersTest, EveryResolutionAndChannelCountIsWrittenAsOtherReadersExpect)
{
    // Mono 8-bit, stereo 16-bit, three channels of 24 bits (extensible
    // header) and six channels of float.
    struct Layout {
        SHORT channels;
        SHORT bits;
        int subtype;
    };
    for (const Layout& l : {Layout{1, 8, SF_FORMAT_PCM_U8}, Layout{2, 16, SF_FORMAT_PCM_16},
                            Layout{3, 24, SF_FORMAT_PCM_24}, Layout{6, 32, SF_FORMAT_FLOAT}}) {
        SCOPED_TRACE(::testing::Message() << l.channels << " x " << l.bits);
        // An odd frame count gives odd data sizes: 3001 bytes for mono 8-bit and 3001 x 9 = 27009
        // for three channels of 24 bits. These are the cases that need the pad byte checked below.
        // Zero bits makes StepSignal produce plain floats.
        const auto signal = StepSignal(3001, l.channels, l.bits == 32 ? 0 : l.bits, 77);
        auto audio = AudioWith(signal, 32000, l.channels, l.bits);
        // The path is the same for each layout, so from the second one on the export also replaces
        // an existing file.
        const std::string path = FixturePath("layout.wav");
        ASSERT_EQ(S_OK, ExportWav(audio, path, l.bits));
        int rate = 0, channels = 0, format = 0;
        EXPECT_EQ(signal, ReadWithSndfile(path, &rate, &channels, &format));
        EXPECT_EQ(32000, rate);
        EXPECT_EQ(l.channels, channels);
        // The submask removes the container bits, so a plain and an extensible header compare
        // alike and only the sample encoding counts.
        EXPECT_EQ(l.subtype, format & SF_FORMAT_SUBMASK);
        EXPECT_EQ(0u, FileBytes(path).size() % 2) << "RIFF chunks are padded to even sizes";
    }
}

TEST_F(FiltersTest, ExportThatCannotStartWritesNothing)
{
    auto audio = AudioWith(StepSignal(100, 2, 16, 1), 44100, 2, 16);
    auto source = audio.As<IAudioSource>();
    {
        // Each attempt has its own scope, so its filter pointer is released before the folder is
        // listed at the end.
        auto filter = NewWavWriter();
        CComBSTR p(FixtureFolder() + "/no/such/folder/x.wav");
        EXPECT_FALSE(SUCCEEDED(filter->Open(p, source)));
    }
    {
        // A folder in the target's place cannot be replaced.
        ASSERT_EQ(0, ::mkdir(FixturePath("dir.wav").c_str(), 0700));
        auto filter = NewWavWriter();
        CComBSTR p(FixturePath("dir.wav"));
        EXPECT_EQ(E_ACCESSDENIED, filter->Open(p, source));
    }
    {
        // Opened but never started, then released: the reserved file goes.
        auto filter = NewWavWriter();
        CComBSTR p(FixturePath("never.wav"));
        EXPECT_EQ(S_OK, filter->Open(p, source));
    }
    // Root may write regardless of mode bits, so 0444 protects the file only when the test runs as
    // an ordinary user.
    if (::geteuid() != 0) {
        const std::string ro = FixturePath("readonly.wav");
        WriteBytes(ro, {1, 2, 3});
        ASSERT_EQ(0, ::chmod(ro.c_str(), 0444));
        auto filter = NewWavWriter();
        CComBSTR p(ro);
        EXPECT_EQ(E_ACCESSDENIED, filter->Open(p, source)) << "a write-protected file is not replaced";
    }
    // never.wav, and a temporary file under any name, would fail here. readonly.wav is allowed but
    // not required, since root skips that step.
    for (const auto& name : FolderEntries(FixtureFolder()))
        EXPECT_TRUE(name == "dir.wav" || name == "readonly.wav") << "left behind: " << name;
}

TEST_F(FiltersTest, WavWriterAnswersItsFilterQueries)
{
    auto f = NewWavWriter();
    struct Ext {
        const char* ext;
        VARIANT_BOOL yes;
    };
    // The list covers upper case, the longer "wave", and "wavx", which a mere prefix comparison
    // would accept. An unsupported or empty extension is an answer of VARIANT_FALSE with S_OK, not
    // an error.
    for (const Ext& e : {Ext{"wav", VARIANT_TRUE}, Ext{"WAV", VARIANT_TRUE}, Ext{"wave", VARIANT_TRUE},
                         Ext{"mp3", VARIANT_FALSE}, Ext{"", VARIANT_FALSE}, Ext{"wavx", VARIANT_FALSE}}) {
        // 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that leaves the output
        // unwritten fails both expectations.
        VARIANT_BOOL v = 1;
        CComBSTR b(e.ext);
        EXPECT_EQ(S_OK, f->SupportsExtension(b, &v));
        EXPECT_EQ(e.yes, v) << e.ext;
    }
    CComBSTR description, pattern;
    EXPECT_EQ(S_OK, f->GetFilterString(&description, &pattern));
    EXPECT_EQ("Wave Audio Files (*.wav)|*.wav|", description.ToUtf8());
    EXPECT_EQ("*.wav", pattern.ToUtf8());
    // Starts as the wrong answer, so the filter has to write the result itself.
    VARIANT_BOOL lossy = VARIANT_TRUE;
    EXPECT_EQ(S_OK, f->IsLossy(&lossy));
    EXPECT_EQ(VARIANT_FALSE, lossy);
    EXPECT_EQ(E_INVALIDARG, f->SetBitsPerSample(12));
}

} // namespace
} // namespace filtertest

namespace filtertest {
namespace {

// An export of `clsid` of the audio to `target`: Open, then the job.
HRESULT ExportWith(const CLSID& clsid, IAudioData* audio, const std::string& target)
{
    // Unlike ExportWav, no resolution is set, so each writer runs with its own default.
    CComPtr<IExportFilter> filter;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IExportFilter, filter.AsVoidOut());
    if (FAILED(hr)) return hr;
    CComBSTR p(target);
    hr = filter->Open(p, audio);
    return FAILED(hr) ? hr : RunJob(filter);
}

} // namespace

TEST_F(FiltersTest, EveryWriterSweepsWhatAKilledExportLeftAndSavesThroughALink)
{
    const struct {
        const char* name;
        CLSID clsid;
    } writers[] = {{"wav", CLSID_WavExportFilter},
                   {"flac", CLSID_FlacExportFilter},
                   {"ogg", CLSID_VorbisExportFilter},
                   {"aiff", CLSID_AiffExportFilter}};
    const auto signal = StepSignal(3000, 2, 16, 4);
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        const std::string folder = FixtureFolder() + "/killed-" + w.name;
        ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
        ASSERT_EQ(0, ::mkdir((folder + "/real").c_str(), 0700));
        const std::string real = folder + "/real/song." + w.name;
        // The old content is WAV even under the other extensions; the test needs only an existing
        // file with a known mode and a length of 10 frames.
        ASSERT_TRUE(WriteWithSndfile(real, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, StepSignal(10, 2, 16, 4), 16));
        ASSERT_EQ(0, ::chmod(real.c_str(), 0640));
        const std::string link = folder + "/song." + w.name;
        // A relative link target is resolved from the link's own folder, so this leads to
        // real/song.* below it.
        ASSERT_EQ(0, ::symlink(("real/song." + std::string(w.name)).c_str(), link.c_str()));

        // A writer killed half-way: its export was opened, never finished.
        auto audio = AudioWith(signal, 44100, 2, 16);
        CComPtr<IExportFilter> filter;
        ASSERT_EQ(S_OK, CoCreateInstance(w.clsid, nullptr, CLSCTX_ALL, IID_IExportFilter, filter.AsVoidOut()));
        // ready is called only once Open has succeeded, so a failing Open never reports a
        // half-made export. The job is not started: opening alone must already have created the
        // temporary.
        EXPECT_TRUE(svtest::KillChildWhenReady([&](const std::function<void()>& ready) {
            CComBSTR p(link);
            if (SUCCEEDED(filter->Open(p, audio.Get()))) {
                ready();
                svtest::WaitToBeKilled();
            }
        }));
        // The two entries are the old song and the temporary. The temporary lies beside the real
        // file, not beside the link, which keeps a later rename within one folder.
        EXPECT_EQ(2u, FolderEntries(folder + "/real").size()) << "the killed export left its temporary";

        ASSERT_EQ(S_OK, ExportWith(w.clsid, audio.Get(), link));
        EXPECT_EQ(std::vector<std::string>{"song." + std::string(w.name)}, FolderEntries(folder + "/real"))
            << "the next export removed the temporary";
        struct stat st {};
        // lstat looks at the link itself, while the stat below follows it to the real file.
        ASSERT_EQ(0, ::lstat(link.c_str(), &st));
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
        ASSERT_EQ(0, ::stat(real.c_str(), &st));
        EXPECT_EQ(0640u, st.st_mode & 07777);
        // Only the length is compared, because Vorbis is lossy. 3000 frames instead of the old 10
        // show that the new audio arrived through the link.
        EXPECT_EQ(3000u, ReadWithSndfile(real, nullptr).size() / 2);
    }
}

} // namespace filtertest
