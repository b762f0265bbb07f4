#pragma once
// The frame of an effect that repairs through a CRepairStream (the
// declicker, the declipper): the stream's latency is the effect's, and once
// Flush says where the input ended the stream repairs the last frames
// without waiting for more. Derived effects size the stream in OnFormat,
// call ResetStream from OnReset and RunStream from ProcessChunk, and repair
// each view the stream hands out in Repair (audio thread, no allocation).
#include <cstdint>
#include <limits>

#include "engineeffects/effect_base.h"
#include "restoration_dsp.h"

namespace sv::fx {

class CRepairEffect : public CEffectBase {
public:
    HRESULT Flush(SAFEARRAY** remainder) override
    {
        inputEnd_ = inputFrames_;
        return CEffectBase::Flush(remainder);
    }

protected:
    explicit CRepairEffect(const EffectInfo& info) : CEffectBase(info) {}

    int LatencyFrames() const override { return stream_.Latency(); }
    virtual void Repair(const CRepairStream::View& view) = 0;

    void ResetStream()
    {
        stream_.Clear();
        inputFrames_ = 0;
        inputEnd_ = kNoEnd;
    }
    void RunStream(float* io, int frames)
    {
        if (inputEnd_ == kNoEnd) inputFrames_ += frames;
        stream_.Run(io, frames, inputEnd_, [this](const CRepairStream::View& v) { Repair(v); });
    }

    CRepairStream stream_;

private:
    static constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::max(); // input still coming
    std::int64_t inputFrames_ = 0;
    std::int64_t inputEnd_ = kNoEnd;
};

} // namespace sv::fx
