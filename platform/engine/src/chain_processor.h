#pragma once
// CChainProcessor (CLSID_ChainProcessor): see engine/chain_processor.h.
#include <mutex>

#include "effect_chain.h"
#include "engine/audio_stream.h"
#include "engine/chain_processor.h"
#include "engine/core_task_base.h"

namespace sv::engine {

class CChainProcessor final : public CCoreTaskBase<CChainProcessor, IChainProcessor, IAudioSink> {
public:
    CChainProcessor();

    HRESULT SetSink(IUnknown* sink) override;
    HRESULT AddTransform(IUnknown* transform) override;
    HRESULT SetSource(IUnknown* source) override;

    HRESULT Write(SAFEARRAY* block) override;
    HRESULT Begin() override;
    HRESULT End() override;
    HRESULT SetFormat(LONG sampleRate, SHORT channels) override;

    static constexpr LONG kBlockFrames = 8192;

protected:
    HRESULT Run() override;

private:
    HRESULT WriteOut(const std::vector<float>& samples);
    bool Running();
    // Takes `end` as the source or the sink: E_POINTER for none,
    // E_NOINTERFACE when it lacks I, E_UNEXPECTED while the job runs.
    template <class I>
    HRESULT AttachEnd(IUnknown* end, CComPtr<I>& slot);

    std::mutex mutex_;
    EffectChain chain_;
    CComPtr<IAudioSink> sink_;
    CComPtr<IAudioSource> source_;
    LONG rate_ = 44100;
    SHORT channels_ = 2;
    bool begun_ = false;
    std::vector<float> scratch_;
};

} // namespace sv::engine
