#include "engine/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace sv::engine {

namespace {

__extension__ using u128 = unsigned __int128;

// Filter design, in units of the lower of the two rates: the pass band
// reaches 0.45 of that rate, the stop band starts at its Nyquist frequency
// (0.5), so nothing aliases into the audible band, and the Kaiser window's
// beta gives about 100 dB of stop-band attenuation for that transition.
constexpr double kCutoff = 0.475;    // centre of the transition, cycles per frame
constexpr double kHalfWidth = 64.0;  // half length of the kernel, frames
constexpr double kBeta = 10.0;
// Rows of the interpolated table; enough that linear interpolation between
// neighbouring rows stays far below the stop band.
constexpr int kTableRows = 4096;
// Rate pairs with at most this many distinct positions get one exact row each.
constexpr std::uint64_t kMaxExactRows = 4096;
// Memory bound of a table, in floats.
constexpr std::size_t kMaxTableFloats = std::size_t{1} << 22;
// Longest half kernel, in source frames.
constexpr double kMaxReach = 65536.0;

double BesselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    const double q = x * x / 4.0;
    for (int k = 1; k < 64; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

// Impulse response at distance x (source frames) from the output position.
double Kernel(double x, double fc, double width, double i0Beta)
{
    const double u = x / width;
    if (u <= -1.0 || u >= 1.0) return 0.0;
    const double window = BesselI0(kBeta * std::sqrt(1.0 - u * u)) / i0Beta;
    const double arg = 2.0 * fc * x;
    const double sinc = arg == 0.0 ? 1.0 : std::sin(M_PI * arg) / (M_PI * arg);
    return 2.0 * fc * sinc * window;
}

// Sum of products; eight partial sums in a fixed order, so the result does
// not depend on where the data lies in memory.
inline float Dot(const float* a, const float* b, int n)
{
    float acc[8] = {};
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        for (int j = 0; j < 8; ++j) acc[j] += a[k + j] * b[k + j];
    }
    float sum = ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
    for (; k < n; ++k) sum += a[k] * b[k];
    return sum;
}

bool ValidRate(int rate)
{
    return rate >= Resampler::kMinRate && rate <= Resampler::kMaxRate;
}

bool ValidChannels(short channels)
{
    return channels >= 1 && channels <= Resampler::kMaxChannels;
}

} // namespace

bool Resampler::Init(int sourceRate, int targetRate, short sourceChannels, short targetChannels)
{
    m_bReady = false;
    if (!ValidRate(sourceRate) || !ValidRate(targetRate) || !ValidChannels(sourceChannels) ||
        !ValidChannels(targetChannels))
        return false;

    m_nSourceRate = sourceRate;
    m_nTargetRate = targetRate;
    m_nSourceChannels = sourceChannels;
    m_nTargetChannels = targetChannels;
    const auto gcd = static_cast<std::uint64_t>(std::gcd(sourceRate, targetRate));
    m_nStep = static_cast<std::uint64_t>(sourceRate) / gcd;
    m_nPhases = static_cast<std::uint64_t>(targetRate) / gcd;

    try {
        if (sourceRate == targetRate) {
            m_nTaps = 0;
            m_nHalf = 0;
            m_table.clear();
            m_nBuiltSource = m_nBuiltTarget = 0;
        } else if (m_nBuiltSource != sourceRate || m_nBuiltTarget != targetRate || m_table.empty()) {
            BuildFilter();
            m_nBuiltSource = sourceRate;
            m_nBuiltTarget = targetRate;
        }
        BuildChannelMatrix();

        // A new stream: the history before the first frame is silence.
        const int lead = m_nTaps > 0 ? m_nTaps - m_nHalf - 1 : 0;
        for (auto& plane : m_planes) plane.clear();
        for (int c = 0; c < m_nTargetChannels; ++c) m_planes[c].assign(static_cast<std::size_t>(lead), 0.0f);
        m_nBase = -lead;
    } catch (const std::bad_alloc&) {
        m_table.clear();
        m_nBuiltSource = m_nBuiltTarget = 0;
        return false;
    }
    m_nWritten = 0;
    m_nPosInt = 0;
    m_nPosFrac = 0;
    m_nOutput = 0;
    m_bFlushed = false;
    m_bReady = true;
    return true;
}

void Resampler::BuildFilter()
{
    const double ratio = std::min(1.0, static_cast<double>(m_nTargetRate) / m_nSourceRate);
    const double fc = kCutoff * ratio;       // cycles per source frame
    // Extreme ratios (a few hertz out of hundreds of kilohertz) would need
    // millions of taps; beyond this reach the transition band widens instead.
    const double width = std::min(kHalfWidth / ratio, kMaxReach); // source frames
    const int reach = static_cast<int>(std::ceil(width));
    // Positions i + f (0 <= f < 1) use frames i - (taps - half - 1) .. i + half.
    m_nHalf = reach;
    m_nTaps = (2 * reach + 7) / 8 * 8;
    const int lead = m_nTaps - m_nHalf; // taps at or before frame i
    const double i0Beta = BesselI0(kBeta);

    m_bExactRows = m_nPhases <= kMaxExactRows;
    if (m_bExactRows) {
        m_nTableRows = static_cast<int>(m_nPhases);
    } else {
        const std::size_t fit = kMaxTableFloats / static_cast<std::size_t>(m_nTaps);
        m_nTableRows = static_cast<int>(std::clamp<std::size_t>(fit, 16, kTableRows));
    }
    const int rows = m_bExactRows ? m_nTableRows : m_nTableRows + 1;
    m_table.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(m_nTaps), 0.0f);
    m_row.assign(static_cast<std::size_t>(m_nTaps), 0.0f);
    std::vector<double> row(static_cast<std::size_t>(m_nTaps));
    for (int r = 0; r < rows; ++r) {
        const double f = m_bExactRows ? static_cast<double>(r) / static_cast<double>(m_nPhases)
                                      : static_cast<double>(r) / m_nTableRows;
        double sum = 0.0;
        for (int c = 0; c < m_nTaps; ++c) {
            const int offset = c - (lead - 1); // tap frame minus i
            row[static_cast<std::size_t>(c)] = Kernel(f - offset, fc, width, i0Beta);
            sum += row[static_cast<std::size_t>(c)];
        }
        // Exact unity gain at every position: a constant stays constant.
        float* out = &m_table[static_cast<std::size_t>(r) * static_cast<std::size_t>(m_nTaps)];
        for (int c = 0; c < m_nTaps; ++c) out[c] = static_cast<float>(row[static_cast<std::size_t>(c)] / sum);
    }
}

void Resampler::BuildChannelMatrix()
{
    for (auto& line : m_matrix) std::fill(std::begin(line), std::end(line), 0.0f);
    const int s = m_nSourceChannels;
    const int t = m_nTargetChannels;
    constexpr float c = 0.7071f;
    auto& m = m_matrix;
    auto diagonal = [&] {
        for (int k = 0; k < std::min(s, t); ++k) m[k][k] = 1.0f;
    };
    if (s == 1) {
        for (int k = 0; k < std::min(t, 2); ++k) m[0][k] = 1.0f;
    } else if (s == 2) {
        if (t == 1) {
            m[0][0] = c;
            m[1][0] = c;
        } else {
            m[0][0] = 1.0f;
            m[1][1] = 1.0f;
        }
    } else if (s == 6 && t == 1) {
        m[0][0] = c; m[1][0] = c; m[2][0] = 1.0f; m[4][0] = 0.5f; m[5][0] = 0.5f;
    } else if (s == 6 && t == 2) {
        m[0][0] = 1.0f; m[1][1] = 1.0f; m[2][0] = c; m[2][1] = c; m[4][0] = c; m[5][1] = c;
    } else if (s == 8 && t == 1) {
        m[0][0] = c; m[1][0] = c; m[2][0] = 1.0f;
        m[4][0] = 0.5f; m[5][0] = 0.5f; m[6][0] = 0.5f; m[7][0] = 0.5f;
    } else if (s == 8 && t == 2) {
        m[0][0] = 1.0f; m[1][1] = 1.0f; m[2][0] = c; m[2][1] = c;
        m[4][0] = 0.5f; m[5][1] = 0.5f; m[6][0] = 0.5f; m[7][1] = 0.5f;
    } else if (s == 8 && t == 6) {
        m[0][0] = 1.0f; m[1][1] = 1.0f; m[2][2] = 1.0f; m[3][3] = 1.0f;
        m[4][4] = c; m[5][5] = c; m[6][4] = c; m[7][5] = c;
    } else {
        diagonal();
    }
}

bool Resampler::Write(SAFEARRAY* block)
{
    if (!block) return false;
    VARTYPE vt = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(block, &vt)) || vt != VT_R4 || SafeArrayGetDim(block) != 1) return false;
    const auto elements = static_cast<std::int64_t>(SafeArrayGetTotalCount(block));
    void* data = nullptr;
    if (elements > 0 && FAILED(SafeArrayAccessData(block, &data))) return false;
    const bool ok = Write(static_cast<const float*>(data), elements / (m_bReady ? m_nSourceChannels : 1));
    if (data) SafeArrayUnaccessData(block);
    return ok;
}

bool Resampler::Write(const float* samples, std::int64_t frames)
{
    if (!m_bReady || m_bFlushed || frames < 0) return false;
    if (frames == 0) return true;
    if (!samples) return false;
    const int s = m_nSourceChannels;
    const int t = m_nTargetChannels;
    try {
        for (int c = 0; c < t; ++c) {
            auto& plane = m_planes[c];
            const std::size_t at = plane.size();
            plane.resize(at + static_cast<std::size_t>(frames));
            float* out = plane.data() + at;
            if (s == t) {
                const float* in = samples + c;
                for (std::int64_t i = 0; i < frames; ++i) out[i] = in[i * s];
            } else {
                float weights[kMaxChannels];
                for (int k = 0; k < s; ++k) weights[k] = m_matrix[k][c];
                for (std::int64_t i = 0; i < frames; ++i) {
                    const float* frame = samples + i * s;
                    float v = 0.0f;
                    for (int k = 0; k < s; ++k) v += frame[k] * weights[k];
                    out[i] = v;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        m_bReady = false;
        return false;
    }
    m_nWritten += frames;
    return true;
}

const float* Resampler::Coefficients(std::uint64_t phaseNumerator)
{
    const auto taps = static_cast<std::size_t>(m_nTaps);
    if (m_bExactRows) return &m_table[static_cast<std::size_t>(phaseNumerator) * taps];
    const std::uint64_t scaled = phaseNumerator * static_cast<std::uint64_t>(m_nTableRows);
    const auto r = static_cast<std::size_t>(scaled / m_nPhases);
    const float w = static_cast<float>(static_cast<double>(scaled % m_nPhases) / static_cast<double>(m_nPhases));
    const float* a = &m_table[r * taps];
    const float* b = a + taps;
    for (std::size_t k = 0; k < taps; ++k) m_row[k] = a[k] + w * (b[k] - a[k]);
    return m_row.data();
}

void Resampler::Produce(std::vector<float>& out)
{
    const int t = m_nTargetChannels;
    const std::int64_t queued = static_cast<std::int64_t>(m_planes[0].size());
    if (m_nTaps == 0) {
        // Equal rates: every queued frame comes out as it is. Nothing
        // queued leaves `out` as it is (it may have no storage yet, and no
        // offset may be added to its null data pointer).
        if (queued == 0) return;
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(queued * t));
        for (int c = 0; c < t; ++c) {
            const float* in = m_planes[c].data();
            float* dst = out.data() + at + c;
            for (std::int64_t i = 0; i < queued; ++i) dst[i * t] = in[i];
            m_planes[c].clear();
        }
        m_nBase += queued;
        m_nPosInt += queued;
        m_nOutput += queued;
        return;
    }

    const int lead = m_nTaps - m_nHalf;
    const std::int64_t lastQueued = m_nBase + queued - 1;
    // Frames past the real end exist only after Flush padded them; no
    // output lies at or beyond the end of the written stream.
    const std::int64_t limit = std::min(lastQueued - m_nHalf, m_nWritten - 1);
    if (m_nPosInt <= limit) {
        const std::int64_t count = [&] {
            // Output frames whose integer position is at most `limit`.
            const auto end = static_cast<u128>(static_cast<std::uint64_t>(limit + 1));
            const auto fromStart = (end * m_nPhases - static_cast<u128>(m_nPosInt) * m_nPhases -
                                    m_nPosFrac + m_nStep - 1) /
                                   m_nStep;
            return static_cast<std::int64_t>(fromStart);
        }();
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(count * t));
        float* dst = out.data() + at;
        for (std::int64_t n = 0; n < count; ++n) {
            const float* coef = Coefficients(m_nPosFrac);
            const std::int64_t first = m_nPosInt - (lead - 1) - m_nBase;
            for (int c = 0; c < t; ++c) dst[n * t + c] = Dot(coef, m_planes[c].data() + first, m_nTaps);
            m_nPosFrac += m_nStep;
            m_nPosInt += static_cast<std::int64_t>(m_nPosFrac / m_nPhases);
            m_nPosFrac %= m_nPhases;
        }
        m_nOutput += count;
    }
    // Drop frames no later output frame needs.
    const std::int64_t keepFrom = std::min(m_nPosInt - (lead - 1), m_nBase + queued);
    if (keepFrom > m_nBase) {
        const auto drop = static_cast<std::ptrdiff_t>(keepFrom - m_nBase);
        for (int c = 0; c < t; ++c) m_planes[c].erase(m_planes[c].begin(), m_planes[c].begin() + drop);
        m_nBase = keepFrom;
    }
}

SAFEARRAY* Resampler::MakeBlock(const std::vector<float>& interleaved) const
{
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(interleaved.size()));
    if (!block) return nullptr;
    if (!interleaved.empty()) {
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(block, &data))) {
            SafeArrayDestroy(block);
            return nullptr;
        }
        std::memcpy(data, interleaved.data(), interleaved.size() * sizeof(float));
        SafeArrayUnaccessData(block);
    }
    return block;
}

SAFEARRAY* Resampler::Read()
{
    if (!m_bReady) return nullptr;
    try {
        std::vector<float> out;
        Produce(out);
        return MakeBlock(out);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

SAFEARRAY* Resampler::Flush()
{
    if (!m_bReady) return nullptr;
    try {
        if (!m_bFlushed && m_nTaps > 0) {
            // Silence after the end lets the last positions see all their taps.
            for (int c = 0; c < m_nTargetChannels; ++c)
                m_planes[c].resize(m_planes[c].size() + static_cast<std::size_t>(m_nHalf), 0.0f);
        }
        m_bFlushed = true;
        std::vector<float> out;
        Produce(out);
        return MakeBlock(out);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace sv::engine
