#pragma once
// CStatisticsTask: measures a range of a document's audio on the task's
// worker thread and appends the rows of the statistics table to the
// caller's list: RMS power, maximum and minimum peak with their positions,
// DC offset, zero crossings and their rate, one column per channel.
//
// The first row is the header: "Value" and the channel names (1, 2, 6 and
// 8 channels have their speaker names; any other count gets "Channel n").
// State is kept per channel for any channel count. Only the frames each
// Read returned are measured; the quotients use the range's length n. An
// empty range (n = 0) is refused by Start. An aborted run still appends the
// rows of what it read (the caller shows no table then).
//
// The list belongs to the caller; the user-interface thread reads it only
// after the run has ended.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "appcore/BaseTask.h"
#include "appcore/Section.h"
#include "com/unknown.h"
#include "engine/audio_stream.h"

using CStatisticsRows = std::vector<std::vector<std::string>>;

class CStatisticsTask : public CBaseTask {
public:
    // Frames per read.
    static constexpr std::int64_t kBlockFrames = 65536;

    // `audio` must answer IAudioSource. Appends the header row at once.
    CStatisticsTask(IUnknown* audio, CStatisticsRows* rows, CSection range);
    ~CStatisticsTask() override;

    // False for an empty range or a source without format.
    bool Start() override;
    float GetProgress() const override;
    // "Gathering Statistics".
    std::string GetDescription() const override;

protected:
    int Run() override;

private:
    struct Channel {
        double sum = 0.0, sumSquares = 0.0;
        double maximum = -1.0, minimum = 1.0;
        std::int32_t crossings = 0;
        std::int32_t previousSign = 0;
        std::int64_t minimumPosition = 0, maximumPosition = 0;
    };
    void AppendRows();

    CStatisticsRows* m_pRows;
    std::atomic<std::int64_t> m_nPosition{0};
    CSection m_range;
    CComPtr<IAudioSource> m_pSource;
    SHORT m_nChannels = 0;
    LONG m_nSampleRate = 0;
    std::vector<Channel> m_channels;
};
