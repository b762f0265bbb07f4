// Markers, sampler data and loops, tags and tempo written by the WAV export
// filter come back through the WAV import filter, and other readers see the
// same file as plain audio with standard chunks.
#include <cmath>
#include <cstring>

#include "filters_fixture.h"

namespace filtertest {
namespace {

// One row serves twice: MakeMarker builds a marker from it, and the round-trip test looks for the
// same values after the import. A label has neither length nor loop count, so those columns stay 0
// in its rows.
struct MarkerCase {
    CLSID type;
    LONGLONG position;
    LONGLONG length;
    LONG loops;
    const char* name;
};

CComPtr<IBaseAnchor> MakeMarker(const MarkerCase& m)
{
    CComPtr<IBaseAnchor> a;
    EXPECT_EQ(S_OK, CoCreateInstance(m.type, nullptr, CLSCTX_ALL, IID_IBaseAnchor, a.AsVoidOut()));
    a->SetPosition(m.position);
    CComBSTR name(m.name);
    a->SetName(name);
    // The class id decides what else is set. A label answers neither interface and keeps only
    // position and name, while a loop takes its length here and its count from the next line.
    if (auto r = a.As<IRegionAnchor>()) r->SetLength(m.length);
    if (auto l = a.As<ILoopAnchor>()) l->SetLoopCount(m.loops);
    return a;
}

// Hands a document's data to an export filter the way the document's save does.
HRESULT SaveLikeADocument(IAudioData* audio, const std::string& path)
{
    CComPtr<IExportFilter> filter = FindExportFilterFor("wav");
    if (!filter) return E_FAIL;
    // The audio's own resolution goes to the filter, so 16-bit audio is written as 16 bits and the
    // samples can be compared for exact equality afterwards.
    SHORT bits = 16;
    audio->GetBitsPerSample(&bits);
    filter->SetBitsPerSample(bits);
    CComBSTR p(path);
    HRESULT hr = filter->Open(p, CComPtr<IAudioData>(audio).As<IAudioSource>());
    if (FAILED(hr)) return hr;
    auto to = filter.As<IAnchorCollection>();
    EXPECT_TRUE(to) << "the WAV writer keeps markers";
    // Emptied before the copy, so the markers in the file are those CopyMarkers hands over and the
    // exact counts checked later hold.
    to->RemoveAll();
    CopyMarkers(audio, filter);
    LONG note = 0;
    DWORD fraction = 0;
    CComPtr<IAudioData>(audio).As<ISamplerInfo>()->GetSamplerInfo(&note, &fraction);
    filter.As<ISamplerInfo>()->SetSamplerInfo(note, fraction);
    // The title holds characters outside Latin-1 (the dash and the note), the artist one inside it
    // (Ï), so a writer that kept only Latin-1 would lose part of the title.
    CComBSTR title("Nachtstück – ♪"), artist("Ana Ïsland"), album("Room Tone"), year("1999"), genre("Ambient");
    EXPECT_EQ(S_OK, filter.As<IMetaDataWriter>()->SetMetaData(title, artist, album, year, genre));
    EXPECT_EQ(S_OK, filter.As<ITempoInfoWriter>()->SetTempoInfo(9, 3, 4, 24, 96.5f));
    return RunJob(filter);
}

TEST_F(FiltersTest, MarkersTagsTempoAndSamplerSurviveAWavRoundTrip)
{
    // Two markers share frame 1000 and differ in kind, so position alone can't identify a marker.
    // The last one sits on frame 9999, the final frame of the 10000 made below.
    const MarkerCase markers[] = {
        {CLSID_LabelAnchor, 0, 0, 0, "Start"},
        {CLSID_RegionAnchor, 1000, 2500, 0, "Verse – café"},
        {CLSID_LabelAnchor, 1000, 0, 0, ""}, // same place as the region, no name
        {CLSID_LoopAnchor, 4000, 800, 3, ""},
        {CLSID_LoopAnchor, 9000, 1, 0, ""}, // shortest loop, endless
        {CLSID_LabelAnchor, 9999, 0, 0, "End"},
    };
    auto audio = AudioWith(StepSignal(10000, 2, 16, 11), 44100, 2, 16);
    auto anchors = audio.As<IAnchorCollection>();
    for (const auto& m : markers) ASSERT_EQ(S_OK, anchors->Add(MakeMarker(m), 0));
    // Neither value is the 60 and 0 that a plain file reports, so sampler data lost on the way
    // can't pass for a default.
    ASSERT_EQ(S_OK, audio.As<ISamplerInfo>()->SetSamplerInfo(57, 0x40000000u));

    const std::string path = FixturePath("marked.wav");
    ASSERT_EQ(S_OK, SaveLikeADocument(audio, path));

    Imported r = ImportFile(path);
    ASSERT_EQ(S_OK, r.hr);
    EXPECT_EQ(ReadSource(audio), ReadSource(r.audio));

    auto back = r.audio.As<IAnchorCollection>();
    LONG labels = 0, regions = 0, loops = 0;
    // Counts catch duplicated or invented markers, which the search below would miss since it only
    // proves presence. Each kind is counted by itself: the two loops don't add to the one region,
    // although they too carry a length.
    back->GetCount(CLSID_LabelAnchor, &labels);
    back->GetCount(CLSID_RegionAnchor, &regions);
    back->GetCount(CLSID_LoopAnchor, &loops);
    EXPECT_EQ(3, labels);
    EXPECT_EQ(1, regions);
    EXPECT_EQ(2, loops);
    // Every marker written is found with its kind, place, length and name.
    for (const auto& m : markers) {
        bool found = false;
        for (const auto& a : MarkerList(back)) {
            CLSID type{};
            // Position and count start at -1, which no row contains, so a getter that does nothing
            // can't produce a match. Length starts at 0 because a label has no length to read and
            // its row says 0.
            LONGLONG at = -1, length = 0;
            LONG count = -1;
            CComBSTR name;
            a->GetTypeId(&type);
            a->GetPosition(&at);
            a->GetName(&name);
            // Loops must answer this interface as well: it is the only place length is read, and
            // the loop rows expect 800 and 1.
            if (auto rg = a.As<IRegionAnchor>()) rg->GetLength(&length);
            if (auto lp = a.As<ILoopAnchor>()) lp->GetLoopCount(&count);
            // The loop count matters only for loops and the name only for the other kinds. For the
            // unnamed label at 1000, the region there fails on type and the label itself matches
            // on an empty name.
            found = type == m.type && at == m.position && length == m.length &&
                    (m.type != CLSID_LoopAnchor || count == m.loops) &&
                    (m.type == CLSID_LoopAnchor || name.ToUtf8() == m.name);
            // Each pass overwrites found, so without leaving here a later marker that differs
            // would turn a match back into a failure.
            if (found)
                break;
        }
        EXPECT_TRUE(found) << "marker at " << m.position << " named '" << m.name << "'";
    }

    LONG note = 0;
    DWORD fraction = 0;
    r.audio.As<ISamplerInfo>()->GetSamplerInfo(&note, &fraction);
    EXPECT_EQ(57, note);
    EXPECT_EQ(0x40000000u, fraction);

    CComBSTR title, artist, album, year, genre;
    // Tags and tempo are asked of the import filter, whereas markers and sampler data were read
    // from the imported audio.
    ASSERT_EQ(S_OK, r.filter.As<IMetaDataReader>()->GetMetaData(&title, &artist, &album, &year, &genre));
    EXPECT_EQ("Nachtstück – ♪", title.ToUtf8());
    EXPECT_EQ("Ana Ïsland", artist.ToUtf8());
    EXPECT_EQ("Room Tone", album.ToUtf8());
    EXPECT_EQ("1999", year.ToUtf8());
    EXPECT_EQ("Ambient", genre.ToUtf8());

    auto tempo = r.filter.As<ITempoInfoReader>();
    VARIANT_BOOL has = VARIANT_FALSE;
    tempo->HasTempoInfo(&has);
    EXPECT_EQ(VARIANT_TRUE, has);
    SHORT key = 0, meterBeats = 0, meterUnit = 0;
    LONG beats = 0;
    float bpm = 0;
    EXPECT_EQ(S_OK, tempo->GetTempoInfo(&key, &meterBeats, &meterUnit, &beats, &bpm));
    EXPECT_EQ(9, key);
    // Beats and unit differ on purpose, so swapping them shows. The tempo chunk stores the unit
    // first: the parser test writes 4, then 7, and reads 7 beats of unit 4.
    EXPECT_EQ(3, meterBeats);
    EXPECT_EQ(4, meterUnit);
    EXPECT_EQ(24, beats);
    EXPECT_FLOAT_EQ(96.5f, bpm);

    // Another reader sees a well-formed file: its audio, tags and loops.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(nullptr, f) << sf_strerror(nullptr);
    // libsndfile counts frames, not samples, so the stereo file gives 10000 and not 20000.
    EXPECT_EQ(10000, info.frames);
    EXPECT_STREQ("Room Tone", sf_get_string(f, SF_STR_ALBUM));
    SF_INSTRUMENT inst{};
    EXPECT_EQ(SF_TRUE, sf_command(f, SFC_GET_INSTRUMENT, &inst, sizeof inst));
    EXPECT_EQ(57, inst.basenote);
    // Only the two loop markers may show up as sampler loops; the region has a length too but must
    // not be among them.
    EXPECT_EQ(2, inst.loop_count);
    sf_close(f);
}

// A mono 16-bit AIFF file with two named markers, a third marker pair
// bounding a sustain loop, and an instrument chunk (built by hand: the
// libsndfile writer keeps neither).
std::vector<std::uint8_t> AiffWithMarkers(const std::vector<short>& samples)
{
    std::vector<std::uint8_t> b;
    // AIFF numbers are big-endian, so the highest byte goes first: be32(18) appends 0, 0, 0, 18.
    auto be32 = [&](std::uint32_t v) { for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i))); };
    auto be16 = [&](std::uint16_t v) { b.push_back(static_cast<std::uint8_t>(v >> 8)); b.push_back(static_cast<std::uint8_t>(v)); };
    auto id = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    // A count byte, the text, then a zero if the total is odd: "Hit" takes 4 bytes, "Tail" 5 plus
    // 1 pad, and an empty name 1 plus 1 pad.
    auto pstring = [&](const char* t) {
        const auto n = static_cast<std::uint8_t>(std::strlen(t));
        b.push_back(n);
        b.insert(b.end(), t, t + n);
        if ((n + 1) % 2) b.push_back(0);
    };
    id("FORM");
    be32(0); // patched below
    id("AIFF");
    id("COMM");
    be32(18);
    be16(1);
    be32(static_cast<std::uint32_t>(samples.size()));
    be16(16);
    // 44100 as an 80-bit extended float.
    const std::uint8_t rate[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    b.insert(b.end(), rate, rate + 10);
    id("MARK");
    // The chunk's size depends on the padded names, so its place is remembered and filled in once
    // the markers are written.
    const std::size_t markSizeAt = b.size();
    be32(0);
    be16(4);
    be16(1); be32(100); pstring("Hit");
    be16(2); be32(700); pstring("Tail");
    be16(3); be32(200); pstring("");
    be16(4); be32(600); pstring("");
    // The 4 bytes of the size field don't count. Here that leaves 2 for the marker count, 4 times
    // 6 for ids and positions, and 14 for the names: 40.
    const auto markSize = static_cast<std::uint32_t>(b.size() - markSizeAt - 4);
    for (int i = 0; i < 4; ++i) b[markSizeAt + i] = static_cast<std::uint8_t>(markSize >> (8 * (3 - i)));
    id("INST");
    be32(20);
    b.push_back(64);  // base note
    b.push_back(0);   // detune
    b.push_back(0);   // low note
    b.push_back(127); // high note
    b.push_back(1);   // low velocity
    b.push_back(127); // high velocity
    be16(0);          // gain
    // The loop refers to marker ids, not frames: ids 3 and 4 stand at 200 and 600.
    be16(1); be16(3); be16(4); // sustain loop: forward, markers 3 to 4
    be16(0); be16(0); be16(0); // no release loop
    id("SSND");
    // The 8 covers the two zero words that precede the samples; 1000 mono samples give 2008.
    be32(static_cast<std::uint32_t>(8 + 2 * samples.size()));
    be32(0);
    be32(0);
    for (short s16 : samples) be16(static_cast<std::uint16_t>(s16));
    // Taken last, when the length is final. The form's own id and size field, 8 bytes, are left
    // out.
    const auto formSize = static_cast<std::uint32_t>(b.size() - 8);
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<std::uint8_t>(formSize >> (8 * (3 - i)));
    return b;
}

TEST_F(FiltersTest, AiffMarkersAndLoopsComeThroughTheDecoder)
{
    const std::string path = FixturePath("marked.aiff");
    const auto signal = StepSignal(1000, 1, 16, 3);
    std::vector<short> ints(signal.size());
    for (std::size_t i = 0; i < ints.size(); ++i) ints[i] = static_cast<short>(std::lrint(signal[i] * 32767.0f));
    WriteBytes(path, AiffWithMarkers(ints));

    Imported r = ImportFile(path);
    ASSERT_EQ(S_OK, r.hr);
    auto anchors = r.audio.As<IAnchorCollection>();
    LONG labels = 0, loops = 0;
    anchors->GetCount(CLSID_LabelAnchor, &labels);
    anchors->GetCount(CLSID_LoopAnchor, &loops);
    // Four markers go in, but the pair bounding the loop becomes one loop marker and must not come
    // back as labels too.
    EXPECT_EQ(2, labels);
    EXPECT_EQ(1, loops);
    std::vector<std::pair<LONGLONG, std::string>> seen;
    for (const auto& a : MarkerList(anchors)) {
        LONGLONG at = 0;
        CComBSTR name;
        a->GetPosition(&at);
        a->GetName(&name);
        if (auto loop = a.As<ILoopAnchor>()) {
            LONGLONG length = 0;
            loop->GetLength(&length);
            EXPECT_EQ(200, at);
            // The end marker is exclusive: 600 - 200 = 400.
            EXPECT_EQ(400, length);
        } else {
            seen.emplace_back(at, name.ToUtf8());
        }
    }
    // Compares order as well as content, so MarkerList has to yield the labels by rising position.
    EXPECT_EQ((std::vector<std::pair<LONGLONG, std::string>>{{100, "Hit"}, {700, "Tail"}}), seen);
    LONG note = 0;
    DWORD fraction = 0;
    r.audio.As<ISamplerInfo>()->GetSamplerInfo(&note, &fraction);
    EXPECT_EQ(64, note);
}

TEST_F(FiltersTest, PlainFilesReportNoTempoAndDefaultSamplerData)
{
    const std::string path = FixturePath("plain.wav");
    ASSERT_TRUE(WriteWithSndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, StepSignal(100, 1, 16, 1), 16));
    Imported r = ImportFile(path);
    ASSERT_EQ(S_OK, r.hr);
    // Starts as true, the opposite of the expected answer, so the call has to write the result.
    // Count and fraction below start at wrong values for the same reason.
    VARIANT_BOOL has = VARIANT_TRUE;
    r.filter.As<ITempoInfoReader>()->HasTempoInfo(&has);
    EXPECT_EQ(VARIANT_FALSE, has);
    LONG count = -1;
    r.filter.As<IAnchorCollection>()->GetCount(GUID_NULL, &count);
    EXPECT_EQ(0, count);
    LONG note = 0;
    DWORD fraction = 1;
    r.filter.As<ISamplerInfo>()->GetSamplerInfo(&note, &fraction);
    EXPECT_EQ(60, note);
    EXPECT_EQ(0u, fraction);
}

TEST_F(FiltersTest, TempoWriterRefusesValuesTheChunkCannotHold)
{
    // The writer is never opened: tempo values are checked when they are set, before there is a
    // file.
    CComPtr<ITempoInfoWriter> w;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WavExportFilter, nullptr, CLSCTX_ALL, IID_ITempoInfoWriter, w.AsVoidOut()));
    EXPECT_EQ(E_INVALIDARG, w->SetTempoInfo(1, 4, 4, 0, 120.0f));  // 1 is no key
    EXPECT_EQ(E_INVALIDARG, w->SetTempoInfo(0, 0, 4, 0, 120.0f));  // empty meter
    EXPECT_EQ(E_INVALIDARG, w->SetTempoInfo(0, 4, 4, 0, 0.0f));    // no tempo
    EXPECT_EQ(E_INVALIDARG, w->SetTempoInfo(0, 4, 4, -1, 120.0f)); // negative beats
    // Zero beats are accepted; the refused case above is negative.
    EXPECT_EQ(S_OK, w->SetTempoInfo(13, 7, 8, 0, 200.0f));
}

} // namespace
} // namespace filtertest
