#pragma once
// CAnalysisTask: one analysis of a range of a document's audio, computed on
// the task's worker thread: kind 2 the spectrum (average scaled magnitude of
// each bin per channel, linear), kind 0 the spectrogram (per channel an
// 8-bit image, time across, linear frequency up), kind 1 the wavelet
// transform (per channel an 8-bit image, time across, logarithmic frequency
// up, from Hamming-windowed complex wavelets of `Coherence` cycles). The
// settings are read from the profile when the run starts and guarded (see
// AnalysisSettings.h); settings that cannot be used, a failed read or an
// allocation failure end the run with a message and no result.
//
// Frames that reach before the document's start or past its end read zeros
// there. The abort flag is read once per frame (spectrum), per column
// (spectrogram, wavelet) and per wavelet while the tables are built; an
// aborted run gives no result.
//
// OnFinished (user-interface thread) hands a complete result, or the
// failure, to the presenter the owner gave: the editing view opens the
// result window or shows the message. The presenter is not called after an
// abort.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appcore/BaseTask.h"
#include "appcore/Section.h"
#include "com/unknown.h"
#include "effectsanalysis/AnalysisSettings.h"
#include "effectsanalysis/ColorMap.h"
#include "engine/audio_stream.h"

class CAnalysisTask : public CBaseTask {
public:
    using Presenter = std::function<void(CAnalysisTask&)>;

    // `audio` must answer IAudioSource (one reference held). kind: 0, 1 or 2.
    CAnalysisTask(IUnknown* audio, CSection range, int kind, Presenter presenter = {});
    ~CAnalysisTask() override;

    float GetProgress() const override;
    // "Generating spectrogram", "Generating wavelet transform", "Computing
    // spectrum"; empty for another kind.
    std::string GetDescription() const override;
    void OnFinished() override;

    // --- Results, read on the user-interface thread once the run ended ---
    int GetKind() const { return m_nKind; }
    const CSection& GetRange() const { return m_range; }
    // True when the run went through (not aborted, no failure).
    bool HasResult() const { return m_bComplete; }
    // The message id of a failed run (0: none) and its text.
    UINT GetErrorId() const { return m_nError; }
    std::string GetErrorText() const;
    bool WasAborted() const { return m_bAborted; }
    const CAnalysisSettings& GetSettings() const { return m_settings; }
    int GetSampleRate() const { return m_nSampleRate; }
    int GetChannelCount() const { return m_nChannels; }
    // Kinds 0 and 1: one map per channel; the caller takes them over.
    std::vector<std::unique_ptr<CColorMap>> TakeColorMaps() { return std::move(m_maps); }
    const std::vector<std::unique_ptr<CColorMap>>& GetColorMaps() const { return m_maps; }
    // Kind 2: channels x bins linear magnitudes, channel after channel.
    const std::vector<float>& GetSpectrum() const { return m_spectrum; }
    int GetBins() const { return m_nBins; }
    // Frames the spectrum averaged (kind 2).
    std::int64_t GetFrameCount() const { return m_nFrames; }
    // Start positions of the spectrum's frames for a range and N (what
    // ComputeSpectrum walks): from the start in steps of N/2 while p + N <= end;
    // a range shorter than N gets two frames centred on its middle.
    static std::vector<std::int64_t> SpectrumFramePositions(const CSection& range, int points);

protected:
    int Run() override;

private:
    bool ComputeSpectrum();
    bool ComputeSpectrogram();
    bool ComputeWavelet();
    bool Fail(UINT id);
    // Level byte of a dB level between the amplitude limits.
    std::uint8_t LevelByte(float level) const;

    CComPtr<IAudioSource> m_pSource;
    CSection m_range;
    int m_nKind;
    Presenter m_presenter;
    CAnalysisSettings m_settings;
    int m_nSampleRate = 0;
    int m_nChannels = 0;
    std::int64_t m_nLength = 0;
    std::vector<std::unique_ptr<CColorMap>> m_maps;
    std::vector<float> m_spectrum;
    int m_nBins = 0;
    std::int64_t m_nFrames = 0;
    bool m_bComplete = false;
    bool m_bAborted = false;
    UINT m_nError = 0;
    std::int64_t m_nErrorValue = 0; // MiB for the wavelet refusal
};
