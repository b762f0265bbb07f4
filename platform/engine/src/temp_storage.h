#pragma once
// CTempStorage (CLSID_TempStorage): a sink whose content goes to blocks on disk.
#include <memory>
#include <mutex>
#include <optional>

#include "effect_chain.h"
#include "engine/audio_sink_buffer.h"
#include "engine/temp_storage.h"
#include "sample_codec.h"
#include "sequence.h"

namespace sv::engine {

class BlockStore;

class CTempStorage final : public CComObject<CTempStorage, ITempStorage, IAudioSink, IAudioSinkBuffer> {
public:
    CTempStorage() = default;
    // Binds the storage to the configured temporary folder; false when that
    // folder cannot hold our files (creation then fails).
    bool Init();

    HRESULT GetSource(IAudioSource** source) override;
    HRESULT SetSampleFormat(SHORT bitsPerSample, LONG ditherMode) override;
    HRESULT SetFormat(LONG sampleRate, SHORT channels) override;
    HRESULT AddTransform(IUnknown* transform) override;

    HRESULT Write(SAFEARRAY* block) override;
    HRESULT Begin() override;
    HRESULT End() override;

    HRESULT LendBuffer(LONGLONG frames, float** buffer, LONGLONG* room) override;
    HRESULT CommitBuffer(LONGLONG frames) override;

private:
    HRESULT BeginLocked();
    bool FlushLocked();
    HRESULT StoreLocked(const float* samples, LONGLONG frames);

    std::mutex mutex_;
    std::shared_ptr<BlockStore> store_;
    LONG rate_ = 44100;
    SHORT channels_ = 2;
    SHORT bits_ = 32;
    LONG dither_ = 0;
    // State of the content under way.
    bool begun_ = false;
    SHORT contentChannels_ = 2;
    SHORT contentBits_ = 32;
    LONG contentRate_ = 44100;
    std::unique_ptr<DitherState> ditherState_;
    std::unique_ptr<SequenceBuilder> builder_;
    std::vector<Segment> content_;
    HRESULT writeError_ = S_OK;
    EffectChain effects_;
    bool effectsRunning_ = false; // a run has begun and not yet flushed
    std::vector<float> processed_;
    bool lent_ = false; // room of the builder is lent to a writer
};

} // namespace sv::engine
