#pragma once
// Shared set-up of the analysis tests: an in-memory source whose samples are
// a plain vector (reads can be cut short or trigger a callback), signal
// generators and a runner that completes a task as the document does.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "appcore/BaseTask.h"
#include "com/unknown.h"
#include "engine/audio_stream.h"

class CColorMap;

namespace analysistest {

using Samples = std::vector<float>;

class CMemorySource final : public CComObject<CMemorySource, IAudioSource> {
public:
    CMemorySource(Samples samples, int channels, int rate)
        : m_samples(std::move(samples)), m_nChannels(channels), m_nRate(rate)
    {
    }
    HRESULT Read(AUDIOREADER reader, SAFEARRAY* block) override;
    HRESULT Seek(AUDIOREADER reader, LONGLONG frame) override;
    HRESULT GetFormat(LONG* rate, SHORT* channels) override
    {
        *rate = m_nRate;
        *channels = static_cast<SHORT>(m_nChannels);
        return S_OK;
    }
    HRESULT GetLength(LONGLONG* frames) override
    {
        *frames = static_cast<LONGLONG>(m_samples.size() / static_cast<size_t>(m_nChannels));
        return S_OK;
    }
    HRESULT OpenReader(AUDIOREADER* reader) override;
    HRESULT CloseReader(AUDIOREADER reader) override;

    // At most this many frames per Read (0: as many as asked).
    int maxFramesPerRead = 0;
    bool failReads = false;
    // Reads end at this frame although the length says more (-1: never).
    LONGLONG endsAt = -1;
    std::function<void()> onRead;
    int openReaders() const { return static_cast<int>(m_readers.size()); }

private:
    Samples m_samples;
    int m_nChannels, m_nRate;
    std::map<AUDIOREADER, LONGLONG> m_readers;
    AUDIOREADER m_nNext = 1;
};

// Interleaved channels, each f(channel, frame).
Samples Make(int frames, int channels, const std::function<float(int, int)>& f);
// A cosine of `amplitude` at `bin` (may be fractional) of an N-point frame.
inline float Tone(double amplitude, double bin, int points, long frame)
{
    return static_cast<float>(amplitude * std::cos(2.0 * M_PI * bin * static_cast<double>(frame) / points));
}

// The row of the brightest pixel of a map's column.
int BrightestRow(const CColorMap& map, int column);

// Starts the task and waits for its worker; then its post-step, as the
// document runs it.
void RunAndFinish(CBaseTask& task);

class AnalysisTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Profile values of the analysis section.
    static void SetProfile(const char* section, std::map<const char*, int> values);
};

} // namespace analysistest
