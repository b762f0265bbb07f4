// The WAV writer's sample bytes from float sources at every integer
// resolution, against a plain one-sample-at-a-time model: ties to even,
// NaN as zero, clipping beyond full scale, and the same result in the
// vector body and the scalar tail of a block.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "filters_fixture.h"

namespace filtertest {
namespace {

// A mono stream handing out fixed float values.
class ValueSource final : public CComObject<ValueSource, IAudioSource> {
public:
    HRESULT Read(AUDIOREADER, SAFEARRAY* block) override
    {
        const std::size_t want = SafeArrayGetTotalCount(block);
        // A short last block is normal. The unsigned subtraction relies on position never passing
        // the end, so Seek must get a frame within the stream.
        const std::size_t n = std::min(want, values.size() - position);
        SAFEARRAYBOUND b{static_cast<ULONG>(n), 0};
        // Shrinks the block to what is delivered, which tells the caller the count. It comes
        // before the access call because a locked array can't be resized.
        SafeArrayRedim(block, &b);
        void* data = nullptr;
        SafeArrayAccessData(block, &data);
        if (n > 0) std::memcpy(data, values.data() + position, n * sizeof(float));
        SafeArrayUnaccessData(block);
        position += n;
        // S_FALSE means nothing was left; a partly filled final block still returns S_OK.
        return n > 0 ? S_OK : S_FALSE;
    }
    HRESULT Seek(AUDIOREADER, LONGLONG frame) override
    {
        position = static_cast<std::size_t>(frame);
        return S_OK;
    }
    HRESULT GetFormat(LONG* rate, SHORT* channels) override
    {
        *rate = 44100;
        *channels = 1;
        return S_OK;
    }
    HRESULT GetLength(LONGLONG* frames) override
    {
        *frames = static_cast<LONGLONG>(values.size());
        return S_OK;
    }
    // There is one handle and one position, so two readers open at once would move each other.
    HRESULT OpenReader(AUDIOREADER* r) override
    {
        *r = 1;
        return S_OK;
    }
    HRESULT CloseReader(AUDIOREADER) override { return S_OK; }

    std::vector<float> values;
    std::size_t position = 0;
};

// One sample as the file should hold it.
void ModelSample(float x, int bits, std::vector<std::uint8_t>& out)
{
    if (bits == 24) {
        // A double holds the product of a float and this scale exactly, so the only rounding is
        // the one to an integer below.
        double v = static_cast<double>(x) * 8388607.0;
        // Only NaN differs from itself. It is caught first because min and max would let it
        // through to the integer conversion.
        v = v != v ? 0.0 : std::min(std::max(v, -8388608.0), 8388607.0);
        // nearbyint follows the current rounding mode, by default ties to even: 2.5 gives 2 and
        // -1.5 gives -2.
        const auto u = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::nearbyint(v)));
        out.insert(out.end(), {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16)});
        return;
    }
    const float scale = bits == 8 ? 127.0f : 32767.0f;
    // The lower bound is one step beyond the negated scale. At 8 bits, -1.0 gives -127 and only
    // input below that reaches -128, as -1.5 does.
    const float lo = bits == 8 ? -128.0f : -32768.0f, hi = bits == 8 ? 127.0f : 32767.0f;
    float v = x * scale;
    v = v != v ? 0.0f : std::min(std::max(v, lo), hi);
    const auto s = static_cast<std::int32_t>(std::nearbyint(v));
    // 8-bit WAV samples are unsigned, so 128 is added: -128 is stored as 0, silence as 128 and 127
    // as 255.
    if (bits == 8)
        out.push_back(static_cast<std::uint8_t>(s + 128));
    else
        out.insert(out.end(), {std::uint8_t(s), std::uint8_t(static_cast<std::uint32_t>(s) >> 8)});
}

std::vector<std::uint8_t> DataChunk(const std::vector<std::uint8_t>& file)
{
    // Chunks begin after the 12 bytes of RIFF, size and WAVE. The loop needs a whole 8-byte chunk
    // header to go on.
    for (std::size_t at = 12; at + 8 <= file.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, file.data() + at + 4, 4);
        if (std::memcmp(file.data() + at, "data", 4) == 0)
            return {file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                    file.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(file.size(), at + 8 + size))};
        // Odd chunks carry a pad byte that their size omits: size 3 moves on by 12.
        at += 8 + size + (size & 1);
    }
    return {};
}

TEST_F(FiltersTest, FloatSamplesAreRoundedAndClippedLikeTheStorageAtEveryResolution)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> values{0.0f, -0.0f, 1.0f, -1.0f, 1.5f, -1.5f, inf, -inf, nan, -nan, 1e-30f, -1e-30f};
    // Half-way points of each resolution's steps: ties go to the even step.
    for (float scale : {127.0f, 32767.0f, 8388607.0f})
        for (float k : {0.5f, 1.5f, 2.5f, -0.5f, -1.5f, -2.5f, 126.5f, -127.5f, 32766.5f, -32767.5f})
            values.push_back(k / scale);
    // A random body past a block's vector width and an odd tail.
    std::mt19937 rng(7);
    // Reaches past full scale on both sides, so clipped and unclipped samples mix within a block.
    std::uniform_real_distribution<float> any(-1.2f, 1.2f);
    for (int i = 0; i < 4099; ++i)
        values.push_back(any(rng));
    // Makes 4142 values, 6 more than a multiple of 8, and puts a NaN last, where a scalar tail
    // would handle it.
    values.push_back(nan);

    for (SHORT bits : {SHORT(8), SHORT(16), SHORT(24)}) {
        SCOPED_TRACE(bits);
        std::vector<std::uint8_t> expected;
        for (float v : values)
            ModelSample(v, bits, expected);
        // A new source for each resolution, since reading leaves the position at the end.
        auto source = ValueSource::Create();
        source->values = values;
        CComPtr<IExportFilter> writer;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WavExportFilter, nullptr, CLSCTX_ALL, IID_IExportFilter,
                                         writer.AsVoidOut()));
        ASSERT_EQ(S_OK, writer->SetBitsPerSample(bits));
        const std::string path = FixturePath("rounding.wav");
        ASSERT_EQ(S_OK, writer->Open(CComBSTR(path), source));
        ASSERT_EQ(S_OK, RunJob(writer));
        const std::vector<std::uint8_t> data = DataChunk(FileBytes(path));
        // Must hold before the loop, which indexes both arrays. A file without a data chunk gives
        // an empty result and stops here.
        ASSERT_EQ(expected.size(), data.size());
        for (std::size_t i = 0; i < data.size(); ++i)
            ASSERT_EQ(expected[i], data[i]) << "byte " << i << " of sample " << values[i / std::size_t(bits / 8)];
    }
}

} // namespace
} // namespace filtertest
