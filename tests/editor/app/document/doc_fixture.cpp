/*
 * Sets up and tears down the shared state of the document tests and supplies their audio and
 * marker helpers. SetUp puts a message recorder and a modal task runner in place of the current
 * ones, and TearDown puts those back and clears the filter finder and object factory a test may
 * have set. Ramp makes samples whose values tell their position, WriteFile puts them on disk, and
 * Fill loads them straight into a document. ReadAll and MarkersOf read a document back as plain
 * vectors that tests compare with ==.
 */
#include "doc_fixture.h"

#include <filesystem>

#include "com/com.h"
#include "enginefilters/engine_filters.h"
#include "testsupport/test_home.h"
#include "win32/profile.h"
#include "testsupport/audio_samples.h"

namespace doctest {

namespace {
// Runs on across the tests of one process, so the first test gets doc1 and the next doc2, and
// their files cannot collide.
int g_folderCounter = 0;

constexpr float kStep = 1.0f / 32767.0f;
} // namespace

void DocTest::SetUpTestSuite()
{
    CoInitialize();
    ASSERT_EQ(S_OK, EngineFiltersRegisterClasses());
    ASSERT_EQ(S_OK, RegisterEngineFilters());
    EngineSetBlockFrames(4096);
}

void DocTest::SetUp()
{
    m_folder = SvTestHome() + "/doc" + std::to_string(++g_folderCounter);
    std::filesystem::create_directories(m_folder);
    std::filesystem::create_directories(SvTestHome() + "/tmp");
    WriteProfileString("Directories", "Temporary", (SvTestHome() + "/tmp").c_str());
    // Both lambdas hold this, so they must be taken out again in TearDown before the fixture
    // object is destroyed.
    m_previousBoxes = SetMessageBoxPresenter([this](const wxString& text, const wxString&, UINT) {
        m_boxes.push_back(text);
        return IDOK;
    });
    m_previousRunner = SetModalTaskRunner([this](IAudioTask& task) -> INT_PTR {
        ++m_nModalRuns;
        // A task whose Start gives false still counts as a run, but is neither aborted nor waited
        // for here.
        if (!task.Start())
            return IDOK;
        if (m_bCancelModal) {
            task.Abort();
            return IDCANCEL;
        }
        WaitForTaskToStop(task);
        return IDOK;
    });
}

void DocTest::TearDown()
{
    SetMessageBoxPresenter(m_previousBoxes);
    SetModalTaskRunner(m_previousRunner);
    // Tests install finders that refer to their own local variables. Those are gone by now, so the
    // finder must not stay in place for the next test.
    SetDocumentImportFilterFinder({});
    SetDocumentObjectFactory({});
}

std::string DocTest::Path(const std::string& name) const { return m_folder + "/" + name; }

std::vector<float> Ramp(std::size_t frames, int channels, int offset)
{
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            // The remainder keeps the steps within 16 bits and makes the ramp repeat after 30000
            // frames. With offset 0, frame 0 is step -15000 and frame 29999 is step 14999; channel
            // 1 lies 7 steps higher, so swapped channels show up.
            const long k = static_cast<long>((f + static_cast<std::size_t>(offset)) % 30000) - 15000 + c * 7;
            // The engine reads 16-bit step k as k x (1/32767) in single precision.
            out[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<float>(k) * kStep;
        }
    return out;
}

bool WriteFile(const std::string& path, int format, int rate, int channels, const std::vector<float>& samples)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    if (!sf_format_check(&info))
        return false;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    const auto frames = static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels));
    sf_count_t written;
    // Converting here brings back the exact step k of Ramp. Rounding is needed because k / 32767
    // is inexact in single precision, and plain truncation could land one step lower.
    if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16) {
        std::vector<short> ints(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            ints[i] = static_cast<short>(std::lrint(samples[i] * 32767.0));
        written = sf_writef_short(f, ints.data(), frames);
    } else {
        written = sf_writef_float(f, samples.data(), frames);
    }
    sf_close(f);
    // A short write counts as failure, so a test never goes on with a truncated file by accident.
    return written == frames;
}

std::vector<float> ReadAll(IUnknown* owner) { return ReadAllSamples(owner); }

CComPtr<IAudioSource> SourceWith(const std::vector<float>& samples, LONG rate, SHORT channels)
{
    return SourceOf(StorageWith(samples, rate, channels));
}

void Fill(CAudioDoc& doc, const std::vector<float>& samples, LONG rate, SHORT channels)
{
    // A failing ASSERT here leaves only this helper, not the calling test, which carries on with a
    // document that is not filled.
    ASSERT_EQ(S_OK, doc.m_pAudio->SetFormat(rate, channels, 32));
    ASSERT_TRUE(doc.LoadFromSource(SourceWith(samples, rate, channels)));
}

std::vector<Marker> MarkersOf(IUnknown* audio)
{
    std::vector<Marker> out;
    CComPtr<IAnchorCollection> markers;
    if (FAILED(audio->QueryInterface(IID_IAnchorCollection, markers.AsVoidOut())))
        return out;
    ANCHORPOS pos = 0;
    markers->GetHeadPosition(&pos);
    // A position of 0 means there is no marker left: an empty collection skips the loop, and
    // GetNext moves pos on at the end of each round.
    while (pos) {
        CComPtr<IBaseAnchor> a;
        markers->GetAt(pos, &a);
        Marker m;
        CComBSTR name;
        a->GetName(&name);
        m.name = BstrToUtf8(name);
        LONGLONG p = 0;
        a->GetPosition(&p);
        m.position = p;
        m.length = -1;
        // Only regions offer IRegionAnchor, so a label keeps the length -1 and a region of length
        // 0 can still be told from it.
        if (auto region = a.As<IRegionAnchor>()) {
            LONGLONG l = 0;
            region->GetLength(&l);
            m.length = l;
        }
        out.push_back(m);
        markers->GetNext(&pos);
    }
    return out;
}

namespace {
void AddMarker(IUnknown* audio, REFCLSID clsid, const std::string& name, std::int64_t position, std::int64_t length)
{
    CComPtr<IBaseAnchor> anchor;
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IBaseAnchor, anchor.AsVoidOut()));
    CComBSTR n(name);
    anchor->SetName(n);
    anchor->SetPosition(position);
    // AddLabel passes -1 and so never asks for the region interface, which a label does not have.
    if (length >= 0)
        anchor.As<IRegionAnchor>()->SetLength(length);
    CComPtr<IAnchorCollection> markers;
    ASSERT_EQ(S_OK, audio->QueryInterface(IID_IAnchorCollection, markers.AsVoidOut()));
    ASSERT_EQ(S_OK, markers->Add(anchor, 0));
}
} // namespace

void AddLabel(IUnknown* audio, const std::string& name, std::int64_t position)
{
    AddMarker(audio, CLSID_LabelAnchor, name, position, -1);
}

void AddRegion(IUnknown* audio, const std::string& name, std::int64_t position, std::int64_t length)
{
    AddMarker(audio, CLSID_RegionAnchor, name, position, length);
}

void PrintTo(const Marker& m, std::ostream* os)
{
    *os << "{" << m.name << " @" << m.position << (m.length >= 0 ? " len " + std::to_string(m.length) : "") << "}";
}

} // namespace doctest
