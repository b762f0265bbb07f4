#pragma once
// Documents that keep their audio in an engine audio object answer this.
#include "engine/audio_data.h"

class CAudioObjectHolder {
public:
    virtual ~CAudioObjectHolder() = default;
    // The document's audio object (not a new reference), or null.
    virtual IAudioData* GetAudioData() const = 0;
};
