// Every supported format and resolution decodes through its registered
// filter into a document with the file's format, length and samples, and
// lossless material survives the way back out through the WAV writer.
#include <cmath>

#include "filters_fixture.h"

namespace filtertest {
namespace {

struct FormatCase {
    const char* name;
    const char* file;
    int format;
    int bits;      // resolution the document should report
    double tolerance;
    bool lossy;
    CLSID expectedFilter;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class ImportFormats : public FiltersTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ImportFormats, DecodesIntoADocumentWithinItsQuantisation)
{
    const FormatCase& c = GetParam();
    const int rate = c.lossy ? 48000 : 44100;
    const int channels = 2;
    const std::size_t frames = c.lossy ? 48000 : 30000; // crosses many storage blocks
    const std::string path = FixturePath(c.file);
    const std::vector<float> signal = c.lossy ? ToneSignal(frames, channels, rate)
                                              : StepSignal(frames, channels, c.bits == 32 ? 0 : c.bits, 7);
    const int writeBits = (c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_32 || c.lossy ? 0 : c.bits == 32 ? 0 : c.bits;
    if (!WriteWithSndfile(path, c.format, rate, channels, signal, writeBits))
        GTEST_SKIP() << "this libsndfile cannot write " << c.name << " fixtures; decoding it is not tested here";

    Imported r = ImportFile(path);
    ASSERT_TRUE(r.filter) << "no registered filter takes " << c.name;
    ASSERT_EQ(S_OK, r.hr);
    // The filter that took the file is the one of its family.
    {
        CComPtr<IImportFilter> expected;
        ASSERT_EQ(S_OK, CoCreateInstance(c.expectedFilter, nullptr, CLSCTX_ALL, IID_IImportFilter, expected.AsVoidOut()));
        CComBSTR wantText, wantPatterns, gotText, gotPatterns;
        expected->GetFilterInfo(&wantText, &wantPatterns);
        r.filter->GetFilterInfo(&gotText, &gotPatterns);
        EXPECT_EQ(wantText.ToUtf8(), gotText.ToUtf8());
    }
    EXPECT_EQ(rate, r.rate);
    EXPECT_EQ(channels, r.channels);
    EXPECT_EQ(c.bits, r.bits);

    const std::vector<float> decoded = ReadSource(r.audio);
    const std::vector<float> reference = c.lossy ? ReadWithSndfile(path) : signal;
    ASSERT_EQ(reference.size(), decoded.size());
    std::size_t bad = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i)
        if (std::fabs(decoded[i] - reference[i]) > c.tolerance && bad++ < 5)
            ADD_FAILURE() << "sample " << i << ": " << decoded[i] << " vs " << reference[i];
    EXPECT_EQ(0u, bad);

    if (c.lossy) return;
    // And back out: the WAV writer at the document's resolution gives the
    // same samples again.
    const std::string out = FixturePath("back.wav");
    ASSERT_EQ(S_OK, ExportWav(r.audio, out, r.bits));
    const std::vector<float> again = ReadWithSndfile(out);
    ASSERT_EQ(signal.size(), again.size());
    for (std::size_t i = 0; i < again.size(); ++i)
        ASSERT_NEAR(signal[i], again[i], c.tolerance) << "sample " << i;
}

const FormatCase kFormats[] = {
    {"wav_u8", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8, 0.0, false, CLSID_WavImportFilter},
    {"wav_pcm16", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16, 0.0, false, CLSID_WavImportFilter},
    {"wav_pcm24", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 24, 0.0, false, CLSID_WavImportFilter},
    {"wav_pcm32", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 32, 1e-6, false, CLSID_WavImportFilter},
    {"wav_float", "a.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 32, 0.0, false, CLSID_WavImportFilter},
    {"wavex_pcm16", "a.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 16, 0.0, false, CLSID_WavImportFilter},
    {"aiff_pcm16", "a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 16, 0.0, false, CLSID_AiffImportFilter},
    {"aiff_pcm24", "a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 24, 0.0, false, CLSID_AiffImportFilter},
    {"flac_16", "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16, 0.0, false, CLSID_FlacImportFilter},
    {"flac_24", "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 24, 0.0, false, CLSID_FlacImportFilter},
    // Lossy files decode at 16 bits; against libsndfile's own float decode
    // the only difference is that quantisation (half a step, plus rounding).
    {"ogg_vorbis", "a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 16, 0.6 / 32767.0, true, CLSID_VorbisImportFilter},
    {"ogg_opus", "a.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 16, 0.6 / 32767.0, true, CLSID_OpusImportFilter},
    {"mp3", "a.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 16, 0.6 / 32767.0, true, CLSID_Mp3ImportFilter},
};

INSTANTIATE_TEST_SUITE_P(AllFormats, ImportFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// Files longer than the filters' blocks (a quarter million frames) go
// through in several blocks with a short one at the end, both ways.
TEST_F(FiltersTest, LongFilesCrossBlockEdgesBothWays)
{
    const std::size_t frames = 600001;
    const auto signal = StepSignal(frames, 2, 16, 31);
    const std::string path = FixturePath("long.wav");
    ASSERT_TRUE(WriteWithSndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, signal, 16));
    Imported r = ImportFile(path);
    ASSERT_EQ(S_OK, r.hr);
    float progress = 0;
    r.filter.As<ICoreTask>()->GetProgress(&progress);
    EXPECT_FLOAT_EQ(1.0f, progress);
    const auto decoded = ReadSource(r.audio);
    ASSERT_EQ(signal.size(), decoded.size());
    EXPECT_TRUE(decoded == signal);
    const std::string out = FixturePath("long-out.wav");
    ASSERT_EQ(S_OK, ExportWav(r.audio, out, 16));
    const auto again = ReadWithSndfile(out);
    ASSERT_EQ(signal.size(), again.size());
    EXPECT_TRUE(again == signal);
}

// Text tags of the compressed formats reach the document's tag fields.
TEST_F(FiltersTest, TagsOfTaggedFormatsAreRead)
{
    struct Tagged {
        const char* file;
        int format;
    };
    for (const Tagged& t : {Tagged{"t.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                            Tagged{"t.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                            Tagged{"t.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS}}) {
        SCOPED_TRACE(t.file);
        const std::string path = FixturePath(t.file);
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 1;
        info.format = t.format;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(nullptr, f);
        sf_set_string(f, SF_STR_TITLE, "Früh");
        sf_set_string(f, SF_STR_ARTIST, "Quartet");
        sf_set_string(f, SF_STR_ALBUM, "Live");
        sf_set_string(f, SF_STR_DATE, "2003");
        sf_set_string(f, SF_STR_GENRE, "Jazz");
        const auto tone = ToneSignal(4800, 1, 48000);
        sf_writef_float(f, tone.data(), 4800);
        sf_close(f);

        auto filter = FindImportFilterFor(path);
        ASSERT_TRUE(filter);
        CComBSTR p(path);
        ASSERT_EQ(S_OK, filter->Open(p, nullptr));
        CComBSTR title, artist, album, year, genre;
        ASSERT_EQ(S_OK, filter.As<IMetaDataReader>()->GetMetaData(&title, &artist, &album, &year, &genre));
        EXPECT_EQ("Früh", title.ToUtf8());
        EXPECT_EQ("Quartet", artist.ToUtf8());
        EXPECT_EQ("Live", album.ToUtf8());
        EXPECT_EQ("2003", year.ToUtf8());
        EXPECT_EQ("Jazz", genre.ToUtf8());
    }
}

// A file opened without a sink still answers its format and length (what a CD
// project asks of a file it only lists).
TEST_F(FiltersTest, OpenWithoutSinkGivesFormatAndLengthAndAnEmptyJob)
{
    const std::string path = FixturePath("mono.flac");
    ASSERT_TRUE(WriteWithSndfile(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 1, StepSignal(12345, 1, 16, 3), 16));
    auto filter = FindImportFilterFor(path);
    ASSERT_TRUE(filter);
    CComBSTR p(path);
    ASSERT_EQ(S_OK, filter->Open(p, nullptr));
    LONGLONG frames = 0;
    EXPECT_EQ(S_OK, filter->GetLength(&frames));
    EXPECT_EQ(12345, frames);
    LONG rate = 0;
    SHORT channels = 0, bits = 0;
    EXPECT_EQ(S_OK, filter.As<IAudioFormat>()->GetFormat(&rate, &channels, &bits));
    EXPECT_EQ(22050, rate);
    EXPECT_EQ(1, channels);
    EXPECT_EQ(16, bits);
    EXPECT_EQ(S_OK, RunJob(filter));
    EXPECT_EQ(E_UNEXPECTED, filter->Open(p, nullptr)) << "one filter object serves one file";
}

} // namespace
} // namespace filtertest
