/*
 * Runs one audio analysis on a worker thread and leaves either pictures, one CColorMap per
 * channel, or an averaged spectrum for a presenter to show. Run reads the source format, loads and
 * checks the settings, then hands over to one of three Compute methods, which read blocks through
 * CFrameReader and stop between steps when an abort is requested. Failures are recorded as a
 * string id through Fail, and Run drops partial results unless the whole computation succeeded.
 * OnFinished then decides from the flags Run left behind whether the presenter is called.
 */
#include "effectsanalysis/AnalysisTask.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "FrameReader.h"
#include "com/com.h"
#include "dsp/dsp.h"
#include "effectsanalysis/AnalysisStrings.h"
#include "effectsanalysis/FftFrame.h"
#include "resources/string_table.h"

namespace {

// The product of range length and column number is formed in 128 bits, so it cannot overflow
// before the division in ColumnCentre.
__extension__ using i128 = __int128;

// Holds CoInitialize for the worker's run.
struct CComScope {
    CComScope() : ok(SUCCEEDED(CoInitialize())) {}
    // A successful CoInitialize, including S_FALSE on a thread that already has COM, must be
    // balanced by one CoUninitialize, while a failed one must not be.
    ~CComScope()
    {
        if (ok)
            CoUninitialize();
    }
    bool ok;
};

// Column positions divide by width - 1 (at least 2 columns).
std::int64_t ColumnCentre(const CSection& range, int col, int width)
{
    // Multiplying before dividing keeps the rounding error below one frame per column. For a range
    // of 0 to 1000 and 5 columns the centres are 0, 250, 500, 750 and 1000, so the last column
    // sits on m_nEnd itself.
    const i128 span = static_cast<i128>(range.m_nEnd - range.m_nStart) * col;
    return range.m_nStart + static_cast<std::int64_t>(span / (width - 1));
}

} // namespace

// A null audio pointer is accepted here and leaves m_pSource empty, which Run later reports as a
// read failure.
CAnalysisTask::CAnalysisTask(IUnknown* audio, CSection range, int kind, Presenter presenter)
    : m_range(range), m_nKind(kind), m_presenter(std::move(presenter))
{
    if (audio)
        m_pSource = CComPtr<IUnknown>(audio).As<IAudioSource>();
}

// The worker has to stop here rather than in the base destructor, because the members that Run
// uses are destroyed before the base destructor starts.
CAnalysisTask::~CAnalysisTask() { StopWorker(); }

float CAnalysisTask::GetProgress() const { return CBaseTask::GetProgress(); }

std::string CAnalysisTask::GetDescription() const
{
    switch (m_nKind) {
    case kAnalysisSpectrogram: return LoadResString(AnalysisStr::Spectrogram);
    case kAnalysisWavelet: return LoadResString(AnalysisStr::Wavelet);
    case kAnalysisSpectrum: return LoadResString(AnalysisStr::Spectrum);
    default: return {};
    }
}

std::string CAnalysisTask::GetErrorText() const
{
    if (m_nError == 0)
        return {};
    std::string text = LoadResString(m_nError);
    // This message is itself the printf format and takes m_nErrorValue as its one long long
    // argument, so a translated string must keep a matching placeholder. Output past 511
    // characters is cut off.
    if (m_nError == AnalysisStr::WaveletTooLarge) {
        char buf[512];
        std::snprintf(buf, sizeof buf, text.c_str(), static_cast<long long>(m_nErrorValue));
        text = buf;
    }
    return text;
}

// Calls the presenter for a complete result or for a recorded error, so the presenter has to tell
// the two apart. An aborted run ends silently.
void CAnalysisTask::OnFinished()
{
    // m_bAborted holds what Run saw at its end; the second test also catches an abort requested
    // after that.
    if (m_bAborted || IsAbortRequested())
        return;
    if (m_presenter && (m_bComplete || m_nError != 0))
        m_presenter(*this);
}

// Returns false so that the Compute methods can record the error and leave in one statement.
bool CAnalysisTask::Fail(UINT id)
{
    m_nError = id;
    return false;
}

// Returns 0 on every path; the outcome is carried by m_bComplete, m_bAborted and m_nError. These
// and the results are reset first, so a second run cannot show leftovers of an earlier one.
int CAnalysisTask::Run()
{
    CComScope com;
    m_bComplete = false;
    m_bAborted = false;
    m_nError = 0;
    m_maps.clear();
    m_spectrum.clear();
    LONG rate = 0;
    SHORT channels = 0;
    LONGLONG length = 0;
    if (!m_pSource || FAILED(m_pSource->GetFormat(&rate, &channels)) || FAILED(m_pSource->GetLength(&length)) ||
        rate <= 0 || channels <= 0 || length < 0) {
        Fail(AnalysisStr::ReadFailed);
        return 0;
    }
    m_nSampleRate = rate;
    m_nChannels = channels;
    m_nLength = length;
    // The settings depend on the sample rate, so they can only be loaded once the source has
    // reported its format.
    m_settings = LoadAnalysisSettings(m_nKind, rate);
    if (UINT why = SanitizeAnalysisSettings(m_settings, rate)) {
        // The estimate is in bytes, and shifting by 20 turns it into the whole mebibytes shown in
        // the message: 3145728 becomes 3.
        if (why == AnalysisStr::WaveletTooLarge)
            m_nErrorValue = EstimateWaveletTapBytes(rate, m_settings.minFrequency, m_settings.maxFrequency,
                                                    m_settings.height, m_settings.coherence) >>
                            20;
        Fail(why);
        return 0;
    }
    bool ok = false;
    try {
        switch (m_nKind) {
        case kAnalysisSpectrogram: ok = ComputeSpectrogram(); break;
        case kAnalysisWavelet: ok = ComputeWavelet(); break;
        case kAnalysisSpectrum: ok = ComputeSpectrum(); break;
        // An unknown kind sets no error id, so the run ends incomplete and OnFinished does not
        // call the presenter.
        default: ok = false; break;
        }
    } catch (const std::bad_alloc&) {
        // Partial results are released before the error is recorded, which gives memory back right
        // after an allocation failed.
        m_maps.clear();
        m_spectrum.clear();
        Fail(AnalysisStr::NoMemory);
        ok = false;
    }
    // Read once more after the computation, so an abort that arrives during the last step still
    // discards a finished result.
    m_bAborted = IsAbortRequested();
    m_bComplete = ok && !m_bAborted;
    if (!m_bComplete) {
        m_maps.clear();
        m_spectrum.clear();
    }
    return 0;
}

// Maps a level in decibels linearly to a palette index, clamping outside the amplitude limits.
// With limits of -120 and 0, a level of -60 gives 0.5 and, after truncation, 127. The two limits
// must differ, since their difference is the divisor.
std::uint8_t CAnalysisTask::LevelByte(float level) const
{
    const float lo = static_cast<float>(m_settings.minAmplitude);
    const float hi = static_cast<float>(m_settings.maxAmplitude);
    const float t = std::clamp((level - lo) / (hi - lo), 0.0f, 1.0f);
    return static_cast<std::uint8_t>(255.0f * t);
}

// Returns the start frames of the blocks to average, each half a block after the one before. A
// range of 0 to 10000 with 4096 points gives 0, 2048 and 4096; 6144 is left out because its block
// would end at 10240.
std::vector<std::int64_t> CAnalysisTask::SpectrumFramePositions(const CSection& range, int points)
{
    std::vector<std::int64_t> positions;
    const std::int64_t n = points;
    if (range.GetLength() >= n) {
        for (std::int64_t p = range.m_nStart; p + n <= range.m_nEnd; p += n / 2)
            positions.push_back(p);
    } else {
        // A range shorter than one block gets one block centred on it and a second one half a
        // block later. For 0 to 1000 and 4096 points these start at -1548 and 500, so a start may
        // be negative.
        const std::int64_t first = (range.m_nStart + range.m_nEnd - n) / 2;
        positions.push_back(first);
        positions.push_back(first + n / 2);
    }
    return positions;
}

// Averages the magnitudes of overlapping blocks for each channel. The mean is taken over the
// values from Analyse as they are, without converting them to decibels first.
bool CAnalysisTask::ComputeSpectrum()
{
    CFftFrame frame;
    if (frame.Create(m_settings.fftSize) != DSP_OK)
        return Fail(AnalysisStr::NoMemory);
    const int n = frame.Points(), bins = frame.Bins(), channels = m_nChannels;
    m_nBins = bins;
    // Channels lie one after another here, bin k of channel c at c * bins + k, whereas block holds
    // interleaved frames.
    std::vector<float> result(static_cast<size_t>(channels) * static_cast<size_t>(bins), 0.0f);
    std::vector<float> block(static_cast<size_t>(n) * static_cast<size_t>(channels));
    std::vector<float> mags(static_cast<size_t>(bins));
    const std::vector<std::int64_t> positions = SpectrumFramePositions(m_range, n);
    CFrameReader reader;
    if (!reader.Open(m_pSource, channels, m_nLength))
        return Fail(AnalysisStr::ReadFailed);
    // Counted in floats, not frames: 4096 points in stereo give 2048 * 2 = 4096.
    const size_t half = static_cast<size_t>(n / 2) * static_cast<size_t>(channels);
    std::int64_t previous = 0;
    for (size_t f = 0; f < positions.size(); ++f) {
        if (IsAbortRequested())
            return false;
        const std::int64_t p = positions[f];
        bool read;
        // The f > 0 test matters because block holds no audio before the first read, even if the
        // first position happens to equal n / 2.
        if (f > 0 && p == previous + n / 2) {
            // Frames overlap by half: keep the second half, read only the new one.
            std::copy(block.begin() + static_cast<std::ptrdiff_t>(half), block.end(), block.begin());
            read = reader.ReadFrames(p + n / 2, n / 2, block.data() + half);
        } else {
            read = reader.ReadFrames(p, n, block.data());
        }
        if (!read)
            return Fail(AnalysisStr::ReadFailed);
        previous = p;
        for (int c = 0; c < channels; ++c) {
            frame.Analyse(block.data(), channels, c, mags.data());
            float* out = result.data() + static_cast<size_t>(c) * static_cast<size_t>(bins);
            for (int k = 0; k < bins; ++k)
                out[k] += mags[static_cast<size_t>(k)];
        }
        SetProgress(static_cast<float>(f + 1) / static_cast<float>(positions.size()));
    }
    const float count = static_cast<float>(positions.size());
    for (float& v : result)
        v /= count;
    m_nFrames = static_cast<std::int64_t>(positions.size());
    m_spectrum = std::move(result);
    return true;
}

// Builds one picture per channel with a column per time position and a row per FFT bin. Row 0 is
// the lowest bin, which suits the bottom-up bitmap that CColorMap::Create sets up.
bool CAnalysisTask::ComputeSpectrogram()
{
    CFftFrame frame;
    if (frame.Create(m_settings.fftSize) != DSP_OK)
        return Fail(AnalysisStr::NoMemory);
    const int n = frame.Points(), bins = frame.Bins(), channels = m_nChannels;
    const std::int64_t rate = m_nSampleRate;
    // Converts frequencies to bins, with bins standing for half the sample rate. At 48000 Hz and
    // 2048 bins, 1000 Hz gives 85 and 24000 Hz gives 2048. The 64-bit product avoids overflow with
    // large transforms.
    const int low = static_cast<int>(std::int64_t{m_settings.minFrequency} * 2 * bins / rate);
    const int high = static_cast<int>(std::int64_t{m_settings.maxFrequency} * 2 * bins / rate);
    const int rows = high - low, width = m_settings.width;
    // Two limits that fall into the same bin leave no rows. high may equal bins because it is
    // exclusive: the last bin read is high - 1.
    if (rows <= 0 || low < 0 || high > bins)
        return Fail(AnalysisStr::NoBins);
    // Rows are spaced by GetRowBytes rather than by width, the same spacing CColorMap::GetPixel
    // uses to find a pixel.
    const size_t stride = static_cast<size_t>(CColorMap::GetRowBytes(width));
    std::vector<std::vector<BYTE>> images(static_cast<size_t>(channels),
                                          std::vector<BYTE>(stride * static_cast<size_t>(rows), 0));
    std::vector<float> block(static_cast<size_t>(n) * static_cast<size_t>(channels));
    std::vector<float> mags(static_cast<size_t>(bins));
    CFrameReader reader;
    if (!reader.Open(m_pSource, channels, m_nLength))
        return Fail(AnalysisStr::ReadFailed);
    const float floorDb = static_cast<float>(m_settings.minAmplitude);
    // The floor as a linear magnitude, -120 dB being 0.000001. Comparing against it skips the
    // logarithm for quiet bins and keeps log10 away from zero.
    const double threshold = std::pow(10.0, static_cast<double>(floorDb) / 20.0);
    for (int col = 0; col < width; ++col) {
        if (IsAbortRequested())
            return false;
        // The block is centred on the column, so the first and last columns also take in audio
        // from outside the range.
        const std::int64_t centre = ColumnCentre(m_range, col, width);
        if (!reader.ReadFrames(centre - n / 2, n, block.data()))
            return Fail(AnalysisStr::ReadFailed);
        for (int c = 0; c < channels; ++c) {
            frame.Analyse(block.data(), channels, c, mags.data());
            BYTE* image = images[static_cast<size_t>(c)].data();
            for (int r = 0; r < rows; ++r) {
                // CFftFrame::LevelDb with its threshold computed once.
                const float m = mags[static_cast<size_t>(low + r)];
                const float level = static_cast<double>(m) > threshold
                                        ? static_cast<float>(20.0 * std::log10(static_cast<double>(m)))
                                        : floorDb;
                image[static_cast<size_t>(r) * stride + static_cast<size_t>(col)] = LevelByte(level);
            }
        }
        SetProgress(static_cast<float>(col) / static_cast<float>(width));
    }
    // Maps are appended one at a time, so a failure here can leave some in m_maps; Run clears
    // them.
    for (int c = 0; c < channels; ++c) {
        auto map = std::make_unique<CColorMap>();
        if (!map->Create(m_settings.palette, width, rows, images[static_cast<size_t>(c)].data()))
            return Fail(AnalysisStr::NoMemory);
        map->m_nMinFrequency = m_settings.minFrequency;
        map->m_nMaxFrequency = m_settings.maxFrequency;
        map->m_bLogFrequency = false;
        m_maps.push_back(std::move(map));
    }
    return true;
}

// Correlates the audio around each column with one windowed complex wave per row. Frequencies rise
// geometrically from fmin at row 0 while the waves shorten in proportion, so each row spans about
// the same number of periods. Taps are computed once up front and shared by all columns and
// channels.
bool CAnalysisTask::ComputeWavelet()
{
    const int rate = m_nSampleRate, channels = m_nChannels;
    const int height = m_settings.height, width = m_settings.width;
    const int fmin = m_settings.minFrequency, fmax = m_settings.maxFrequency;
    const std::int64_t longest = WaveletLongestFrames(rate, fmin, m_settings.coherence);
    // Keeps the sample count of one block, longest * channels, within a 32-bit int, and makes the
    // narrowing to m below lossless.
    if (longest <= 0 || longest > 0x7fffffff / std::max(1, channels))
        return Fail(AnalysisStr::WaveletTooLarge);
    const int m = static_cast<int>(longest);
    // Length ratio between neighbouring rows. With fmin 20, fmax 20480 and 10 rows it is 0.5, so
    // the rows stand for 20, 40, 80 Hz and so on up to 10240; fmax itself lies one step past the
    // last row.
    const float q = static_cast<float>(std::pow(static_cast<double>(fmin) / fmax, 1.0 / height));

    // The tap tables: row j holds L_j complex taps as two arrays.
    struct Wavelet {
        int length = 0;
        std::vector<float> re, im;
    };
    std::vector<Wavelet> wavelets(static_cast<size_t>(height));
    const double pi = 3.14159265358979323846;
    float factor = 1.0f;
    for (int j = 0; j < height; ++j) {
        if (IsAbortRequested())
            return false;
        Wavelet& w = wavelets[static_cast<size_t>(j)];
        // Truncation can bring a very short row down to zero taps; the drawing loop gives such a
        // row the floor level.
        w.length = static_cast<int>(factor * static_cast<float>(m));
        const double f = fmin / static_cast<double>(factor);
        const int half = w.length / 2;
        w.re.resize(static_cast<size_t>(w.length));
        w.im.resize(static_cast<size_t>(w.length));
        for (int i = 0; i < w.length; ++i) {
            // A Hamming window, which tapers both ends of the wave to reduce leakage from other
            // frequencies.
            const double h = 0.54 - 0.46 * std::cos(2.0 * pi * i / w.length);
            // The phase is zero at the middle tap, so the wave is centred on the column position.
            const double phase = 2.0 * pi * (i - half) * f / rate;
            w.re[static_cast<size_t>(i)] = static_cast<float>(h * std::cos(phase));
            w.im[static_cast<size_t>(i)] = static_cast<float>(h * std::sin(phase));
        }
        factor *= q;
        SetProgress(0.1f * static_cast<float>(j) / static_cast<float>(height));
    }

    const size_t stride = static_cast<size_t>(CColorMap::GetRowBytes(width));
    std::vector<std::vector<BYTE>> images(static_cast<size_t>(channels),
                                          std::vector<BYTE>(stride * static_cast<size_t>(height), 0));
    std::vector<float> block(static_cast<size_t>(m) * static_cast<size_t>(channels));
    std::vector<float> x(static_cast<size_t>(m));
    CFrameReader reader;
    if (!reader.Open(m_pSource, channels, m_nLength))
        return Fail(AnalysisStr::ReadFailed);
    // Squared because it divides a power, re * re + im * im. All rows share this one value, taken
    // from the longest row.
    const double divisor = (m * 0.5) * (m * 0.5);
    const float floorDb = static_cast<float>(m_settings.minAmplitude);
    // The exponent is divided by 10, not by 20 as in the spectrogram, because p is a power: -120
    // dB is 1e-12 here.
    const double threshold = std::pow(10.0, floorDb / 10.0);
    for (int col = 0; col < width; ++col) {
        if (IsAbortRequested())
            return false;
        const std::int64_t centre = ColumnCentre(m_range, col, width);
        if (!reader.ReadFrames(centre - m / 2, m, block.data()))
            return Fail(AnalysisStr::ReadFailed);
        for (int c = 0; c < channels; ++c) {
            // Picks one channel out of the interleaved block, since the dot product runs over
            // consecutive samples.
            for (int i = 0; i < m; ++i)
                x[static_cast<size_t>(i)] = block[static_cast<size_t>(i) * static_cast<size_t>(channels) +
                                                  static_cast<size_t>(c)];
            BYTE* image = images[static_cast<size_t>(c)].data();
            for (int j = 0; j < height; ++j) {
                const Wavelet& w = wavelets[static_cast<size_t>(j)];
                float level = floorDb;
                if (w.length > 0) {
                    // Centres the shorter row inside the long block. With m = 1000 and 500 taps
                    // the offset is 250, so the middle tap 250 meets sample 500, the column
                    // centre.
                    const float* xs = x.data() + (m - w.length) / 2;
                    float re = 0.0f, im = 0.0f;
                    DspDotProduct(xs, w.re.data(), w.length, &re);
                    DspDotProduct(xs, w.im.data(), w.length, &im);
                    const double p = (static_cast<double>(re) * re + static_cast<double>(im) * im) / divisor;
                    if (p > threshold)
                        level = static_cast<float>(10.0 * std::log10(p));
                }
                image[static_cast<size_t>(j) * stride + static_cast<size_t>(col)] = LevelByte(level);
            }
        }
        SetProgress(0.1f + 0.9f * static_cast<float>(col) / static_cast<float>(width));
    }
    // Frees the tap tables, which can be large, before the bitmaps are allocated.
    wavelets.clear();
    for (int c = 0; c < channels; ++c) {
        auto map = std::make_unique<CColorMap>();
        if (!map->Create(m_settings.palette, width, height, images[static_cast<size_t>(c)].data()))
            return Fail(AnalysisStr::NoMemory);
        map->m_nMinFrequency = fmin;
        map->m_nMaxFrequency = fmax;
        // Tells the view to use a logarithmic frequency axis, matching the geometric row spacing.
        map->m_bLogFrequency = true;
        m_maps.push_back(std::move(map));
    }
    return true;
}
