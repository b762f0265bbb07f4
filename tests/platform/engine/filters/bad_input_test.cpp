// Damaged, truncated and misnamed files: a clear refusal or error, never a
// crash, never part of a file presented as the whole; a header that only
// lies about the length gives what the file really holds.
#include <cstdio>
#include <random>

#include "filters_fixture.h"

namespace filtertest {
namespace {

std::vector<std::uint8_t> ValidWav(std::size_t frames)
{
    const std::string tmp = FixturePath("valid-source.wav");
    EXPECT_TRUE(WriteWithSndfile(tmp, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, StepSignal(frames, 2, 16, 5), 16));
    return FileBytes(tmp);
}

struct RefusedCase {
    const char* name;
    std::vector<std::uint8_t> (*make)();
};

std::vector<std::uint8_t> Empty() { return {}; }
std::vector<std::uint8_t> Text()
{
    const char* t = "this is not audio, whatever its name says\n";
    return {t, t + std::char_traits<char>::length(t)};
}
std::vector<std::uint8_t> Garbage()
{
    std::mt19937 rng(42);
    std::vector<std::uint8_t> b(8192);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}
std::vector<std::uint8_t> HeaderOnly()
{
    auto b = ValidWav(100);
    b.resize(30); // cut inside the fmt chunk
    return b;
}
std::vector<std::uint8_t> RiffWithoutFormat()
{
    // RIFF/WAVE with a data chunk but no fmt chunk.
    std::vector<std::uint8_t> b = {'R', 'I', 'F', 'F', 20, 0, 0, 0, 'W', 'A', 'V', 'E',
                                   'd', 'a', 't', 'a', 8,  0, 0, 0, 1,   2,   3,   4, 5, 6, 7, 8};
    return b;
}

TEST_F(FiltersTest, FilesThatAreNotAudioAreRefusedWithAClearError)
{
    const RefusedCase cases[] = {
        {"empty", &Empty},
        {"text", &Text},
        {"garbage", &Garbage},
        {"header-only", &HeaderOnly},
        {"riff-without-format", &RiffWithoutFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = FixturePath(std::string(c.name) + ".wav");
        WriteBytes(path, c.make());
        EXPECT_FALSE(FindImportFilterFor(path)) << "no filter should claim it";
        // Forced through the WAV filter anyway (the name says WAV): Open fails
        // and says why.
        CComPtr<IImportFilter> wav;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WavImportFilter, nullptr, CLSCTX_ALL, IID_IImportFilter, wav.AsVoidOut()));
        CComBSTR p(path);
        HRESULT hr = wav->Open(p, nullptr);
        EXPECT_EQ(ENGINE_E_BADFILE, hr);
        EXPECT_STRNE("", EngineFilterErrorText(hr));
        LONGLONG frames = 0;
        EXPECT_EQ(E_UNEXPECTED, wav->GetLength(&frames));
    }
}

TEST_F(FiltersTest, MissingFileIsReportedAsSuch)
{
    CComPtr<IImportFilter> wav;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WavImportFilter, nullptr, CLSCTX_ALL, IID_IImportFilter, wav.AsVoidOut()));
    CComBSTR p(FixturePath("nowhere.wav"));
    EXPECT_EQ(S_FALSE, wav->CanOpen(p));
    EXPECT_EQ(STG_E_FILENOTFOUND, wav->Open(p, nullptr));
}

TEST_F(FiltersTest, ContentNotNameChoosesTheFilter)
{
    // A FLAC file named .wav opens as FLAC; the WAV filter refuses it.
    const std::string path = FixturePath("really-flac.wav");
    const auto signal = StepSignal(5000, 2, 16, 9);
    ASSERT_TRUE(WriteWithSndfile(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, signal, 16));
    Imported r = ImportFile(path);
    ASSERT_EQ(S_OK, r.hr);
    EXPECT_EQ(signal, ReadSource(r.audio));
    CComPtr<IImportFilter> wav;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WavImportFilter, nullptr, CLSCTX_ALL, IID_IImportFilter, wav.AsVoidOut()));
    CComBSTR p(path);
    EXPECT_EQ(S_FALSE, wav->CanOpen(p));
    EXPECT_EQ(ENGINE_E_BADFILE, wav->Open(p, nullptr));
}

TEST_F(FiltersTest, AFileChangedSinceItWasJudgedIsJudgedAgain)
{
    // The filters share their verdicts on a file: a file rewritten in place
    // or replaced by a rename must never keep the verdict of what it was.
    const std::string path = FixturePath("changing.wav");
    const auto signal = StepSignal(4000, 2, 16, 3);
    CComPtr<IImportFilter> wav, flac;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WavImportFilter, nullptr, CLSCTX_ALL, IID_IImportFilter, wav.AsVoidOut()));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FlacImportFilter, nullptr, CLSCTX_ALL, IID_IImportFilter, flac.AsVoidOut()));
    CComBSTR p(path);
    struct Step {
        const char* name;
        int format;
        bool byRename;
        HRESULT wavAnswer, flacAnswer;
    };
    const Step steps[] = {
        {"WAV written", SF_FORMAT_WAV | SF_FORMAT_PCM_16, false, S_OK, S_FALSE},
        {"FLAC written over it in place", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false, S_FALSE, S_OK},
        {"WAV renamed over it", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true, S_OK, S_FALSE},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::string written = step.byRename ? FixturePath("changing.next") : path;
        ASSERT_TRUE(WriteWithSndfile(written, step.format, 44100, 2, signal, 16));
        if (step.byRename) {
            ASSERT_EQ(0, std::rename(written.c_str(), path.c_str()));
        }
        EXPECT_EQ(step.wavAnswer, wav->CanOpen(p));
        EXPECT_EQ(step.flacAnswer, flac->CanOpen(p));
        Imported r = ImportFile(path);
        ASSERT_EQ(S_OK, r.hr);
        EXPECT_EQ(signal, ReadSource(r.audio));
    }
}

TEST_F(FiltersTest, HeaderThatOverstatesTheLengthReadsWhatIsThere)
{
    // An interrupted recording: the data chunk claims ten times what follows,
    // and the file ends in the middle of a frame.
    auto bytes = ValidWav(3000);
    std::size_t dataAt = 0;
    for (std::size_t i = 12; i + 8 <= bytes.size(); ++i)
        if (std::equal(bytes.begin() + i, bytes.begin() + i + 4, "data")) {
            dataAt = i;
            break;
        }
    ASSERT_NE(0u, dataAt);
    const std::uint32_t claimed = 30000 * 4;
    for (int k = 0; k < 4; ++k) bytes[dataAt + 4 + k] = static_cast<std::uint8_t>(claimed >> (8 * k));
    bytes.resize(dataAt + 8 + 2000 * 4 + 3);
    const std::string path = FixturePath("interrupted.wav");
    WriteBytes(path, bytes);

    Imported r = ImportFile(path);
    ASSERT_EQ(S_OK, r.hr);
    const auto samples = ReadSource(r.audio);
    const auto expected = StepSignal(3000, 2, 16, 5);
    ASSERT_EQ(2000u * 2, samples.size());
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), expected.begin()));
}

TEST_F(FiltersTest, DamagedCompressedStreamsEndCleanly)
{
    // Cut and scribbled-over FLAC files: either the intact part is decoded or
    // the job fails and leaves no content (ImportFile checks that); never a
    // crash and never more frames than the file had.
    const std::string whole = FixturePath("whole.flac");
    const auto signal = StepSignal(40000, 2, 16, 21);
    ASSERT_TRUE(WriteWithSndfile(whole, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, signal, 16));
    const auto bytes = FileBytes(whole);
    struct Damage {
        const char* name;
        std::size_t keep;   // bytes kept
        std::size_t smearAt; // 0: none
    };
    const Damage damages[] = {
        {"cut-in-half", bytes.size() / 2, 0},
        {"cut-after-header", 200, 0},
        {"scribbled", bytes.size(), bytes.size() / 3},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.name);
        auto b = bytes;
        b.resize(d.keep);
        if (d.smearAt)
            for (std::size_t i = d.smearAt; i < d.smearAt + 4000 && i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 131);
        const std::string path = FixturePath(std::string(d.name) + ".flac");
        WriteBytes(path, b);
        Imported r = ImportFile(path);
        if (!r.filter) continue; // refused outright: fine
        if (FAILED(r.hr)) {
            EXPECT_STRNE("", EngineFilterErrorText(r.hr));
            continue;
        }
        EXPECT_LE(ReadSource(r.audio).size(), signal.size());
    }
}

TEST_F(FiltersTest, FailedOrCancelledDecodingLeavesNothingAndSaysWhy)
{
    // A sink that refuses the audio (a full temporary folder), and one whose second
    // block cancels the job: both jobs end with their reason, empty the sink
    // and name the file in their text.
    const std::string path = FixturePath("fine.wav");
    ASSERT_TRUE(WriteWithSndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, StepSignal(300000, 2, 16, 2), 16));
    struct ScriptedSink final : CComObject<ScriptedSink, IAudioSink> {
        HRESULT Write(SAFEARRAY*) override
        {
            ++writes;
            if (refuse) return STG_E_MEDIUMFULL;
            if (writes == 2 && job) job->Abort(); // from the job's own thread: returns at once
            return S_OK;
        }
        HRESULT Begin() override { ++begins; return S_OK; }
        HRESULT End() override { ++ends; return S_OK; }
        HRESULT SetFormat(LONG, SHORT) override { return S_OK; }
        bool refuse = false;
        ICoreTask* job = nullptr;
        int writes = 0, begins = 0, ends = 0;
    };
    struct Case {
        const char* name;
        bool refuse;
        HRESULT expected;
        const char* says;
    };
    for (const Case& c : {Case{"disk full", true, STG_E_MEDIUMFULL, "The temporary folder is full"},
                          Case{"cancelled", false, E_ABORT, "cancel"}}) {
        SCOPED_TRACE(c.name);
        auto sink = ScriptedSink::Create();
        sink->refuse = c.refuse;
        auto filter = FindImportFilterFor(path);
        ASSERT_TRUE(filter);
        sink->job = filter.As<ICoreTask>().Get();
        CComBSTR p(path);
        ASSERT_EQ(S_OK, filter->Open(p, static_cast<IAudioSink*>(sink.Get())));
        EXPECT_EQ(c.expected, RunJob(filter));
        EXPECT_EQ(2, sink->begins) << "the sink is emptied after the failure";
        EXPECT_EQ(1, sink->ends);
        EXPECT_LE(sink->writes, 2) << "no block is written after the stop";
        CComBSTR text;
        filter.As<ICoreTask>()->GetDescription(&text);
        EXPECT_NE(std::string::npos, text.ToUtf8().find(c.says)) << text.ToUtf8();
        EXPECT_NE(std::string::npos, text.ToUtf8().find("fine.wav")) << text.ToUtf8();
    }
}

} // namespace
} // namespace filtertest
