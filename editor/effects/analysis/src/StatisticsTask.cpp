/*
 * Measures a range of an audio source per channel on a worker thread and appends the results as
 * rows of text. The constructor reads the format and adds the header row, Start refuses a range or
 * source that cannot be measured, and Run reads block by block, merging each block's measures into
 * m_channels. AppendRows then formats these totals, one row per measure with one cell per channel
 * in the header's order. The worker and GetProgress share m_nPosition, and the rows belong to the
 * caller and must outlive the task.
 */
#include "effectsanalysis/StatisticsTask.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "FrameReader.h"
#include "StatisticsBlock.h"
#include "appcore/TimeString.h"
#include "com/com.h"
#include "effectsanalysis/AnalysisStrings.h"
#include "resources/string_table.h"

namespace {

// Levels at or below this are shown as -144 dB.
constexpr float kFloor = 6.30957344e-08f; // 10^-7.2
constexpr double kFloorDb = -144.0;

std::string Format(const char* format, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// Full scale 1.0 gives 0 dB and 0.5 about -6.02; the floor also keeps zero away from log10.
double Decibels(double value)
{
    return value > static_cast<double>(kFloor) ? 20.0 * std::log10(value) : kFloorDb;
}

std::vector<std::string> ChannelNames(int channels)
{
    std::vector<std::string> names;
    switch (channels) {
    case 1: names.push_back(LoadResString(AnalysisStr::FrontCenter)); break;
    // These layouts take their names from consecutive string ids starting at FrontLeft, so the
    // order of those ids matters. Other counts get names numbered from 1.
    case 2:
    case 6:
    case 8:
        for (int i = 0; i < channels; ++i)
            names.push_back(LoadResString(AnalysisStr::FrontLeft + static_cast<UINT>(i)));
        break;
    default: {
        const std::string format = LoadResString(AnalysisStr::ChannelName);
        for (int i = 0; i < channels; ++i) {
            char buf[64];
            std::snprintf(buf, sizeof buf, format.c_str(), i + 1);
            names.push_back(buf);
        }
        break;
    }
    }
    return names;
}

} // namespace

CStatisticsTask::CStatisticsTask(IUnknown* audio, CStatisticsRows* rows, CSection range)
    : m_pRows(rows), m_range(range)
{
    m_nPosition = range.m_nStart;
    if (audio)
        m_pSource = CComPtr<IUnknown>(audio).As<IAudioSource>();
    // Zero channels marks an unusable source: the header then has only its first cell and Start
    // refuses to run.
    if (!m_pSource || FAILED(m_pSource->GetFormat(&m_nSampleRate, &m_nChannels)) || m_nChannels < 0)
        m_nChannels = 0;
    if (m_pRows) {
        std::vector<std::string> header{LoadResString(AnalysisStr::Value)};
        for (std::string& name : ChannelNames(m_nChannels))
            header.push_back(std::move(name));
        m_pRows->push_back(std::move(header));
    }
}

// Called here because the members Run works on would already be gone by the time the base
// destructor runs.
CStatisticsTask::~CStatisticsTask() { StopWorker(); }

bool CStatisticsTask::Start()
{
    // The length check also guards AppendRows, which divides by it.
    if (!m_pRows || !m_pSource || m_nChannels <= 0 || m_range.GetLength() <= 0 || m_range.m_nStart < 0)
        return false;
    return CBaseTask::Start();
}

float CStatisticsTask::GetProgress() const
{
    const std::int64_t n = m_range.GetLength();
    if (n <= 0)
        return 0.0f;
    // For the range 1000 to 3000, position 1500 gives 500 / 2000 = 0.25.
    return static_cast<float>(static_cast<double>(m_nPosition.load() - m_range.m_nStart) / static_cast<double>(n));
}

std::string CStatisticsTask::GetDescription() const { return LoadResString(AnalysisStr::Gathering); }

int CStatisticsTask::Run()
{
    // Remembered because only a successful CoInitialize may be balanced by CoUninitialize.
    const bool com = SUCCEEDED(CoInitialize());
    LONGLONG length = 0;
    CFrameReader reader;
    if (FAILED(m_pSource->GetLength(&length)) || !reader.Open(m_pSource, m_nChannels, length)) {
        if (com)
            CoUninitialize();
        return 0;
    }
    const size_t channels = static_cast<size_t>(m_nChannels);
    m_channels.assign(channels, Channel{});
    // Gives the positions a value inside the range even if no sample ever sets an extreme.
    for (Channel& ch : m_channels)
        ch.minimumPosition = ch.maximumPosition = m_range.m_nStart;
    std::vector<float> block(static_cast<size_t>(kBlockFrames) * channels);
    // A mono block is already contiguous and is measured in place, so it needs no column.
    std::vector<float> column(channels > 1 ? static_cast<size_t>(kBlockFrames) : 0);
    std::int64_t position = m_range.m_nStart;
    // Only frames inside the source exist; the rest of the range reads nothing.
    const std::int64_t end = std::min<std::int64_t>(m_range.m_nEnd, length);
    while (!IsAbortRequested() && position < end) {
        // Only the frames the source hands out are measured.
        const std::int64_t got = reader.ReadAvailable(position, std::min(kBlockFrames, end - position), block.data());
        // The end of the source and a failed read both stop the loop; the rows are still written
        // from what was measured so far.
        if (got <= 0)
            break;
        const int frames = static_cast<int>(got);
        for (size_t c = 0; c < channels; ++c) {
            // One channel's samples side by side, then measured in registers.
            const float* samples = block.data();
            if (channels > 1) {
                for (int i = 0; i < frames; ++i)
                    column[static_cast<size_t>(i)] = block[static_cast<size_t>(i) * channels + c];
                samples = column.data();
            }
            const StatisticsBlock b = MeasureBlock(samples, static_cast<size_t>(frames));
            Channel& ch = m_channels[c];
            ch.sum += b.sum;
            ch.sumSquares += b.sumSquares;
            // Strictly greater, so a later block with an equal peak keeps the earlier position,
            // and FindFirst runs only for a new extreme.
            if (b.maximum > ch.maximum) {
                ch.maximum = b.maximum;
                ch.maximumPosition = position + static_cast<std::int64_t>(FindFirst(samples, static_cast<size_t>(frames), b.maximum));
            }
            if (b.minimum < ch.minimum) {
                ch.minimum = b.minimum;
                ch.minimumPosition = position + static_cast<std::int64_t>(FindFirst(samples, static_cast<size_t>(frames), b.minimum));
            }
            // The first sample of the block against the last one before it.
            const std::int32_t firstSign = b.firstPositive ? 1 : -1;
            // A block ending positive leaves 1; if the next one starts negative, firstSign is -1
            // and the test holds, which counts the crossing between them.
            if (ch.previousSign == -firstSign)
                ++ch.crossings;
            ch.crossings += static_cast<std::int32_t>(b.crossings);
            ch.previousSign = b.lastPositive ? 1 : -1;
        }
        position += frames;
        m_nPosition = position;
    }
    AppendRows();
    // Closed explicitly so that the reader lets go of the source before CoUninitialize, not in its
    // destructor afterwards.
    reader.Close();
    if (com)
        CoUninitialize();
    return 0;
}

void CStatisticsTask::AppendRows()
{
    // The means use the length of the whole range, so frames that were not read weigh in as zeros.
    const double n = static_cast<double>(m_range.GetLength());
    CTimeString time;
    time.SetParameters(CTimeString::ModeHmsMs, m_nSampleRate, 1, 1);
    // Adding a row may move the earlier ones, so the returned pointer is used only until the next
    // call.
    auto row = [this](UINT label) {
        m_pRows->push_back({LoadResString(label)});
        return &m_pRows->back();
    };
    std::vector<std::string>* r = row(AnalysisStr::RmsPower);
    for (const Channel& ch : m_channels)
        r->push_back(Format("%.2f dB", Decibels(std::sqrt(ch.sumSquares / n))));
    r = row(AnalysisStr::MaximumPeak);
    // The sign is dropped: a highest sample of -0.25 shows as -12.04 dB.
    for (const Channel& ch : m_channels)
        r->push_back(Format("%.2f dB", Decibels(std::fabs(ch.maximum))));
    r = row(AnalysisStr::MinimumPeak);
    for (const Channel& ch : m_channels)
        r->push_back(Format("%.2f dB", Decibels(std::fabs(ch.minimum))));
    r = row(AnalysisStr::MaximumPosition);
    for (const Channel& ch : m_channels) {
        // Positions count from the start of the source, not of the range.
        time.Format(ch.maximumPosition);
        r->push_back(time.GetText());
    }
    r = row(AnalysisStr::MinimumPosition);
    for (const Channel& ch : m_channels) {
        time.Format(ch.minimumPosition);
        r->push_back(time.GetText());
    }
    r = row(AnalysisStr::DcOffset);
    // The mean as a percentage of full scale: 0.005 shows as 0.500 %.
    for (const Channel& ch : m_channels)
        r->push_back(Format("%.3f %%", ch.sum / n * 100.0));
    r = row(AnalysisStr::ZeroCrossings);
    for (const Channel& ch : m_channels)
        r->push_back(std::to_string(ch.crossings));
    r = row(AnalysisStr::CrossingRate);
    // Crossings per second in both directions, so a 440 Hz sine shows about 880 Hz.
    for (const Channel& ch : m_channels)
        r->push_back(Format("%.2f Hz", static_cast<double>(m_nSampleRate) * ch.crossings / n));
}
