#pragma once
// The editor's tasks resample through the engine's windowed-sinc resampler
// (engine/resampler.h, which documents the behaviour); this name is kept
// for them.
#include "engine/resampler.h"

class CAudioResampler : public sv::engine::Resampler {
public:
    using sv::engine::Resampler::Resampler;
};
