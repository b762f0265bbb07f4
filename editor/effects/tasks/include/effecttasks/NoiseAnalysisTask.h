#pragma once
// Measures a noise profile: 1025 magnitudes, one per bin of a 2048-point FFT
// (bin k is the frequency k x rate / 2048), on the scale of a forward FFT
// scaled by 1/sqrt(2048) of Hamming-windowed blocks. The engine's noise
// reduction takes it through INoiseProfile::SetNoiseProfile.
//
// Two estimators:
// - average spectrum (automatic false): the section holds only noise; the
//   mean of the selected channels is analysed in blocks of 2048 frames every
//   1024 frames and the magnitudes are averaged over the blocks;
// - noise floor (automatic true): every channel (whatever the mask) is
//   analysed on its own in at most about 5000 blocks spread over the
//   section; per channel and bin, a histogram of levels in whole decibels
//   from -100 to -1 dB gives the mean mu and the spread sigma, and the floor
//   is mu + 15 - 3 sigma decibels. A bin that holds a steady partial over
//   the whole section (sigma under 3 dB, mu at least 10 dB above the median
//   mu of the 16 bins each side) is not noise: it takes the median floor of
//   the bins around it that hold none (the formula would put its floor 15 dB
//   above the partial). The profile is the channels' floors averaged as
//   powers: the noise reduction applies it to each channel, and the floor of
//   a sum of channels would stand 3 to 6 dB above each channel's noise.
// Blocks run from their position for 2048 frames whatever the section's
// end; frames past the document's end read as silence.
//
// An empty section, a mask without a channel of the audio, a failed open or
// an abort give no profile (HasProfile false); the document's profile then
// stays as it was.
#include <cstdint>
#include <vector>

#include "appcore/Section.h"
#include "effecttasks/ProcessingTask.h"
#include "engine/audio_stream.h"

// The document side of a noise analysis: takes a fresh profile on the
// user-interface thread once the analysis has finished.
class CNoiseProfileOwner {
public:
    // Replaces the owner's profile by `profile` (kBins values). `automatic`
    // asks the owner to go on to the noise reduction command; otherwise it
    // reports the finished analysis.
    virtual void TakeNoiseProfile(const std::vector<float>& profile, bool automatic) = 0;

protected:
    ~CNoiseProfileOwner() = default;
};

class CNoiseAnalysisTask final : public CProcessingTask {
public:
    static constexpr int kFftOrder = 11;
    static constexpr int kBlockFrames = 1 << kFftOrder; // 2048
    static constexpr int kBins = kBlockFrames / 2 + 1;  // 1025
    // The noise floor estimator analyses about this many blocks at most.
    static constexpr std::int64_t kMaxFloorBlocks = 5000;
    static constexpr int kHistogramBins = 100;

    // For a document: `audio` is the document's audio (IAudioSource), the
    // profile goes to `owner` in OnFinished (owner may be null).
    CNoiseAnalysisTask(CSection range, CNoiseProfileOwner* owner, IUnknown* audio, DWORD channelMask, bool automatic);
    // Without a document: every channel; the caller hands the profile on
    // with ApplyProfile.
    CNoiseAnalysisTask(IUnknown* audio, CSection range, bool automatic);
    ~CNoiseAnalysisTask() override;

    // String 135 "Noise Analysis".
    std::string GetDescription() const override;
    // Unless aborted or without a profile: the owner takes the profile.
    void OnFinished() override;

    // Hands the profile to `transform` through INoiseProfile; false when
    // there is no profile or the transform does not take one.
    bool ApplyProfile(IUnknown* transform);

    bool HasProfile() { return Succeeded() && m_bHasProfile; }
    const std::vector<float>& GetProfile() const { return m_profile; }
    // Blocks the last run analysed, and the hop between them in frames.
    std::int64_t GetBlockCount() const { return m_nBlocks; }
    std::int64_t GetHop() const { return m_nHop; }

    // The hop of the noise floor estimator for a section of `length` frames.
    static std::int64_t FloorHop(std::int64_t length);

private:
    bool Process() override;

    CComPtr<IAudioSource> m_pSource;
    CSection m_section;
    CNoiseProfileOwner* m_pOwner = nullptr;
    DWORD m_dwChannelMask;
    bool m_bAutomatic;
    bool m_bHasProfile = false;
    std::int64_t m_nBlocks = 0;
    std::int64_t m_nHop = 0;
    std::vector<float> m_profile;
};
