#pragma once
// An effect's built-in, read-only presets. No class of the suite implements
// it; the graph wrapper filter forwards it to the effect it wraps, and the
// editor lists the presets with the prefix "[ROM]".
#include "com/unknown.h"
#include "win32/types.h"

struct IStaticFilterPreset : IUnknown {
    static constexpr IID iid = MakeGuid("{36A22460-0CC9-11D0-8574-00A0C9053912}");

    virtual HRESULT GetPresetCount(LONG* count) = 0;
    // Copies the name of preset `index` (0-based) into the caller's buffer of
    // `capacity` characters, always terminated (cut when it does not fit).
    virtual HRESULT GetPresetName(LONG index, WCHAR* name, LONG capacity) = 0;
    // Applies built-in preset `index`.
    virtual HRESULT SetPreset(LONG index) = 0;
};
inline constexpr IID IID_IStaticFilterPreset = IStaticFilterPreset::iid;
