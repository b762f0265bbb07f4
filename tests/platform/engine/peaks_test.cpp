// GetPeaks against the samples themselves.
#include <cmath>

#include "engine_fixture.h"
#include "sequence.h"
#include "summary_cache.h"

using namespace enginetest;

namespace {

class PeaksTest : public EngineTest {};

constexpr std::uint32_t kFine = kTestBlockFrames / 64; // summary step of the test blocks

struct Env {
    float min, max, rms;
};

Env Exact(const std::vector<float>& m, int ch, int c, LONGLONG a, LONGLONG b)
{
    Env e{m[static_cast<std::size_t>(a * ch + c)], m[static_cast<std::size_t>(a * ch + c)], 0};
    double sq = 0;
    for (LONGLONG f = a; f < b; ++f) {
        float v = m[static_cast<std::size_t>(f * ch + c)];
        e.min = std::min(e.min, v);
        e.max = std::max(e.max, v);
        sq += static_cast<double>(v) * v;
    }
    e.rms = static_cast<float>(std::sqrt(sq / static_cast<double>(b - a)));
    return e;
}

TEST_F(PeaksTest, ColumnsCoverTheirSamplesAndStayWithinOneSummaryStep)
{
    const int ch = 2;
    const LONGLONG frames = 9000;
    auto m = Signal(static_cast<std::size_t>(frames), ch, 5);
    auto audio = AudioWith(m);
    audio->Delete(1500, 1700); // a split reference inside the document
    m.erase(m.begin() + 1500 * ch, m.begin() + 1700 * ch);
    const LONGLONG len = LengthOf(audio);
    // The fine summaries as the blocks were made, and summarised again from
    // the samples after the summary cache let go of them.
    auto& fineCache = sv::engine::SummaryCache::Instance();
    for (std::size_t capacity : {std::size_t{8} << 20, std::size_t{0}}) {
        fineCache.SetCapacity(capacity);
        SCOPED_TRACE(::testing::Message() << "summary cache of " << capacity << " bytes");
        for (auto [start, end, columns] : {std::tuple<LONGLONG, LONGLONG, LONG>{0, len, 7}, {0, len, 300}, {123, 5000, 64},
                                           {4000, 4100, 10} /* columns narrower than a step: exact */}) {
            SCOPED_TRACE(::testing::Message() << start << ".." << end << " in " << columns);
            std::vector<float> peaks(static_cast<std::size_t>(columns * ch * 3));
            ASSERT_EQ(S_OK, audio->GetPeaks(start, end, columns, peaks.data(), static_cast<LONG>(peaks.size())));
            for (LONG col = 0; col < columns; ++col) {
                const LONGLONG a = start + (end - start) * col / columns;
                const LONGLONG b = start + (end - start) * (col + 1) / columns;
                if (b <= a) continue;
                const bool narrow = b - a < static_cast<LONGLONG>(kFine);
                // Envelope of the column widened by one summary step each side.
                const LONGLONG wa = narrow ? a : std::max<LONGLONG>(0, a - kFine);
                const LONGLONG wb = narrow ? b : std::min(len, b + kFine);
                for (int c = 0; c < ch; ++c) {
                    const float* got = &peaks[static_cast<std::size_t>((col * ch + c) * 3)];
                    Env inner = Exact(m, ch, c, a, b);
                    Env outer = Exact(m, ch, c, wa, wb);
                    EXPECT_LE(got[0], inner.min);
                    EXPECT_GE(got[1], inner.max);
                    EXPECT_GE(got[0], outer.min);
                    EXPECT_LE(got[1], outer.max);
                    EXPECT_NEAR(inner.rms, got[2], narrow ? 1e-5f : 0.1f);
                }
            }
        }
    }
    fineCache.SetCapacity(std::size_t{8} << 20);
}

// Columns many overview cells wide, as a far-out view asks for them: read
// from the sequence's overview, they hold their samples and reach less than a
// column's width past them; a single column over the same range is measured
// from the blocks, within a fine step.
TEST_F(PeaksTest, WideColumnsComeFromTheOverviewWithinOneColumn)
{
    const int ch = 2;
    constexpr LONGLONG kCell = sv::engine::Sequence::kOverviewStep;
    const LONGLONG frames = 30 * kCell + 777;
    auto m = Signal(static_cast<std::size_t>(frames), ch, 9);
    auto audio = AudioWith(m);
    audio->Delete(5 * kCell + 100, 5 * kCell + 2000); // cells no longer on block bounds
    m.erase(m.begin() + (5 * kCell + 100) * ch, m.begin() + (5 * kCell + 2000) * ch);
    const LONGLONG len = LengthOf(audio);
    for (auto [start, end, columns] : {std::tuple<LONGLONG, LONGLONG, LONG>{0, len, 7}, {3 * kCell + 5, len - 9, 4},
                                       {0, len, 1}}) {
        SCOPED_TRACE(::testing::Message() << start << ".." << end << " in " << columns);
        std::vector<float> peaks(static_cast<std::size_t>(columns * ch * 3));
        ASSERT_EQ(S_OK, audio->GetPeaks(start, end, columns, peaks.data(), static_cast<LONG>(peaks.size())));
        for (LONG col = 0; col < columns; ++col) {
            const LONGLONG a = start + (end - start) * col / columns;
            const LONGLONG b = start + (end - start) * (col + 1) / columns;
            const LONGLONG reach = columns == 1 ? kFine : b - a;
            for (int c = 0; c < ch; ++c) {
                const float* got = &peaks[static_cast<std::size_t>((col * ch + c) * 3)];
                Env inner = Exact(m, ch, c, a, b);
                Env outer = Exact(m, ch, c, std::max<LONGLONG>(0, a - reach), std::min(len, b + reach));
                EXPECT_LE(got[0], inner.min);
                EXPECT_GE(got[1], inner.max);
                EXPECT_GE(got[0], outer.min);
                EXPECT_LE(got[1], outer.max);
                EXPECT_NEAR(inner.rms, got[2], 0.1f);
            }
        }
    }
}

TEST_F(PeaksTest, SilenceAndColumnsBeyondTheEndAreZeroAndArgumentsAreChecked)
{
    CComPtr<ISilenceSource> silence;
    CoCreateInstance(CLSID_SilenceSource, silence);
    silence->Init(5000, 44100, 1);
    auto audio = NewAudio(44100, 1, 16);
    auto storage = NewStorage(44100, 1, 16);
    WriteAll(storage, std::vector<float>(3000, 0.5f));
    audio->Append(SourceOf(storage), 0, 3000);
    audio->InsertRange(1000, silence, 0, 5000);
    std::vector<float> peaks(4 * 3, -9.0f);
    ASSERT_EQ(S_OK, audio->GetPeaks(1000, 9000 + 8000, 4, peaks.data(), 12));
    // Columns of 4000 frames: [1000,5000) silent, [5000,9000) silent then 0.5, then beyond the end.
    EXPECT_EQ((std::vector<float>{0, 0, 0}), std::vector<float>(peaks.begin(), peaks.begin() + 3));
    EXPECT_NEAR(0.5f, peaks[4], 1e-4f);
    EXPECT_EQ(0.0f, peaks[3]);
    EXPECT_EQ((std::vector<float>(6, 0.0f)), std::vector<float>(peaks.begin() + 6, peaks.end()));
    EXPECT_EQ(E_INVALIDARG, audio->GetPeaks(0, 100, 4, peaks.data(), 11)) << "buffer too small";
    EXPECT_EQ(E_INVALIDARG, audio->GetPeaks(100, 0, 4, peaks.data(), 12));
    EXPECT_EQ(E_INVALIDARG, audio->GetPeaks(0, 100, 0, peaks.data(), 12));
    EXPECT_EQ(E_POINTER, audio->GetPeaks(0, 100, 4, nullptr, 12));
}

} // namespace
