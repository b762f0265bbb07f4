#pragma once
// The effect classes of this module: each file gives its table and a
// creation function; registration.cpp joins them.
#include "engineeffects/effect_base.h"
#include "engineeffects/effect_params.h"
#include "engineeffects/page_ids.h"

namespace sv::fx {

#define SV_FX_DECLARE(Name) \
    const EffectInfo& Name##Info(); \
    CEffectBase* New##Name();
SV_FX_DECLARE(AdjustVolume)
SV_FX_DECLARE(VolumeCurve)
SV_FX_DECLARE(Fades)
SV_FX_DECLARE(ChannelMixer)
SV_FX_DECLARE(DynamicProcessor)
SV_FX_DECLARE(Limiter)
SV_FX_DECLARE(MultibandCompressor)
SV_FX_DECLARE(Distortion)
SV_FX_DECLARE(Equalizer)
SV_FX_DECLARE(StereoEnhancer)
SV_FX_DECLARE(PhonoFilter)
SV_FX_DECLARE(SignalGenerator)
SV_FX_DECLARE(NoiseReduction)
SV_FX_DECLARE(ClickFilter)
SV_FX_DECLARE(Declipper)
SV_FX_DECLARE(HighFrequencyRebirth)
// Time, pitch and space.
SV_FX_DECLARE(TimeStretch)
SV_FX_DECLARE(Transpose)
SV_FX_DECLARE(Harmonizer)
SV_FX_DECLARE(Echo)
SV_FX_DECLARE(Reverb)
SV_FX_DECLARE(ConvolutionReverb)
SV_FX_DECLARE(Chorus)
SV_FX_DECLARE(Flanger)
#undef SV_FX_DECLARE

} // namespace sv::fx
