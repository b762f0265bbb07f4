#include "effecttasks/NoiseAnalysisTask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "TaskStreams.h"
#include "common/EngineEffects.h"
#include "dsp/dsp.h"
#include "dsp/window.h"
#include "win32/safearray.h"

using namespace effecttasks;

namespace {

constexpr unsigned kStringNoiseAnalysis = 135;
constexpr int N = CNoiseAnalysisTask::kBlockFrames;
constexpr int kBins = CNoiseAnalysisTask::kBins;
constexpr std::int64_t kAverageHop = N / 2;
// Levels below this magnitude count as -100 dB (histogram bin 0).
constexpr float kFloorMinimum = 0.00001f;
// The floor is the mean level plus this many decibels minus three spreads.
constexpr double kFloorLift = 15.0;

// A steady partial (a tone, a hum) holds its bin's level nearly constant,
// so the floor formula, the mean plus 15 dB less three spreads, puts the
// "noise" there 15 dB above the tone itself and the noise reduction takes
// the tone away. A bin whose level spreads by less than kSteadySpreadDb over
// the whole section (noise alone spreads by 5.6 dB) and whose mean stands at
// least kPartialAboveDb above the median mean of the kNeighbourBins bins
// each side holds a partial, not noise: it takes the median floor of the
// bins around it that hold none.
constexpr double kSteadySpreadDb = 3.0;
constexpr double kPartialAboveDb = 10.0;
constexpr int kNeighbourBins = 16;

void SteadyPartialsTakeTheirNeighboursFloor(const std::vector<double>& means, const std::vector<bool>& steady, std::vector<double>& floors)
{
    const int bins = static_cast<int>(means.size());
    std::vector<double> window;
    std::vector<bool> partial(means.size(), false);
    for (int k = 0; k < bins; ++k) {
        if (!steady[static_cast<std::size_t>(k)]) continue;
        window.clear();
        for (int j = std::max(0, k - kNeighbourBins); j <= std::min(bins - 1, k + kNeighbourBins); ++j)
            if (j != k) window.push_back(means[static_cast<std::size_t>(j)]);
        std::nth_element(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(window.size() / 2), window.end());
        partial[static_cast<std::size_t>(k)] = means[static_cast<std::size_t>(k)] >= window[window.size() / 2] + kPartialAboveDb;
    }
    const std::vector<double> measured = floors;
    for (int k = 0; k < bins; ++k) {
        if (!partial[static_cast<std::size_t>(k)]) continue;
        window.clear();
        for (int j = std::max(0, k - kNeighbourBins); j <= std::min(bins - 1, k + kNeighbourBins); ++j)
            if (!partial[static_cast<std::size_t>(j)]) window.push_back(measured[static_cast<std::size_t>(j)]);
        // A bin among partials only (a dense chord held throughout) keeps
        // its own floor.
        if (window.empty()) continue;
        std::nth_element(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(window.size() / 2), window.end());
        floors[static_cast<std::size_t>(k)] = std::min(floors[static_cast<std::size_t>(k)], window[window.size() / 2]);
    }
}

// The kernel library's FFT of one block, with its buffers.
class CBlockSpectrum {
public:
    CBlockSpectrum()
    {
        if (DspRealFftCreate(&m_pSpec, CNoiseAnalysisTask::kFftOrder, DSP_FFT_SCALE_BY_SQRT_N, 1) != DSP_OK) return;
        int bytes = 0;
        DspRealFftGetBufferSize(m_pSpec, &bytes);
        m_pWork = bytes > 0 ? DspAlloc(bytes) : nullptr;
        m_pBuffer = static_cast<float*>(DspAlloc(static_cast<int>((N + 2) * sizeof(float))));
        m_pWindow = static_cast<float*>(DspAlloc(static_cast<int>(N * sizeof(float))));
        if (m_pWindow) FillWindow(WINDOW_HAMMING, N, m_pWindow, 0.0f);
        m_bOk = m_pBuffer && m_pWindow && (bytes <= 0 || m_pWork);
    }
    ~CBlockSpectrum()
    {
        if (m_pSpec) DspRealFftDestroy(m_pSpec);
        DspFree(m_pWork);
        DspFree(m_pBuffer);
        DspFree(m_pWindow);
    }
    CBlockSpectrum(const CBlockSpectrum&) = delete;
    CBlockSpectrum& operator=(const CBlockSpectrum&) = delete;

    bool IsOk() const { return m_bOk; }
    // Magnitudes of bins 0 .. N/2 of the windowed block `mono` (N frames).
    void Magnitudes(const float* mono, float* magnitudes)
    {
        DspMultiply(mono, m_pWindow, m_pBuffer, N);
        DspRealFftForward(m_pBuffer, m_pSpec, m_pWork);
        DspMagnitude(m_pBuffer, magnitudes, kBins);
    }

private:
    DspRealFftSpec* m_pSpec = nullptr;
    void* m_pWork = nullptr;
    float* m_pBuffer = nullptr;
    float* m_pWindow = nullptr;
    bool m_bOk = false;
};

} // namespace

CNoiseAnalysisTask::CNoiseAnalysisTask(CSection range, CNoiseProfileOwner* owner, IUnknown* audio, DWORD channelMask,
                                       bool automatic)
    : m_section(range), m_pOwner(owner), m_dwChannelMask(channelMask), m_bAutomatic(automatic)
{
    if (audio) m_pSource = CComPtr<IUnknown>(audio).As<IAudioSource>();
}

CNoiseAnalysisTask::CNoiseAnalysisTask(IUnknown* audio, CSection range, bool automatic)
    : CNoiseAnalysisTask(range, nullptr, audio, 0xFFFFFFFFu, automatic)
{
}

CNoiseAnalysisTask::~CNoiseAnalysisTask()
{
    StopWorker();
}

std::string CNoiseAnalysisTask::GetDescription() const
{
    return TaskString(kStringNoiseAnalysis);
}

std::int64_t CNoiseAnalysisTask::FloorHop(std::int64_t length)
{
    return length / kAverageHop < kMaxFloorBlocks ? kAverageHop : std::max<std::int64_t>(1, length / kMaxFloorBlocks);
}

void CNoiseAnalysisTask::OnFinished()
{
    if (m_pOwner && HasProfile()) m_pOwner->TakeNoiseProfile(m_profile, m_bAutomatic);
}

bool CNoiseAnalysisTask::ApplyProfile(IUnknown* transform)
{
    if (!transform || !HasProfile()) return false;
    CComPtr<INoiseProfile> target;
    if (FAILED(transform->QueryInterface(IID_INoiseProfile, target.AsVoidOut())) || !target) return false;
    CFloatBlock block;
    if (!block.SetSize(kBins)) return false;
    std::memcpy(block.Data(), m_profile.data(), sizeof(float) * kBins);
    return SUCCEEDED(target->SetNoiseProfile(block.Get()));
}

bool CNoiseAnalysisTask::Process()
{
    m_bHasProfile = false;
    m_nBlocks = 0;
    m_nHop = 0;
    LONG rate = 0;
    SHORT channels = 0;
    std::int64_t length = 0;
    if (!GetSourceFormat(m_pSource, rate, channels, length)) return false;
    const int c = channels;
    const std::int64_t start = m_section.m_nStart;
    const std::int64_t end = m_section.m_nEnd;
    // Nothing to analyse: no profile, the owner keeps the one it has.
    if (start < 0 || end <= start || start >= length) return false;
    int selected = 0;
    for (int ch = 0; ch < c; ++ch) selected += IsSelected(m_dwChannelMask, ch) ? 1 : 0;
    if (selected == 0) return false;
    // Each lane is a weighted mix of the channels that is analysed on its
    // own. The average spectrum takes one lane, the mean of the selected
    // channels. The noise floor takes one lane per channel (every channel,
    // whatever the mask): the noise reduction applies the profile to each
    // channel, whose own noise lies 3 dB under that of a stereo sum
    // (independent noise) or 6 dB under it (the same noise in both).
    const int lanes = m_bAutomatic ? c : 1;
    std::vector<float> weight(static_cast<std::size_t>(lanes) * static_cast<std::size_t>(c), 0.0f);
    for (int ch = 0; ch < c; ++ch) {
        if (m_bAutomatic)
            weight[static_cast<std::size_t>(ch) * static_cast<std::size_t>(c) + static_cast<std::size_t>(ch)] = 1.0f;
        else if (IsSelected(m_dwChannelMask, ch))
            weight[static_cast<std::size_t>(ch)] = 1.0f / static_cast<float>(selected);
    }

    CBlockSpectrum fft;
    if (!fft.IsOk()) return false;
    CReader reader;
    if (!reader.Open(m_pSource)) return false;

    const std::int64_t hop = m_bAutomatic ? FloorHop(end - start) : kAverageHop;
    m_nHop = hop;
    std::vector<float> mixes(static_cast<std::size_t>(lanes) * N, 0.0f);
    std::vector<float> magnitudes(kBins, 0.0f);
    CFloatBlock raw;
    // Reads `frames` frames from the reader's position, mixed into each
    // lane's buffer from frame `at` on; frames past the document's end are
    // silence.
    auto readLanes = [&](std::int64_t at, std::int64_t frames) {
        std::int64_t got = 0;
        while (got < frames) {
            const std::int64_t n = reader.Read(raw, frames - got, c);
            if (n < 0) return false;
            if (n == 0) break;
            const float* b = raw.Data();
            for (int l = 0; l < lanes; ++l) {
                const float* w = &weight[static_cast<std::size_t>(l) * static_cast<std::size_t>(c)];
                float* to = &mixes[static_cast<std::size_t>(l) * N + static_cast<std::size_t>(at + got)];
                for (std::int64_t i = 0; i < n; ++i) {
                    float sum = 0.0f;
                    for (int ch = 0; ch < c; ++ch) sum += b[i * c + ch] * w[ch];
                    to[i] = sum;
                }
            }
            got += n;
        }
        for (int l = 0; l < lanes; ++l)
            std::fill(mixes.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(l) * N + static_cast<std::size_t>(at + got)),
                      mixes.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(l) * N + static_cast<std::size_t>(at + frames)), 0.0f);
        return true;
    };

    std::vector<double> sums;
    std::vector<std::uint32_t> histogram;
    const std::size_t laneCells = static_cast<std::size_t>(kBins) * kHistogramBins;
    if (m_bAutomatic)
        histogram.assign(static_cast<std::size_t>(lanes) * laneCells, 0u);
    else
        sums.assign(kBins, 0.0);
    const double floorScale = 1.0 / (std::sqrt(1024.0) * 0.54);
    const float f = static_cast<float>(floorScale);

    std::int64_t blocks = 0;
    for (std::int64_t position = start; position < end; position += hop) {
        if (IsAbortRequested()) return false;
        // Overlapping blocks share their frames: only the new ones are read.
        if (blocks == 0 || hop >= N) {
            if (!reader.Seek(position) || !readLanes(0, N)) return false;
        } else {
            for (int l = 0; l < lanes; ++l) {
                float* mix = &mixes[static_cast<std::size_t>(l) * N];
                std::memmove(mix, mix + hop, sizeof(float) * static_cast<std::size_t>(N - hop));
            }
            if (!readLanes(N - hop, hop)) return false;
        }
        for (int l = 0; l < lanes; ++l) {
            fft.Magnitudes(&mixes[static_cast<std::size_t>(l) * N], magnitudes.data());
            if (m_bAutomatic) {
                std::uint32_t* laneHistogram = &histogram[static_cast<std::size_t>(l) * laneCells];
                for (int k = 0; k < kBins; ++k) {
                    const float v = magnitudes[static_cast<std::size_t>(k)] * f;
                    const float level = v > kFloorMinimum ? 20.0f * std::log10(v) + 100.0f : 0.0f;
                    const int b = std::clamp(static_cast<int>(level), 0, kHistogramBins - 1);
                    ++laneHistogram[static_cast<std::size_t>(k) * kHistogramBins + static_cast<std::size_t>(b)];
                }
            } else {
                for (int k = 0; k < kBins; ++k) sums[static_cast<std::size_t>(k)] += magnitudes[static_cast<std::size_t>(k)];
            }
        }
        ++blocks;
        SetProgress(static_cast<float>(static_cast<double>(position + hop - start) / static_cast<double>(end - start)));
    }
    reader.Close();
    m_nBlocks = blocks;
    if (blocks == 0) return false;

    m_profile.assign(kBins, 0.0f);
    const double count = static_cast<double>(blocks);
    if (!m_bAutomatic) {
        for (int k = 0; k < kBins; ++k) m_profile[static_cast<std::size_t>(k)] = static_cast<float>(sums[static_cast<std::size_t>(k)] / count);
        m_bHasProfile = true;
        return true;
    }
    // Each channel's floor; the profile is their power mean (for one
    // channel, its floor).
    std::vector<double> power(kBins, 0.0), means(kBins), floors(kBins);
    std::vector<bool> steady(kBins, false);
    for (int l = 0; l < lanes; ++l) {
        for (int k = 0; k < kBins; ++k) {
            if (IsAbortRequested()) return false;
            const std::uint32_t* h = &histogram[static_cast<std::size_t>(l) * laneCells + static_cast<std::size_t>(k) * kHistogramBins];
            double mean = 0.0;
            for (int b = 0; b < kHistogramBins; ++b) mean += b * static_cast<double>(h[b]);
            mean /= count;
            double spread = 0.0;
            for (int b = 0; b < kHistogramBins; ++b) spread += (b - mean) * (b - mean) * static_cast<double>(h[b]);
            spread = std::sqrt(spread / count);
            means[static_cast<std::size_t>(k)] = mean;
            floors[static_cast<std::size_t>(k)] = (mean + kFloorLift) - 3.0 * spread;
            steady[static_cast<std::size_t>(k)] = spread < kSteadySpreadDb;
        }
        SteadyPartialsTakeTheirNeighboursFloor(means, steady, floors);
        for (int k = 0; k < kBins; ++k) power[static_cast<std::size_t>(k)] += std::pow(10.0, (floors[static_cast<std::size_t>(k)] - 100.0) * 0.1);
    }
    for (int k = 0; k < kBins; ++k)
        m_profile[static_cast<std::size_t>(k)] = static_cast<float>(std::sqrt(power[static_cast<std::size_t>(k)] / lanes) / floorScale);
    m_bHasProfile = true;
    return true;
}
