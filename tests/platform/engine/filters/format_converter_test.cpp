// The format converter job: an import filter's file through the converter
// into an export filter's file, or into a sink, at another rate, channel
// count and resolution; failures and aborts leave no file behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "testsupport/transform_stub.h"
#include "engine/core_task.h"
#include "engine/format_converter.h"
#include "filters_fixture.h"
#include "win32/bstr.h"

using namespace filtertest;

namespace {

// Each test wires a converter between a source of audio (an import filter or a ready source) and a
// target (an export filter or a temporary storage), runs it as a job and compares what came out
// with the signal that went in. For an import filter, the converter is the sink handed to its
// Open; for an export filter, it is the source handed to its Open. The order is therefore import
// Open, sample format, one Init call, export Open, then the job on the converter alone. Fixture
// files are written and read back with libsndfile.
class FormatConverterTest : public FiltersTest {};

// The objects of one conversion with the result of the last step tried. The hr starts as E_FAIL,
// so a missing import filter or converter, which returns before any call sets it, still reads as a
// failure in the caller's assertion.
struct Pipeline {
    CComPtr<IImportFilter> import;
    CComPtr<IFormatConverter> converter;
    CComPtr<IExportFilter> exporter;
    HRESULT hr = E_FAIL;
};

// Builds import -> converter -> WAV export the way the batch wizard does.
Pipeline Build(const std::string& in, const std::string& out, LONG rate, SHORT channels, SHORT bits, LONG dither = 0)
{
    // Every step returns at its first failure with that step's code in hr, so a caller needs to
    // look at hr only.
    Pipeline p;
    p.import = FindImportFilterFor(in);
    if (!p.import) return p;
    CoCreateInstance(CLSID_FormatConverter, nullptr, CLSCTX_INPROC_SERVER, IFormatConverter::iid,
                     p.converter.AsVoidOut());
    if (!p.converter) return p;
    CComBSTR path(in);
    // The import filter opens with the converter as its sink before InitFromFilter is given that
    // same filter, so the converter meets a source whose file is already open.
    if (FAILED(p.hr = p.import->Open(path, p.converter.As<IAudioSink>().Get()))) return p;
    p.exporter = FindExportFilterFor("wav");
    // The sample format goes in before InitFromFilter, as in the other tests that write to an
    // export filter.
    if (FAILED(p.hr = p.converter->SetSampleFormat(dither, bits))) return p;
    if (FAILED(p.hr = p.converter->InitFromFilter(p.import.Get(), p.exporter.Get(), rate, channels))) return p;
    // The exporter is told the resolution separately and must get the same number as the
    // converter, before its Open.
    p.exporter->SetBitsPerSample(bits);
    CComBSTR target(out);
    // Open only connects the two ends here; the samples flow when the caller runs the converter's
    // job.
    p.hr = p.exporter->Open(target, p.converter.As<IAudioSource>().Get());
    return p;
}

bool Exists(const std::string& path)
{
    // Any failure of stat counts as absent, and a folder of that name would count as present.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

TEST_F(FormatConverterTest, ConvertsRateChannelsAndResolutionToTheExactLength)
{
    struct Case {
        const char* name;
        int inRate, inChannels, outRate, outChannels, bits;
    };
    const Case cases[] = {
        {"same format copies every sample", 44100, 2, 44100, 2, 16},
        {"stereo to mono", 44100, 2, 44100, 1, 16},
        {"44.1 kHz to 48 kHz", 44100, 2, 48000, 2, 24},
        {"48 kHz mono to 22.05 kHz stereo", 48000, 1, 22050, 2, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t frames = 30000;
        // The signal is made at 16 bits to match the PCM 16 fixture, so writing the input file
        // loses nothing.
        const auto signal = StepSignal(frames, c.inChannels, 16, 7);
        const std::string in = FixturePath("in.wav"), out = FixturePath("out.wav");
        ASSERT_TRUE(WriteWithSndfile(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.inRate, c.inChannels, signal, 16));
        Pipeline p = Build(in, out, c.outRate, SHORT(c.outChannels), SHORT(c.bits));
        ASSERT_EQ(p.hr, S_OK);
        ASSERT_EQ(RunJob(p.converter.Get()), S_OK);
        float progress = 0;
        // Progress is read after the job has ended and must stand at exactly 1, also where the
        // output length is not the input length.
        p.converter.As<ICoreTask>()->GetProgress(&progress);
        EXPECT_FLOAT_EQ(progress, 1.0f);
        int rate = 0, channels = 0;
        const auto written = ReadWithSndfile(out, &rate, &channels);
        EXPECT_EQ(rate, c.outRate);
        EXPECT_EQ(channels, c.outChannels);
        // The length is rounded up, so a last partial frame is kept. For 44.1 to 48 kHz, 30000 *
        // 48000 / 44100 is 32653.06 and gives 32654 frames; for 48 to 22.05 kHz, 13781.25 gives
        // 13782.
        const auto expectFrames = (std::uint64_t(frames) * c.outRate + c.inRate - 1) / c.inRate;
        EXPECT_EQ(written.size(), expectFrames * c.outChannels);
        // Samples are compared one by one only where neither rate nor channels change; the other
        // cases check format and length.
        if (c.inRate == c.outRate && c.inChannels == c.outChannels) {
            EXPECT_EQ(written, signal);
        }
    }
}

TEST_F(FormatConverterTest, ResampledToneKeepsItsLevel)
{
    const int frames = 44100;
    std::vector<float> tone(frames * 2);
    // Both channels carry the same 1 kHz sine at half of full scale, stored as float so that the
    // fixture adds no rounding of its own.
    for (int i = 0; i < frames; ++i) tone[2 * i] = tone[2 * i + 1] = 0.5f * std::sin(2 * M_PI * 1000.0 * i / 44100.0);
    const std::string in = FixturePath("tone.wav"), out = FixturePath("tone48.wav");
    ASSERT_TRUE(WriteWithSndfile(in, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, tone, 32));
    Pipeline p = Build(in, out, 48000, 2, 16, 2);
    ASSERT_EQ(p.hr, S_OK);
    ASSERT_EQ(RunJob(p.converter.Get()), S_OK);
    const auto written = ReadWithSndfile(out);
    double peak = 0;
    // 2000 frames at each end are left out, so the edges of the resampled stream do not count. The
    // margin is added to i rather than taken from size(), which is unsigned and would wrap for a
    // short file; such a file leaves peak at 0 and fails below.
    for (std::size_t i = 2000 * 2; i + 2000 * 2 < written.size(); ++i) peak = std::max(peak, double(std::fabs(written[i])));
    // At 48 kHz a 1 kHz cycle has 48 samples, so one lies within half a sample of the crest and
    // reads at least 0.5 * cos(pi / 48), about 0.499. The tolerance covers that.
    EXPECT_NEAR(peak, 0.5, 0.01);
}

TEST_F(FormatConverterTest, IntoASinkWritesTheConvertedStream)
{
    const auto signal = StepSignal(5000, 1, 16, 3);
    const std::string in = FixturePath("mono.wav");
    ASSERT_TRUE(WriteWithSndfile(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, signal, 16));
    auto import = FindImportFilterFor(in);
    CComPtr<IFormatConverter> converter;
    CoCreateInstance(CLSID_FormatConverter, nullptr, CLSCTX_INPROC_SERVER, IFormatConverter::iid, converter.AsVoidOut());
    CComPtr<ITempStorage> storage;
    CoCreateInstance(CLSID_TempStorage, nullptr, CLSCTX_INPROC_SERVER, ITempStorage::iid, storage.AsVoidOut());
    ASSERT_TRUE(import && converter && storage);
    CComBSTR path(in);
    ASSERT_EQ(import->Open(path, converter.As<IAudioSink>().Get()), S_OK);
    // A storage needs no Open and no sample format here: Init alone connects it, and the job fills
    // it.
    ASSERT_EQ(converter->InitFromFilter(import.Get(), storage.Get(), 44100, 2), S_OK);
    ASSERT_EQ(RunJob(converter.Get()), S_OK);
    CComPtr<IAudioSource> source;
    ASSERT_EQ(storage->GetSource(&source), S_OK);
    LONG rate = 0;
    SHORT channels = 0;
    source->GetFormat(&rate, &channels);
    EXPECT_EQ(channels, 2);
    const auto stored = ReadSource(source.Get());
    // Mono to stereo repeats each sample in both channels at full level, so the 5000 samples
    // become 10000 and are compared exactly.
    ASSERT_EQ(stored.size(), signal.size() * 2);
    for (std::size_t i = 0; i < signal.size(); ++i) {
        EXPECT_EQ(stored[2 * i], signal[i]);
        EXPECT_EQ(stored[2 * i + 1], signal[i]);
    }
}

TEST_F(FormatConverterTest, FromASourceIntoAnExportFilter)
{
    const auto signal = StepSignal(12345, 2, 16, 5);
    auto audio = AudioWith(signal, 44100, 2, 16);
    const std::string out = FixturePath("from_source.wav");
    CComPtr<IFormatConverter> converter;
    CoCreateInstance(CLSID_FormatConverter, nullptr, CLSCTX_INPROC_SERVER, IFormatConverter::iid, converter.AsVoidOut());
    auto exporter = FindExportFilterFor("wav");
    ASSERT_EQ(converter->SetSampleFormat(0, 16), S_OK);
    // With a ready source there is no import Open; the converter reads from the source given here.
    // Rate, channels and resolution are unchanged, so the file must hold the signal exactly.
    ASSERT_EQ(converter->InitFromSource(audio.Get(), exporter.Get(), 44100, 2), S_OK);
    CComBSTR target(out);
    ASSERT_EQ(exporter->Open(target, converter.As<IAudioSource>().Get()), S_OK);
    ASSERT_EQ(RunJob(converter.Get()), S_OK);
    EXPECT_EQ(ReadWithSndfile(out), signal);
}

TEST_F(FormatConverterTest, AbortLeavesTheOldTargetAndNoTemporaryFile)
{
    // Two million frames make it likely that the job is still busy when Abort comes right after
    // Start.
    const auto signal = StepSignal(2000000, 2, 16, 9);
    const std::string in = FixturePath("long.wav"), out = FixturePath("keep.wav");
    ASSERT_TRUE(WriteWithSndfile(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, signal, 16));
    // The old target exists before Build, so the exporter's Open is also tested for leaving it
    // alone.
    WriteBytes(out, {'o', 'l', 'd'});
    Pipeline p = Build(in, out, 48000, 2, 16);
    ASSERT_EQ(p.hr, S_OK);
    auto task = p.converter.As<ICoreTask>();
    ASSERT_EQ(task->Start(), S_OK);
    ASSERT_EQ(task->Abort(), S_OK);
    // The state is read straight after Abort with no waiting, so Abort may return only once the
    // job has stopped.
    VARIANT_BOOL running = VARIANT_TRUE;
    task->IsRunning(&running);
    EXPECT_EQ(running, VARIANT_FALSE);
    HRESULT result = S_OK;
    task->GetResult(&result);
    EXPECT_EQ(result, E_ABORT);
    EXPECT_EQ(FileBytes(out), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    // A temporary file left beside the target would be a third entry.
    EXPECT_EQ(FolderEntries(FixtureFolder()).size(), 2u); // long.wav and keep.wav
}

TEST_F(FormatConverterTest, ADamagedSourceFailsTheJobAndWritesNothing)
{
    const auto signal = StepSignal(100000, 2, 16, 1);
    const std::string in = FixturePath("cut.wav"), out = FixturePath("never.wav");
    ASSERT_TRUE(WriteWithSndfile(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, signal, 16));
    Pipeline p = Build(in, out, 44100, 2, 16);
    ASSERT_EQ(p.hr, S_OK);
    // The file loses its end after Open: the decode falls short of its header.
    ASSERT_EQ(::truncate(in.c_str(), 1000), 0);
    const HRESULT hr = RunJob(p.converter.Get());
    // Either outcome is accepted, but each has its own rule: a failed job leaves no target, and a
    // successful one has the full stated length.
    if (FAILED(hr)) {
        EXPECT_FALSE(Exists(out));
    } else {
        // A decoder that reports the short file as complete: the export is
        // padded to the stated length, never longer.
        EXPECT_EQ(ReadWithSndfile(out).size(), signal.size());
    }
    EXPECT_LE(FolderEntries(FixtureFolder()).size(), 2u);
}

TEST_F(FormatConverterTest, RefusesBadArgumentsAndASecondInit)
{
    CComPtr<IFormatConverter> converter;
    CoCreateInstance(CLSID_FormatConverter, nullptr, CLSCTX_INPROC_SERVER, IFormatConverter::iid, converter.AsVoidOut());
    // Resolution and dither are each refused on their own, with the other argument valid.
    EXPECT_EQ(converter->SetSampleFormat(0, 12), E_INVALIDARG);
    EXPECT_EQ(converter->SetSampleFormat(7, 16), E_INVALIDARG);
    auto audio = AudioWith(StepSignal(10, 2, 16, 1), 44100, 2, 16);
    auto exporter = FindExportFilterFor("wav");
    EXPECT_EQ(converter->InitFromSource(nullptr, exporter.Get(), 44100, 2), E_POINTER);
    EXPECT_EQ(converter->InitFromSource(audio.Get(), exporter.Get(), 0, 2), E_INVALIDARG);
    EXPECT_EQ(converter->InitFromSource(audio.Get(), exporter.Get(), 44100, 9), E_INVALIDARG);
    // An audio source is not a target the converter can write to, so the query for a usable
    // interface fails.
    EXPECT_EQ(converter->InitFromSource(audio.Get(), audio.Get(), 44100, 2), E_NOINTERFACE);
    // The four refused calls above must not use up the single Init: the same converter still
    // accepts this one, and only then refuses another.
    EXPECT_EQ(converter->InitFromSource(audio.Get(), exporter.Get(), 44100, 2), S_OK);
    EXPECT_EQ(converter->InitFromSource(audio.Get(), exporter.Get(), 44100, 2), E_UNEXPECTED);
}

namespace {

// An effect that halves the level and holds `delay` frames back until its
// Flush; with `tail`, its Flush also gives that many frames of ringing.
class CHalvingDelay final : public CComObject<CHalvingDelay, CAudioTransformStub> {
public:
    // Delay and tail count frames and are multiplied by channels to get samples. Channels stays 0
    // until SetFormat, and with 0 nothing would be held back.
    int delay = 0, tail = 0, channels = 0, resets = 0, flushes = 0;
    HRESULT Process(SAFEARRAY* input, SAFEARRAY** output) override
    {
        *output = nullptr;
        const auto n = std::size_t(SafeArrayGetTotalCount(input));
        float* in = nullptr;
        SafeArrayAccessData(input, reinterpret_cast<void**>(&in));
        for (std::size_t i = 0; i < n; ++i) held_.push_back(in[i] * 0.5f);
        SafeArrayUnaccessData(input);
        // With a delay of 1000 in stereo, 2000 samples stay behind. A first block of 1200 samples
        // gives an empty array, and a second one brings the total to 2400 and gives 400.
        const std::size_t keep = std::size_t(delay * channels);
        const std::size_t give = held_.size() > keep ? held_.size() - keep : 0;
        *output = Take(give, 0);
        return S_OK;
    }
    HRESULT Flush(SAFEARRAY** remainder) override
    {
        ++flushes;
        *remainder = Take(held_.size(), std::size_t(tail * channels));
        return S_OK;
    }
    HRESULT Reset() override
    {
        ++resets;
        held_.clear();
        return S_OK;
    }
    HRESULT SetFormat(LONG, SHORT c) override
    {
        channels = c;
        return S_OK;
    }

private:
    SAFEARRAY* Take(std::size_t n, std::size_t extra)
    {
        // The caller must not ask for more than is held, since n samples are copied without a
        // check. With n and extra both 0 the result is an empty array, not null.
        SAFEARRAY* out = SafeArrayCreateVector(VT_R4, 0, ULONG(n + extra));
        float* d = nullptr;
        SafeArrayAccessData(out, reinterpret_cast<void**>(&d));
        std::copy_n(held_.begin(), n, d);
        // The ringing is a constant 0.25, which makes the tail frames extra material after the
        // real signal.
        std::fill_n(d + n, extra, 0.25f);
        SafeArrayUnaccessData(out);
        // What was given is dropped from the front only after the copy, so samples leave in the
        // order they came and none is given twice.
        held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(n));
        return out;
    }
    // Interleaved samples, already halved, that have not been given out yet.
    std::vector<float> held_;
};

} // namespace

TEST_F(FormatConverterTest, EffectsRunInsideTheStreamAtTheOutputFormat)
{
    // Two effects in a row (a quarter of the level, both holding frames back)
    // into an export filter and into a sink; a tail beyond the stated length
    // is cut, so the export gets exactly the converted length.
    struct Case {
        const char* name;
        bool intoSink;
        SHORT outChannels;
        int tail;
    };
    const Case cases[] = {
        {"into an export filter", false, 2, 0},
        {"into a sink, mono to stereo", true, 2, 0},
        {"a tail is cut at the stated length", false, 1, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t frames = 40000;
        const auto signal = StepSignal(frames, 1, 16, 11);
        auto audio = AudioWith(signal, 44100, 1, 16);
        CComPtr<IFormatConverter> converter;
        CoCreateInstance(CLSID_FormatConverter, nullptr, CLSCTX_INPROC_SERVER, IFormatConverter::iid,
                         converter.AsVoidOut());
        auto first = CHalvingDelay::Create();
        auto second = CHalvingDelay::Create();
        // The delays differ, and the first effect's held frames must still pass through the second
        // before that one is flushed; otherwise the output would be short or at the wrong level.
        first->delay = 1000;
        second->delay = 77;
        second->tail = c.tail;
        auto effects = converter.As<IFormatConverterEffects>();
        ASSERT_TRUE(effects);
        EXPECT_EQ(effects->AddTransform(nullptr), E_POINTER);
        EXPECT_EQ(effects->AddTransform(audio.Get()), E_NOINTERFACE);
        ASSERT_EQ(effects->AddTransform(first.Get()), S_OK);
        ASSERT_EQ(effects->AddTransform(second.Get()), S_OK);
        const std::string out = FixturePath("effects.wav");
        CComPtr<ITempStorage> storage;
        if (c.intoSink) {
            CoCreateInstance(CLSID_TempStorage, nullptr, CLSCTX_INPROC_SERVER, ITempStorage::iid, storage.AsVoidOut());
            ASSERT_EQ(converter->InitFromSource(audio.Get(), storage.Get(), 44100, c.outChannels), S_OK);
        } else {
            auto exporter = FindExportFilterFor("wav");
            // 32 bits keep the quartered values: a 16-bit step is about 3e-5, far coarser than the
            // 1e-6 allowed below.
            ASSERT_EQ(converter->SetSampleFormat(0, 32), S_OK);
            ASSERT_EQ(converter->InitFromSource(audio.Get(), exporter.Get(), 44100, c.outChannels), S_OK);
            exporter->SetBitsPerSample(32);
            CComBSTR target(out);
            ASSERT_EQ(exporter->Open(target, converter.As<IAudioSource>().Get()), S_OK);
        }
        ASSERT_EQ(RunJob(converter.Get()), S_OK);
        EXPECT_EQ(effects->AddTransform(first.Get()), E_UNEXPECTED) << "not once started";
        EXPECT_EQ(first->channels, c.outChannels) << "the effects run at the output's format";
        // Exactly one reset and one flush belong to a whole job, however many blocks it took.
        EXPECT_EQ(first->resets, 1);
        EXPECT_EQ(second->flushes, 1);
        std::vector<float> got;
        if (c.intoSink) {
            CComPtr<IAudioSource> source;
            ASSERT_EQ(storage->GetSource(&source), S_OK);
            got = ReadSource(source.Get());
        } else {
            got = ReadWithSndfile(out);
        }
        // In the tail case the second effect gives 40300 frames in all, and the last 300 must be
        // missing here.
        ASSERT_EQ(got.size(), frames * std::size_t(c.outChannels));
        // The effects add no silence in front, so output frame i is input frame i at 0.5 * 0.5 of
        // its level, in each channel.
        for (std::size_t i = 0; i < frames; ++i)
            for (int ch = 0; ch < c.outChannels; ++ch)
                ASSERT_NEAR(got[i * std::size_t(c.outChannels) + std::size_t(ch)], signal[i] * 0.25f, 1e-6f) << i;
    }
}
