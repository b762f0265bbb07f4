/*
 * Serves samples from memory to the analysis tests and runs their tasks to the end. The source
 * keeps one frame position per open reader: Seek sets it, Read advances it by the frames
 * delivered, and closing forgets it. SetUp clears the three stored sections, so a test starts from
 * defaults until SetProfile writes its own values.
 */
#include "analysis_fixture.h"

#include <algorithm>
#include <cstring>

#include "com/com.h"
#include "effectsanalysis/ColorMap.h"
#include "win32/profile.h"
#include "win32/safearray.h"

namespace analysistest {

HRESULT CMemorySource::OpenReader(AUDIOREADER* reader)
{
    *reader = m_nNext++;
    // Ids count up and are not reused, so a closed reader stays invalid.
    m_readers[*reader] = 0;
    return S_OK;
}

HRESULT CMemorySource::CloseReader(AUDIOREADER reader)
{
    return m_readers.erase(reader) ? S_OK : E_INVALIDARG;
}

HRESULT CMemorySource::Seek(AUDIOREADER reader, LONGLONG frame)
{
    auto it = m_readers.find(reader);
    if (it == m_readers.end() || frame < 0)
        return E_INVALIDARG;
    // A position past the end is accepted; Read then delivers nothing.
    it->second = frame;
    return S_OK;
}

HRESULT CMemorySource::Read(AUDIOREADER reader, SAFEARRAY* block)
{
    auto it = m_readers.find(reader);
    if (it == m_readers.end())
        return E_INVALIDARG;
    // Called before the failure check, so it also sees reads that fail.
    if (onRead)
        onRead();
    if (failReads)
        return E_FAIL;
    LONGLONG length = 0;
    GetLength(&length);
    if (endsAt >= 0)
        length = std::min(length, endsAt);
    const LONGLONG asked = static_cast<LONGLONG>(SafeArrayGetTotalCount(block)) / m_nChannels;
    // With 100 frames, position 98 and 10 asked, 2 are left; past the end the clamp gives 0.
    LONGLONG frames = std::clamp<LONGLONG>(length - it->second, 0, asked);
    if (maxFramesPerRead > 0)
        frames = std::min<LONGLONG>(frames, maxFramesPerRead);
    SAFEARRAYBOUND bound{static_cast<ULONG>(frames * m_nChannels), 0};
    // The block shrinks to what was delivered, which is how the caller learns of a short read.
    SafeArrayRedim(block, &bound);
    if (frames > 0) {
        void* data = nullptr;
        SafeArrayAccessData(block, &data);
        std::memcpy(data, m_samples.data() + it->second * m_nChannels,
                    static_cast<size_t>(frames * m_nChannels) * sizeof(float));
        SafeArrayUnaccessData(block);
    }
    it->second += frames;
    return frames > 0 ? S_OK : S_FALSE;
}

Samples Make(int frames, int channels, const std::function<float(int, int)>& f)
{
    Samples s(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[static_cast<size_t>(i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] = f(c, i);
    return s;
}

int BrightestRow(const CColorMap& map, int column)
{
    int best = 0;
    // Strictly greater, so the lowest of equally bright rows wins.
    for (int y = 1; y < map.GetHeight(); ++y)
        if (map.GetPixel(column, y) > map.GetPixel(column, best))
            best = y;
    return best;
}

void RunAndFinish(CBaseTask& task)
{
    // The post-step runs even if the task did not start.
    if (task.Start())
        task.Wait();
    task.OnFinished();
}

void AnalysisTest::SetUp()
{
    CoInitialize();
    for (const char* section : {"Spectrum", "Spectrogram", "Wavelet Transform"})
        WriteProfileString(section, nullptr, nullptr);
}

void AnalysisTest::SetProfile(const char* section, std::map<const char*, int> values)
{
    for (const auto& [entry, value] : values)
        WriteProfileInt(section, entry, value);
}

} // namespace analysistest
